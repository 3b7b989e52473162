#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace snapvane::screens {

// State and operations of the login screen. Remembered values arrive asynchronously when the
// screen opens; a login leads on only when the service accepted it and the choices were stored.
class LoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY rememberMeChanged)
    Q_PROPERTY(
        bool showWrongCredentials READ showWrongCredentials NOTIFY showWrongCredentialsChanged)
    Q_PROPERTY(bool showNetworkError READ showNetworkError NOTIFY showNetworkErrorChanged)

  public:
    explicit LoginViewModel(QObject* parent = nullptr);

    QString username() const { return username_; }
    void setUsername(const QString& value);
    QString password() const { return password_; }
    void setPassword(const QString& value);
    bool rememberMe() const { return rememberMe_; }
    void setRememberMe(bool value);
    bool showWrongCredentials() const { return showWrongCredentials_; }
    bool showNetworkError() const { return showNetworkError_; }

    Q_INVOKABLE void loadRememberedLogin();
    Q_INVOKABLE void submitLogin();

  signals:
    void usernameChanged();
    void passwordChanged();
    void rememberMeChanged();
    void showWrongCredentialsChanged();
    void showNetworkErrorChanged();
    // The login was accepted and stored: the screen gives way to the event selection.
    void loggedIn();
    // A submitLogin finished, whatever its outcome (for tests and busy feedback).
    void loginFinished();

  private:
    void setShowNetworkError(bool value);

    QString username_;
    QString password_;
    bool rememberMe_ = false;
    bool showWrongCredentials_ = false;
    bool showNetworkError_ = false;
};

} // namespace snapvane::screens
