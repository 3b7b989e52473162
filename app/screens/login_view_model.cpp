/*
 * Runs the login screen's asynchronous work as coroutines on top of plain property setters.
 * loadRememberedLogin fills the fields from the cache; submitLogin asks the service, stores or
 * forgets the credentials, and then emits loggedIn. The view model may be destroyed while a
 * coroutine waits, so each holds it through a QPointer and tests that before using it after a
 * wait.
 */
#include "app/screens/login_view_model.h"

#include "app/screens/screens_logging.h"
#include "app/service/login_service.h"
#include "app/service/service_error.h"
#include "app/settings/cache_manager.h"

#include <QCoroTask>
#include <QPointer>

#include <exception>

namespace snapvane::screens {

using settings::CacheManager;
using settings::CacheManagerKey;

LoginViewModel::LoginViewModel(QObject* parent) : QObject(parent) {}

void LoginViewModel::setUsername(const QString& value) {
    // Without a real change no signal goes out, which also ends the echo of a two-way QML binding.
    if (value == username_)
        return;
    username_ = value;
    emit usernameChanged();
}

void LoginViewModel::setPassword(const QString& value) {
    if (value == password_)
        return;
    password_ = value;
    emit passwordChanged();
}

void LoginViewModel::setRememberMe(bool value) {
    if (value == rememberMe_)
        return;
    rememberMe_ = value;
    emit rememberMeChanged();
}

void LoginViewModel::setShowNetworkError(bool value) {
    if (value == showNetworkError_)
        return;
    showNetworkError_ = value;
    emit showNetworkErrorChanged();
}

void LoginViewModel::loadRememberedLogin() {
    // self is a parameter, not a capture: parameters are copied into the coroutine's frame, while
    // captures would die with the temporary lambda at the first suspension.
    [](QPointer<LoginViewModel> self) -> QCoro::Task<> {
        try {
            CacheManager& cache = CacheManager::instance();
            const std::optional<bool> remember = co_await cache.getRememberMe();
            // Covers both a stored false and no stored value; the fields then stay as they are.
            if (remember != true)
                co_return;
            const std::optional<QString> username = co_await cache.getUsername();
            const std::optional<QString> password = co_await cache.getPassword();
            if (!self)
                co_return;
            self->setUsername(username.value_or(QString()));
            self->setPassword(password.value_or(QString()));
            self->setRememberMe(true);
        } catch (const std::exception& error) {
            qCWarning(lcScreens, "login screen: remembered login not read: %s", error.what());
        }
    }(this);
}

void LoginViewModel::submitLogin() {
    [](QPointer<LoginViewModel> self) -> QCoro::Task<> {
        // The credentials are copied before the first wait, so later typing does not alter the
        // request.
        service::LoginRequest request;
        request.eposta = self->username_.toStdString();
        request.sifre = self->password_.toStdString();
        service::UserModel user;
        try {
            user = co_await service::LoginService::instance().login(std::move(request));
        } catch (const std::exception& error) {
            qCWarning(lcScreens, "login screen: login failed: %s", error.what());
            // Unlike a refusal, an unreachable or garbled service gets a line of its own.
            if (self) {
                // Any exception from the login call ends up here; the wrong-credentials flag is
                // left as it was.
                self->setShowNetworkError(true);
                emit self->loginFinished();
            }
            co_return;
        }
        if (!self)
            co_return;
        // The service has answered, so a network error from an earlier attempt no longer applies.
        self->setShowNetworkError(false);

        // Only an accepted login leads on: a token with a false or missing success flag is a
        // refusal, and the stored token may still be an earlier user's.
        if (!user.Token || user.BasariDurumu != true) {
            // A repeated refusal changes no property, but loginFinished is still emitted below.
            if (!self->showWrongCredentials_) {
                self->showWrongCredentials_ = true;
                emit self->showWrongCredentialsChanged();
            }
            emit self->loginFinished();
            co_return;
        }

        try {
            CacheManager& cache = CacheManager::instance();
            const bool remember = self->rememberMe_;
            co_await cache.setRememberMe(remember);
            if (!self)
                co_return;
            if (remember)
                co_await cache.saveCredentials(self->username_, self->password_);
            else {
                // Declining to be remembered also removes credentials that an earlier login
                // stored.
                const QList<CacheManagerKey> forget{CacheManagerKey::password,
                                                    CacheManagerKey::username};
                co_await cache.removeKeys(forget);
            }
        } catch (const std::exception& error) {
            qCWarning(lcScreens, "login screen: login choices not stored: %s", error.what());
            // When storing fails, loggedIn is not emitted and the screen stays, even though the
            // service accepted the login.
            if (self)
                emit self->loginFinished();
            co_return;
        }
        if (!self)
            co_return;
        // loginFinished goes first because loggedIn makes the screen give way.
        emit self->loginFinished();
        emit self->loggedIn();
    }(this);
}

} // namespace snapvane::screens
