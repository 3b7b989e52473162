#include "cache_manager.h"

#include "preference_store.h"
#include "protected_store.h"

namespace snapvane::settings {

QString storageKey(CacheManagerKey key) {
    switch (key) {
    case CacheManagerKey::remember_me:
        return QStringLiteral("CacheManagerKey.remember_me");
    case CacheManagerKey::username:
        return QStringLiteral("CacheManagerKey.username");
    case CacheManagerKey::password:
        return QStringLiteral("CacheManagerKey.password");
    case CacheManagerKey::token:
        return QStringLiteral("CacheManagerKey.token");
    case CacheManagerKey::account:
        return QStringLiteral("CacheManagerKey.account");
    }
    return {};
}

CacheManager& CacheManager::instance() {
    static CacheManager manager(PreferenceStore::instance(), ProtectedStore::instance());
    return manager;
}

CacheManager::CacheManager(PreferenceStore& preferences, ProtectedStore& protectedStore)
    : preferences_(preferences), protected_(protectedStore) {}

QCoro::Task<std::optional<bool>> CacheManager::getRememberMe() {
    co_return preferences_.getBool(storageKey(CacheManagerKey::remember_me));
}

QCoro::Task<> CacheManager::setRememberMe(bool value) {
    preferences_.setBool(storageKey(CacheManagerKey::remember_me), value);
    co_return;
}

QCoro::Task<std::optional<QString>> CacheManager::getUsername() {
    co_return preferences_.getString(storageKey(CacheManagerKey::username));
}

QCoro::Task<std::optional<QString>> CacheManager::getPassword() {
    co_return co_await protected_.read(storageKey(CacheManagerKey::password));
}

QCoro::Task<> CacheManager::saveCredentials(QString username, QString password) {
    preferences_.setString(storageKey(CacheManagerKey::username), username);
    co_await protected_.write(storageKey(CacheManagerKey::password), password);
}

QCoro::Task<std::optional<QString>> CacheManager::getToken() {
    co_return co_await protected_.read(storageKey(CacheManagerKey::token));
}

QCoro::Task<> CacheManager::saveToken(QString token) {
    co_await protected_.write(storageKey(CacheManagerKey::token), token);
}

QCoro::Task<std::optional<QString>> CacheManager::getAccount() {
    co_return co_await protected_.read(storageKey(CacheManagerKey::account));
}

QCoro::Task<> CacheManager::saveAccount(QString account) {
    co_await protected_.write(storageKey(CacheManagerKey::account), account);
}

QCoro::Task<> CacheManager::removeKeys(QList<CacheManagerKey> keys) {
    for (const CacheManagerKey key : keys) {
        switch (key) {
        case CacheManagerKey::token:
            co_await protected_.remove(storageKey(key));
            // An account without its token would name the owner of the next token wrongly.
            co_await protected_.remove(storageKey(CacheManagerKey::account));
            break;
        case CacheManagerKey::password:
        case CacheManagerKey::account:
            co_await protected_.remove(storageKey(key));
            break;
        case CacheManagerKey::remember_me:
        case CacheManagerKey::username:
            preferences_.remove(storageKey(key));
            break;
        }
    }
}

} // namespace snapvane::settings
