/*
 * Splits the remembered login between two stores: the flag and username go to the plain preference
 * file, the password, token and account to the protected store. The operations on values are
 * coroutines, so an exception from a store surfaces where the task is awaited. Only the token also
 * has a copy in memory, guarded by tokenMutex_. Saves and removals drop that copy before they
 * touch the store and set it again after the store has succeeded.
 */
#include "cache_manager.h"

#include "preference_store.h"
#include "protected_store.h"

namespace snapvane::settings {

// Values lie in the stores under these names, so changing a string leaves the value saved under
// the old one unreachable.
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
    quint64 changes = 0;
    std::optional<QString> kept;
    bool fresh = false;
    {
        // The lock covers only this snapshot: held across the co_await below, it would block other
        // callers and might be released on another thread.
        const std::lock_guard lock(tokenMutex_);
        // A token read at 0 ms is served from memory at 1999 ms and read again at 2000 ms. A known
        // absence counts as well: token_ is then empty while tokenKnown_ is true.
        fresh = tokenKnown_ && std::chrono::steady_clock::now() - tokenAt_ < tokenFreshFor;
        // A copy: co_return may move from what it is given.
        if (fresh)
            kept = token_;
        changes = tokenChanges_;
    }
    if (fresh)
        co_return kept;
    std::optional<QString> token = co_await protected_.read(storageKey(CacheManagerKey::token));
    const std::lock_guard lock(tokenMutex_);
    // If the count was 4 when the read began and a save has since raised it to 6, the value may be
    // outdated: this caller still gets it, but it is not kept.
    if (changes == tokenChanges_) {
        token_ = token;
        tokenAt_ = std::chrono::steady_clock::now();
        tokenKnown_ = true;
    }
    co_return token;
}

// The count rises before and after the write, which keeps out reads begun before or during it. If
// the write throws, rememberToken() is not reached and the unsaved token is not served from
// memory.
QCoro::Task<> CacheManager::saveToken(QString token) {
    forgetToken();
    co_await protected_.write(storageKey(CacheManagerKey::token), token);
    rememberToken(token);
}

void CacheManager::rememberToken(std::optional<QString> token) {
    const std::lock_guard lock(tokenMutex_);
    ++tokenChanges_;
    token_ = std::move(token);
    tokenAt_ = std::chrono::steady_clock::now();
    tokenKnown_ = true;
}

void CacheManager::forgetToken() {
    const std::lock_guard lock(tokenMutex_);
    ++tokenChanges_;
    token_.reset();
    tokenKnown_ = false;
}

QCoro::Task<std::optional<QString>> CacheManager::getAccount() {
    co_return co_await protected_.read(storageKey(CacheManagerKey::account));
}

QCoro::Task<> CacheManager::saveAccount(QString account) {
    co_await protected_.write(storageKey(CacheManagerKey::account), account);
}

// Keys are handled in list order and an exception ends the loop: with {token, username}, a failed
// token removal leaves the username in place.
QCoro::Task<> CacheManager::removeKeys(QList<CacheManagerKey> keys) {
    for (const CacheManagerKey key : keys) {
        switch (key) {
        case CacheManagerKey::token:
            forgetToken();
            co_await protected_.remove(storageKey(key));
            rememberToken(std::nullopt);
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
