#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace snapvane::settings {

class PreferenceStore;
class ProtectedStore;

// The values that survive a restart. Their storage key is "CacheManagerKey." + name. `account`
// is the e-mail address the token was obtained with; it lives and goes with the token.
enum class CacheManagerKey { remember_me, username, password, token, account };

QString storageKey(CacheManagerKey key);

// The one access point to the remembered login and the token. Holds no state of its own: every
// call goes to the preference store and the protected store.
class CacheManager {
  public:
    // The process-wide instance over the per-user stores, created at first use.
    static CacheManager& instance();

    CacheManager(PreferenceStore& preferences, ProtectedStore& protectedStore);

    QCoro::Task<std::optional<bool>> getRememberMe();
    QCoro::Task<> setRememberMe(bool value);
    QCoro::Task<std::optional<QString>> getUsername();
    QCoro::Task<std::optional<QString>> getPassword();
    QCoro::Task<> saveCredentials(QString username, QString password);
    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<> saveToken(QString token);
    QCoro::Task<std::optional<QString>> getAccount();
    QCoro::Task<> saveAccount(QString account);
    // Removing the token removes the account with it.
    QCoro::Task<> removeKeys(QList<CacheManagerKey> keys);

  private:
    PreferenceStore& preferences_;
    ProtectedStore& protected_;
};

} // namespace snapvane::settings
