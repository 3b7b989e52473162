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

QCoro::Task<> CacheManager::removeKeys(QList<CacheManagerKey> keys) {
    for (const CacheManagerKey key : keys) {
        if (key == CacheManagerKey::password || key == CacheManagerKey::token)
            co_await protected_.remove(storageKey(key));
        else
            preferences_.remove(storageKey(key));
    }
}

} // namespace snapvane::settings
