import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Snapvane

// The first screen: splash on the left, the login form on the right.
FocusScope {
    id: page
    objectName: "loginView"
    focus: true

    LoginViewModel {
        id: viewModel
        objectName: "loginViewModel"
        onLoggedIn: page.StackView.view.replace(null, "qrc:/snapvane/Snapvane/SelectEventView.qml")
    }
    Component.onCompleted: viewModel.loadRememberedLogin()

    Image {
        id: splash
        objectName: "splash"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: parent.width / 2
        source: "file:" + App.assetsPath + "/assets/images/login_splash.jpg"
        fillMode: Image.PreserveAspectCrop
        clip: true
        asynchronous: true
        Accessible.ignored: true
    }

    Rectangle {
        anchors { left: splash.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        color: Theme.page

        ColumnLayout {
            anchors { top: parent.top; topMargin: 72; horizontalCenter: parent.horizontalCenter }
            width: Math.min(parent.width - 64, 360)
            spacing: 16

            Image {
                objectName: "logo"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 24
                source: "file:" + App.assetsPath + "/assets/images/logo.png"
                sourceSize.width: 260
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: "Snapvane"
            }

            SnapTextField {
                id: usernameField
                objectName: "usernameField"
                Layout.fillWidth: true
                placeholderText: App.i18n.translate("login.username")
                focus: true
                text: viewModel.username
                onTextEdited: viewModel.username = text
                // Enter only ends editing here; logging in is the password field's and the button's.
            }

            SnapTextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                placeholderText: App.i18n.translate("login.password")
                echoMode: TextInput.Password
                passwordCharacter: "•"
                secret: true
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                  | Qt.ImhNoAutoUppercase
                text: viewModel.password
                onTextEdited: viewModel.password = text
                onAccepted: viewModel.submitLogin()
            }

            AlertLine {
                objectName: "wrongCredentials"
                visible: viewModel.showWrongCredentials
                Layout.fillWidth: true
                text: App.i18n.translate("login.wrongCredentials")
            }

            AlertLine {
                objectName: "networkError"
                visible: viewModel.showNetworkError
                Layout.fillWidth: true
                text: App.i18n.translate("login.networkError")
                wrapMode: Text.WordWrap
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12

                ActionButton {
                    objectName: "loginButton"
                    text: App.i18n.translate("login.login")
                    onClicked: viewModel.submitLogin()
                }
                Label {
                    text: App.i18n.translate("login.rememberMe")
                    // The switch carries this text as its name.
                    Accessible.ignored: true
                }
                Switch {
                    objectName: "rememberMeSwitch"
                    checked: viewModel.rememberMe
                    onToggled: viewModel.rememberMe = checked
                    // An assistive tool's toggle goes the way of a click, so the choice is kept.
                    Accessible.onToggleAction: Deferred.call(() => { toggle(); toggled() })
                    Accessible.onPressAction: Deferred.call(() => { toggle(); toggled() })
                    Accessible.name: App.i18n.translate("login.rememberMe")
                    FocusRing { }
                }
            }
        }
    }
}
