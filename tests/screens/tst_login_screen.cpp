// The login screen against a real local photo service and the session's real keyring: which
// answers lead on to the event list and what is stored, the red lines in both languages, the
// remembered values when the screen opens, and Enter in its two fields.
#include "screen_session.h"
#include "screen_window.h"

#include "app/screens/login_view_model.h"
#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace snapvane;
using screens::LoginViewModel;
using service::blockingWait;
using settings::CacheManager;
using settings::CacheManagerKey;

namespace {

const QString loginPath = QStringLiteral("kullanici/login");
const QString eventsPath = QStringLiteral("etkinlik");
const QString earlierUser = QStringLiteral("earlier@snapvane.test");
const QString earlierPassword = QStringLiteral("earlier-pw");
const QString earlierToken = QStringLiteral("earlier-token");

// An empty optional means the key is not stored, which differs from a stored false or an empty
// text. The tests need that difference to tell removed credentials from blank ones.
struct Stored {
    std::optional<bool> rememberMe;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> token;
};

Stored readStored() {
    CacheManager& cache = CacheManager::instance();
    return Stored{blockingWait(cache.getRememberMe()), blockingWait(cache.getUsername()),
                  blockingWait(cache.getPassword()), blockingWait(cache.getToken())};
}

// remember: 1 true, 0 false, -1 never stored.
void seed(int remember, const std::optional<QString>& username,
          const std::optional<QString>& password) {
    // Clears what an earlier row stored, so that -1 really leaves the flag absent.
    CacheManager& cache = CacheManager::instance();
    blockingWait(cache.removeKeys(
        {CacheManagerKey::remember_me, CacheManagerKey::username, CacheManagerKey::password}));
    if (remember >= 0)
        blockingWait(cache.setRememberMe(remember == 1));
    // Credentials are saved as a pair, so a missing half goes in as an empty text and is removed
    // again below. With no user name but a password, the pair is "" and the password, and then the
    // user name key is dropped.
    if (username || password)
        blockingWait(
            cache.saveCredentials(username.value_or(QString()), password.value_or(QString())));
    if (!username)
        blockingWait(cache.removeKeys({CacheManagerKey::username}));
    if (!password)
        blockingWait(cache.removeKeys({CacheManagerKey::password}));
    // A known token is always there, so a test can tell whether a login replaced it or left it
    // alone.
    blockingWait(cache.saveToken(earlierToken));
}

// Key presses into the window's focused item, one character at a time (ASCII only).
void typeInto(QWindow& window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(&window, c.toLatin1());
}

} // namespace

// All rows share one service and one keyring. init() resets the service's faults and request log,
// and seed() the keyring, so the rows do not depend on their order.
class TestLoginScreen : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();

    void submit_data();
    void submit();
    void rememberedLogin_data();
    void rememberedLogin();
    void enterKey_data();
    void enterKey();
    void passwordFieldOffersNoCopy();

  private:
    ScreenSession session_;
};

void TestLoginScreen::initTestCase() {
    // A failure here makes Qt Test skip the test functions, so none of them runs against a service
    // that did not start.
    QVERIFY2(session_.start(), qPrintable(session_.errorText()));
}

void TestLoginScreen::init() {
    // A fault left by the previous row would answer this row's login, and its logged requests
    // would falsify the counts in requestsTo().
    QVERIFY(session_.service().clearFaults());
    QVERIFY(session_.service().clearRequests());
}

void TestLoginScreen::submit_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QJsonObject>("fault"); // the login endpoint's answer, empty: the real one
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<bool>("rememberMe");
    QTest::addColumn<QString>("outcome"); // "events", "wrong" or "network"

    // Left empty, which submit() takes as the sign to set no fault and let the service answer by
    // itself.
    const QJsonObject real;
    // Carries a token but says the login failed; the flag must win, so the token may not be
    // stored.
    const QJsonObject tokenButFalse{
        {"times", 0},
        {"body", R"({"id":9,"Token":"refused-token","SonGuncellenmeZamani":"2024-01-01T10:00:00",)"
                 R"("YetkiList":null,"BasariDurumu":false,"Mesaj":"Hesap kilitli"})"}};
    // Here the flag is missing altogether. The expected outcome is the network line, as for an
    // answer that cannot be decoded, not the wrong credentials line.
    const QJsonObject tokenWithoutFlag{
        {"times", 0}, {"body", R"({"Token":"t","SonGuncellenmeZamani":"2024-01-01T10:00:00"})"}};
    const QJsonObject dropped{{"times", 0}, {"drop", true}};
    const QJsonObject garbled{{"times", 0}, {"status", 500}, {"body", "<html>oops</html>"}};

    QTest::newRow("accepted, remember on") << "en" << real << true << true << "events";
    QTest::newRow("accepted, remember off") << "en" << real << true << false << "events";
    QTest::newRow("accepted, Turkish") << "tr" << real << true << true << "events";
    QTest::newRow("wrong password") << "en" << real << false << true << "wrong";
    QTest::newRow("wrong password, Turkish") << "tr" << real << false << false << "wrong";
    QTest::newRow("token with a false flag") << "en" << tokenButFalse << true << true << "wrong";
    QTest::newRow("token with a false flag, Turkish")
        << "tr" << tokenButFalse << true << false << "wrong";
    QTest::newRow("token without a flag") << "en" << tokenWithoutFlag << true << true << "network";
    QTest::newRow("no connection") << "en" << dropped << true << true << "network";
    QTest::newRow("no connection, Turkish") << "tr" << dropped << true << true << "network";
    QTest::newRow("undecodable answer") << "en" << garbled << true << false << "network";
}

void TestLoginScreen::submit() {
    QFETCH(QString, language);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, rightPassword);
    QFETCH(bool, rememberMe);
    QFETCH(QString, outcome);

    // The flag, both credentials and the token start with values unlike those the login uses, so
    // both a change and the lack of one can be seen afterwards.
    seed(1, earlierUser, earlierPassword);
    const Stored before = readStored();
    // The rule matches only the POST to the login path; the service's other endpoints answer as
    // usual.
    if (!fault.isEmpty())
        QVERIFY(session_.service().setFaults(
            {ScreenSession::rule(QStringLiteral("POST"), loginPath, fault)}));

    // The language is made current while the argument is evaluated, so before the window loads its
    // page.
    ScreenWindow window(session_.useLanguage(language));
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    auto* viewModel = window.find<LoginViewModel>(QStringLiteral("loginViewModel"));
    QVERIFY(viewModel);
    // The remembered values arrive first and must not be overtaken by what the test types.
    if (!viewModel->rememberMe())
        QVERIFY(QSignalSpy(viewModel, &LoginViewModel::rememberMeChanged).wait(20000));
    // The remembered user name has to be in place by the time the flag has switched on; otherwise
    // it could arrive late and overwrite the values set next.
    QCOMPARE(viewModel->username(), earlierUser);

    const QString username = session_.service().demoUser();
    const QString password =
        rightPassword ? session_.service().demoPassword() : QStringLiteral("not the password");
    viewModel->setUsername(username);
    viewModel->setPassword(password);
    auto* rememberSwitch = window.find(QStringLiteral("rememberMeSwitch"));
    QVERIFY(rememberSwitch);
    // Seeding left the switch on, so only the rows with remember off click it. A click in the
    // other rows would turn it off.
    if (rememberSwitch->property("checked").toBool() != rememberMe)
        ScreenWindow::click(rememberSwitch);
    QCOMPARE(viewModel->rememberMe(), rememberMe);
    // Toggling the switch stores nothing.
    QCOMPARE(readStored().rememberMe, before.rememberMe);

    // Both spies exist before the click, so no signal can slip by. loginFinished is awaited for
    // success and failure alike, while loggedIn is only counted afterwards.
    QSignalSpy finished(viewModel, &LoginViewModel::loginFinished);
    QSignalSpy loggedIn(viewModel, &LoginViewModel::loggedIn);
    ScreenWindow::click(window.find(QStringLiteral("loginButton")));
    QVERIFY(finished.wait(60000));

    const Stored after = readStored();
    if (outcome == QLatin1String("events")) {
        QCOMPARE(loggedIn.size(), 1);
        // A QPointer turns null if the page is destroyed, so the check below would fail instead of
        // reading a dead object.
        QPointer<QQuickItem> page = window.currentPage();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("selectEventView"));
        // The page asks for its list after it appears, so the log is polled until the request is
        // there.
        QVERIFY(QTest::qWaitFor([&] { return session_.requestsTo(eventsPath) == 1; }, 30000));
        QCOMPARE(after.rememberMe, std::optional<bool>(rememberMe));
        // With remember off, the credentials seeded earlier must be gone from the keyring, not
        // just left without an update.
        if (rememberMe) {
            QCOMPARE(after.username, std::optional<QString>(username));
            QCOMPARE(after.password, std::optional<QString>(password));
        } else {
            QCOMPARE(after.username, std::nullopt);
            QCOMPARE(after.password, std::nullopt);
        }
        // The seeded token is still there when nothing was stored, so having a token proves
        // nothing; it has to differ from the earlier one.
        QVERIFY(after.token && *after.token != earlierToken);
        // The list was asked for with the new token, not the earlier one.
        const QJsonArray requests = session_.service().requests();
        for (const QJsonValue& request : requests)
            if (request[QStringLiteral("path")].toString() == eventsPath)
                QCOMPARE(
                    request[QStringLiteral("headers")][QStringLiteral("auth_token")].toString(),
                    *after.token);
        return;
    }

    // Refused or failed: the screen stays, nothing is stored, the event list is never asked for.
    QCOMPARE(loggedIn.size(), 0);
    // Shows that the attempt really reached the service, so the failure comes from its answer or
    // the dropped connection and not from a check inside the app.
    QCOMPARE(session_.requestsTo(loginPath) > 0, true);
    QCOMPARE(window.currentPage()->objectName(), QStringLiteral("loginView"));
    QCOMPARE(session_.requestsTo(eventsPath), 0);
    QCOMPARE(after.rememberMe, before.rememberMe);
    QCOMPARE(after.username, before.username);
    QCOMPARE(after.password, before.password);
    QCOMPARE(after.token, std::optional<QString>(earlierToken));

    auto* wrongLine = window.find(QStringLiteral("wrongCredentials"));
    auto* networkLine = window.find(QStringLiteral("networkError"));
    QVERIFY(wrongLine && networkLine);
    // Exactly one of the two lines may show: a refused login counts as wrong, everything else that
    // fails as a network error.
    const bool wrong = outcome == QLatin1String("wrong");
    QCOMPARE(ScreenWindow::shown(wrongLine), wrong);
    QCOMPARE(ScreenWindow::shown(networkLine), !wrong);
    // The text is compared even when the line is hidden, so the network rows check the translation
    // as well.
    QCOMPARE(wrongLine->property("text").toString(), language == QLatin1String("tr")
                                                         ? QStringLiteral("Hatalı Giriş")
                                                         : QStringLiteral("Wrong Credentials"));
    // Fields and switch keep what was typed; the button still works for another try.
    QCOMPARE(viewModel->username(), username);
    QCOMPARE(viewModel->password(), password);
    QCOMPARE(viewModel->rememberMe(), rememberMe);
    // Rows with the same outcome and language share a file name, so the last one to run leaves its
    // picture.
    window.save(QStringLiteral("login_%1_%2.png").arg(outcome, language));

    ScreenWindow::click(window.find(QStringLiteral("loginButton")));
    // The same spy waits for one more signal, so this returns only when the second attempt has
    // ended. The rule set for the row is still in force, and loggedIn must stay at zero over both
    // attempts.
    QVERIFY(finished.wait(60000));
    QCOMPARE(loggedIn.size(), 0);
    // Once shown, the red line stays.
    QCOMPARE(ScreenWindow::shown(wrongLine), wrong);
}

void TestLoginScreen::rememberedLogin_data() {
    QTest::addColumn<int>("remember"); // 1 true, 0 false, -1 never stored
    QTest::addColumn<bool>("hasUsername");
    QTest::addColumn<bool>("hasPassword");
    QTest::addColumn<bool>("filled");
    QTest::newRow("remembered") << 1 << true << true << true;
    QTest::newRow("remembered without a user name") << 1 << false << true << true;
    // The flag alone decides whether the load counts as filled: here the switch turns on while
    // both fields stay empty.
    QTest::newRow("remembered without anything") << 1 << false << false << true;
    QTest::newRow("not remembered") << 0 << true << true << false;
    QTest::newRow("never stored") << -1 << true << true << false;
}

void TestLoginScreen::rememberedLogin() {
    QFETCH(int, remember);
    QFETCH(bool, hasUsername);
    QFETCH(bool, hasPassword);
    QFETCH(bool, filled);
    seed(remember, hasUsername ? std::optional(earlierUser) : std::nullopt,
         hasPassword ? std::optional(earlierPassword) : std::nullopt);

    // Used without a window, so the load starts only when the test asks for it and the spy is sure
    // to be connected first.
    LoginViewModel viewModel;
    QSignalSpy switched(&viewModel, &LoginViewModel::rememberMeChanged);
    viewModel.loadRememberedLogin();
    if (filled) {
        QVERIFY(switched.wait(20000));
    } else {
        // One keyring round trip, longer than the flag check that ends the load.
        blockingWait(CacheManager::instance().getPassword());
        QCOMPARE(switched.size(), 0);
    }
    QCOMPARE(viewModel.rememberMe(), filled);
    // A value missing from the keyring gives an empty field, even when the flag is on.
    QCOMPARE(viewModel.username(), filled && hasUsername ? earlierUser : QString());
    QCOMPARE(viewModel.password(), filled && hasPassword ? earlierPassword : QString());
    QVERIFY(!viewModel.showWrongCredentials());
}

void TestLoginScreen::enterKey_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("logsIn");
    QTest::newRow("password field") << "passwordField" << true;
    QTest::newRow("user name field") << "usernameField" << false;
}

void TestLoginScreen::enterKey() {
    QFETCH(QString, field);
    QFETCH(bool, logsIn);
    // With nothing remembered the fields start empty; a filled-in value would mix with the typed
    // text and break the comparisons below.
    seed(0, std::nullopt, std::nullopt);
    ScreenWindow window(session_.useLanguage(QStringLiteral("en")));
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    auto* viewModel = window.find<LoginViewModel>(QStringLiteral("loginViewModel"));
    QVERIFY(viewModel);

    // Typed by keyboard into the fields, as a user does.
    ScreenWindow::click(window.find(QStringLiteral("usernameField")));
    // The keys go to the window, not to a field, so the click before each call decides where the
    // text lands.
    typeInto(window.view(), session_.service().demoUser());
    ScreenWindow::click(window.find(QStringLiteral("passwordField")));
    typeInto(window.view(), session_.service().demoPassword());
    QCOMPARE(viewModel->username(), session_.service().demoUser());
    QCOMPARE(viewModel->password(), session_.service().demoPassword());
    // The field shows one bullet (U+2022) per typed character, so the length is visible but the
    // password is not.
    QCOMPARE(window.find(QStringLiteral("passwordField"))->property("displayText").toString(),
             QString(session_.service().demoPassword().size(), QChar(0x2022)));

    QSignalSpy finished(viewModel, &LoginViewModel::loginFinished);
    QSignalSpy loggedIn(viewModel, &LoginViewModel::loggedIn);
    // Moves the focus back to the field under test, since the password field was the last one
    // typed into.
    ScreenWindow::click(window.find(field));
    QTest::keyClick(&window.view(), Qt::Key_Return);
    if (logsIn) {
        QVERIFY(finished.wait(60000));
        QCOMPARE(loggedIn.size(), 1);
        QCOMPARE(window.currentPage()->objectName(), QStringLiteral("selectEventView"));
    } else {
        // A login would have been sent at once; the service's log, read after, has none.
        QCOMPARE(session_.requestsTo(loginPath), 0);
        // Neither the signal nor a page change may follow, so Enter in the user name field has no
        // effect on the login.
        QCOMPARE(finished.size(), 0);
        QCOMPARE(window.currentPage()->objectName(), QStringLiteral("loginView"));
    }
}

void TestLoginScreen::passwordFieldOffersNoCopy() {
    ScreenWindow window(session_.useLanguage(QStringLiteral("en")));
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    // The user name field is the control: its menu must offer cut and copy, which shows that the
    // lookup finds entries that can be visible and that the password field hides them on purpose.
    for (const auto& [fieldName, clipboardOut] :
         {std::pair{QStringLiteral("usernameField"), true},
          std::pair{QStringLiteral("passwordField"), false}}) {
        QQuickItem* field = window.find(fieldName);
        QVERIFY(field);
        auto* menu = field->findChild<QObject*>(QStringLiteral("editMenu"));
        QVERIFY(menu);
        // The menu opens on the right button; only then do its entries show.
        const QPointF centre = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
        QTest::mouseClick(&window.view(), Qt::RightButton, Qt::NoModifier, centre.toPoint());
        // The menu may open with a transition, so the entries are read only after it reports being
        // open.
        QVERIFY(QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 10000));
        for (const QString& item : {QStringLiteral("cutItem"), QStringLiteral("copyItem")}) {
            QObject* menuItem = menu->findChild<QObject*>(item);
            QVERIFY2(menuItem, qPrintable(item));
            QCOMPARE(menuItem->property("visible").toBool(), clipboardOut);
        }
        // These put text in or select it without taking any out, so both fields must offer them.
        for (const QString& item : {QStringLiteral("pasteItem"), QStringLiteral("selectAllItem")}) {
            QObject* menuItem = menu->findChild<QObject*>(item);
            QVERIFY2(menuItem, qPrintable(item));
            QVERIFY(menuItem->property("visible").toBool());
        }
        QMetaObject::invokeMethod(menu, "close");
        // Waits until the menu has gone completely, since one still open could take the right
        // click meant for the next field.
        QVERIFY(QTest::qWaitFor([menu] { return !menu->property("visible").toBool(); }, 10000));
    }
}

// Unlike the guiless tests, this one shows windows and sends them mouse and key events, so it
// needs a GUI application object.
QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
