#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

namespace snapvane::settings {

class PreferenceStore;
class ProtectedStore;

// The values that survive a restart. Their storage key is "CacheManagerKey." + name. `account`
// is the e-mail address the token was obtained with; it lives and goes with the token.
enum class CacheManagerKey { remember_me, username, password, token, account };

QString storageKey(CacheManagerKey key);

// The one access point to the remembered login and the token. Every call goes to the preference
// store and the protected store, except that the token read or written last is used again for
// `tokenFreshFor`: a keyring read costs milliseconds and every request asks for the token. A
// token saved or removed here counts at once; one changed by another process within that time.
class CacheManager {
  public:
    static constexpr std::chrono::milliseconds tokenFreshFor{2'000};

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
    void rememberToken(std::optional<QString> token);
    void forgetToken();

    PreferenceStore& preferences_;
    ProtectedStore& protected_;
    std::mutex tokenMutex_;
    std::optional<QString> token_;
    std::chrono::steady_clock::time_point tokenAt_;
    bool tokenKnown_ = false;
    // Bumped by every save and removal, so that a read that began before one is not kept.
    quint64 tokenChanges_ = 0;
};

} // namespace snapvane::settings
