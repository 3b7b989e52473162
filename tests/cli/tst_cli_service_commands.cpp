// snapvane-cli login and events against a running local photo service, with the token in the
// session's real keyring.
#include "cli_run.h"
#include "dev_service_process.h"

#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"
#include "app/settings/preference_store.h"
#include "app/settings/protected_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using snapvane::service::blockingWait;
using snapvane::settings::CacheManager;
using snapvane::settings::CacheManagerKey;
using snapvane::testsupport::CliRun;
using snapvane::testsupport::DevServiceProcess;
using snapvane::testsupport::runCli;
using snapvane::testsupport::serviceArgs;

namespace {

// Splits output into its non-empty lines. The line break that ends the last line would otherwise
// yield an empty entry, so "a\n" counts as one line and empty text as none. Blank lines inside the
// text go uncounted too.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One JSON member without braces or commas, spliced into the injected login answers below. The row
// for an answer without a date is the one that leaves it out.
const QByteArray date = R"("SonGuncellenmeZamani":"2022-05-14T18:30:00")";

} // namespace

// Each case runs the command line as its own process and then looks from outside at what it did:
// exit code and streams, the token in the keyring, and the service's request log. Keyring and
// service outlive a case, so init() resets what the next one counts on.
class TestCliServiceCommands : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();

    void login_data();
    void login();
    void refusedLoginKeepsEarlierAccount();
    void eventsListsTheAccountsEvents();
    void worksWithAnIndependentPeer();
    void usage_data();
    void usage();
    void failures_data();
    void failures();
    void logout_data();
    void logout();

  private:
    // As a new process finds it: this process's own manager keeps the token it read a moment
    // longer than the command lines that change it take.
    QString storedToken() {
        CacheManager fresh(snapvane::settings::PreferenceStore::instance(),
                           snapvane::settings::ProtectedStore::instance());
        return blockingWait(fresh.getToken()).value_or(QStringLiteral("<none>"));
    }
    // An empty string removes the token instead of storing an empty one. init() and the rows of
    // failures_data() with "" rely on that to start without a login.
    void storeToken(const QString& token) {
        if (token.isEmpty())
            blockingWait(CacheManager::instance().removeKeys({CacheManagerKey::token}));
        else
            blockingWait(CacheManager::instance().saveToken(token));
    }
    // Gives back the whole run and checks nothing itself: a QCOMPARE in here would leave only this
    // helper, not the calling case. Callers compare the exit code.
    CliRun loginDemo() {
        return runCli(QStringList{QStringLiteral("login"), service_->demoUser()} +
                          serviceArgs(*service_),
                      service_->demoPassword().toUtf8() + "\n");
    }

    // Null until initTestCase(), then shared by all cases, so injected faults and logged requests
    // carry over until cleared.
    std::unique_ptr<DevServiceProcess> service_;
};

// If a check fails here, Qt Test runs none of the cases, so they can use service_ without testing
// it.
void TestCliServiceCommands::initTestCase() {
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
}

// Qt Test calls this before every data row, not just once per function. Request counts in the
// cases therefore start from zero, and a case that needs a token must store one or log in itself.
void TestCliServiceCommands::init() {
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    storeToken(QString());
}

void TestCliServiceCommands::login_data() {
    QTest::addColumn<QByteArray>("input");  // standard input: the password line
    QTest::addColumn<QByteArray>("answer"); // an injected login answer (text/plain); empty: real
    QTest::addColumn<QString>("language");  // LC_ALL of the command
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<QString>("stored"); // stored token afterwards; "kept" is the one before

    // Taken from the class, not from service_, so the rows need no running service.
    const QByteArray demo = DevServiceProcess::defaultDemoPasswordText().toUtf8();
    // The second line must not reach the service: login() works out the expected request size from
    // the first line alone.
    QTest::newRow("demo password, first line only") << demo + "\nsecond line\n"
                                                    << QByteArray() << "C.UTF-8" << 0 << ""
                                                    << "<new>";
    QTest::newRow("password line ended by CRLF") << demo + "\r\n"
                                                 << QByteArray() << "C.UTF-8" << 0 << ""
                                                 << "<new>";
    // Exit code 4 stands for a login the service refused. The rows further down whose answer
    // cannot be used expect 1 instead, and both kinds must leave the earlier token in place.
    QTest::newRow("wrong password")
        << QByteArray("nope\n") << QByteArray() << "C.UTF-8" << 4 << "Wrong Credentials"
        << "kept";
    QTest::newRow("wrong password in Turkish")
        << QByteArray("nope\n") << QByteArray() << "tr_TR.UTF-8" << 4 << "Hatalı Giriş"
        << "kept";
    // No input at all still counts as an empty password: one request goes out with it, and the
    // service does the refusing.
    QTest::newRow("empty standard input")
        << QByteArray() << QByteArray() << "C.UTF-8" << 4 << "Wrong Credentials"
        << "kept";
    // The answer carries a token, but the flag decides: it must end as a refusal with 4 and the
    // token must not be stored. The + binds tighter than <<, so the three pieces form a single
    // column value.
    QTest::newRow("token with false flag is a refusal")
        << QByteArray("x\n") << R"({"Token":"intruder",)" + date + R"(,"BasariDurumu":false})"
        << "C.UTF-8" << 4 << "Wrong Credentials"
        << "kept";
    QTest::newRow("token and true flag")
        << QByteArray("x\n") << R"({"Token":"accepted",)" + date + R"(,"BasariDurumu":true})"
        << "C.UTF-8" << 0 << ""
        << "accepted";
    // A missing flag is not read as false: the expected code is 1, a failed login, not the 4 of a
    // refusal.
    QTest::newRow("token without flag fails")
        << QByteArray("x\n") << R"({"Token":"intruder",)" + date + "}"
        << "C.UTF-8" << 1 << "login failed"
        << "kept";
    // The QByteArray wrapper is needed. Qt Test stores a bare string literal as a QString, which
    // would not match the column's type; the rows above get a QByteArray by adding date.
    QTest::newRow("answer without date fails")
        << QByteArray("x\n") << QByteArray(R"({"Token":"intruder","BasariDurumu":true})")
        << "C.UTF-8" << 1 << "login failed"
        << "kept";
}

void TestCliServiceCommands::login() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, answer);
    QFETCH(QString, language);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    QFETCH(QString, stored);
    // A known earlier token makes both outcomes visible: a failed login has to leave "kept", a
    // good one has to replace it.
    storeToken(QStringLiteral("kept"));
    if (!answer.isEmpty()) {
        const QJsonObject rule{
            {"method", "POST"}, {"path", "kullanici/login"},   {"times", 1},
            {"status", 200},    {"contentType", "text/plain"}, {"body", QString::fromUtf8(answer)}};
        QVERIFY(service_->setFaults({rule}));
    }
    // LC_ALL takes precedence over LANG and the other LC_ variables, so the row's language holds
    // whatever the session has set.
    QProcessEnvironment environment = snapvane::testsupport::cliEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), language);
    const CliRun run =
        runCli(QStringList{QStringLiteral("login"), service_->demoUser()} + serviceArgs(*service_),
               input, environment);
    QCOMPARE(run.exitCode, exitCode);
    // Every string contains the empty string, so a row that expects silence needs its own check;
    // contains() would pass on any output.
    if (stderrText.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
        QCOMPARE(lines(run.err).size(), 1);
        QVERIFY2(run.err.contains(stderrText), qPrintable(run.err));
    }
    if (stored == QLatin1String("<new>")) {
        QVERIFY(storedToken() != QLatin1String("kept"));
        QCOMPARE(storedToken().size(), 64); // the service's 32 random bytes in hex
    } else {
        QCOMPARE(storedToken(), stored);
    }
    // The password went out as the first line of the input, without its line break.
    const QJsonArray requests = service_->requests();
    // Exactly one request also means that a refused or unusable answer is not tried again.
    QCOMPARE(requests.size(), 1);
    // For "pw\r\n" the line break is at index 3, left(3) gives "pw\r", and removing the carriage
    // return leaves "pw".
    const QByteArray password = input.left(input.indexOf('\n')).replace("\r", "");
    // Only the body's length is compared, so the order of the keys does not matter. A carriage
    // return left in the password would show, as JSON writes it as two characters, and so would a
    // second input line.
    const QByteArray body = QJsonDocument(QJsonObject{{"eposta", service_->demoUser()},
                                                      {"sifre", QString::fromUtf8(password)}})
                                .toJson(QJsonDocument::Compact);
    QCOMPARE(requests[0].toObject()["bodySize"].toInt(), body.size());
}

// Goes one step further than the "kept" rows of login(): the earlier token comes from a real
// login, another user is refused, and a later command must still work with the first account.
void TestCliServiceCommands::refusedLoginKeepsEarlierAccount() {
    QCOMPARE(loginDemo().exitCode, 0);
    const QString token = storedToken();

    const QJsonObject rule{{"method", "POST"},
                           {"path", "kullanici/login"},
                           {"times", 1},
                           {"status", 200},
                           {"contentType", "text/plain"},
                           {"body", QString::fromUtf8(R"({"Token":"other-account",)" + date +
                                                      R"(,"BasariDurumu":false})")}};
    QVERIFY(service_->setFaults({rule}));
    const CliRun refused =
        runCli(QStringList{QStringLiteral("login"), QStringLiteral("someone@else")} +
                   serviceArgs(*service_),
               "x\n");
    QCOMPARE(refused.exitCode, 4);
    QCOMPARE(storedToken(), token);

    // Drops the two logins from the log, so that the request examined below is the one made by
    // events.
    QVERIFY(service_->clearRequests());
    const CliRun events = runCli(QStringList{QStringLiteral("events")} + serviceArgs(*service_));
    QCOMPARE(events.exitCode, 0);
    const QJsonArray requests = service_->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].toObject()["headers"].toObject()["auth_token"].toString(), token);
}

// Relies on the demo account having exactly three events. Each text row is id, title and photo
// count separated by tabs, and is compared with what the service itself reports for that id.
void TestCliServiceCommands::eventsListsTheAccountsEvents() {
    QCOMPARE(loginDemo().exitCode, 0);
    const CliRun text = runCli(QStringList{QStringLiteral("events")} + serviceArgs(*service_));
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.err.isEmpty(), qPrintable(text.err));
    const QStringList rows = lines(text.out);
    QCOMPARE(rows.size(), 3);
    // Keeps the order of the text rows, because the JSON output further down must list the same
    // events in the same order.
    QList<qint64> ids;
    for (const QString& row : rows) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 3);
        const qint64 id = fields[0].toLongLong();
        ids.append(id);
        const QJsonObject info = service_->eventInfo(id);
        QCOMPARE(fields[2].toLongLong(), info["YuklenenResimSayisi"].toInteger());
        QCOMPARE(fields[1], info["EtkinlikBaslik"].toString());
    }

    const CliRun json = runCli(QStringList{QStringLiteral("events"), QStringLiteral("--json")} +
                               serviceArgs(*service_));
    QCOMPARE(json.exitCode, 0);
    const QJsonArray events = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QCOMPARE(events.size(), 3);
    for (int i = 0; i < events.size(); ++i) {
        QCOMPARE(events[i]["EtkinlikId"].toInteger(), ids[i]);
        // QJsonValue reports every number as a double, so this asks for a number, whole or not.
        QVERIFY(events[i]["Kredi"].isDouble());
        QVERIFY(events[i]["Karekod"].toString().startsWith(QLatin1String("https://")));
    }
}

void TestCliServiceCommands::worksWithAnIndependentPeer() {
    // A server written only from the wire rules, with its own CA, below another base path given
    // without its final slash.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Declared after work, so it is destroyed first. When a check below fails and returns early,
    // QProcess's destructor ends the server before its folder is removed.
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(SNAPVANE_INDEPENDENT_PEER), work.path()});
    QVERIFY(peer.waitForStarted(10000));
    QString ca, port;
    // The peer prints "ca PATH" and "port NUMBER" on its standard output. Output can arrive in
    // pieces, so only complete lines are read; "port 8443" gives "8443". The wait ends once the
    // port is known, or when 30 seconds pass without output or the peer exits.
    while (port.isEmpty() && peer.waitForReadyRead(30000)) {
        while (peer.canReadLine()) {
            const QString line = QString::fromUtf8(peer.readLine()).trimmed();
            if (line.startsWith(QLatin1String("ca ")))
                ca = line.mid(3);
            else if (line.startsWith(QLatin1String("port ")))
                port = line.mid(5);
        }
    }
    QVERIFY2(!port.isEmpty(), peer.readAllStandardError().constData());
    const QStringList peerArgs{QStringLiteral("--service-url"),
                               QStringLiteral("https://127.0.0.1:%1/v1").arg(port),
                               QStringLiteral("--ca-file"), ca};

    // The wrong password comes first, while no token is stored. The token compared afterwards can
    // then only stem from the second login.
    QCOMPARE(
        runCli(QStringList{QStringLiteral("login"), QStringLiteral("peer@example.com")} + peerArgs,
               "wrong\n")
            .exitCode,
        4);
    QCOMPARE(
        runCli(QStringList{QStringLiteral("login"), QStringLiteral("peer@example.com")} + peerArgs,
               "peer-pass\n")
            .exitCode,
        0);
    QCOMPARE(storedToken(), QStringLiteral("peer-token-1"));
    const CliRun events = runCli(QStringList{QStringLiteral("events")} + peerArgs);
    QCOMPARE(events.exitCode, 0);
    // Whole lines are compared, so the order, the tabs and the non-ASCII letters of the second
    // title must all come through unchanged.
    QCOMPARE(lines(events.out), QStringList({QStringLiteral("41\tPeer Gala\t12"),
                                             QStringLiteral("42\tKır Düğünü\t0")}));
    peer.kill();
    peer.waitForFinished(5000);
}

void TestCliServiceCommands::usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("login without user") << QStringList{"login"};
    QTest::newRow("login with two users") << QStringList{"login", "a", "b"};
    QTest::newRow("option without value") << QStringList{"login", "a", "--service-url"};
    QTest::newRow("plain http service")
        << QStringList{"login", "a", "--service-url", "http://127.0.0.1/api/"};
    QTest::newRow("relative service url") << QStringList{"events", "--service-url", "api/"};
    QTest::newRow("events with an argument") << QStringList{"events", "all"};
}

// Wrong usage has exit code 2, apart from 1 for failures and 4 for refused logins. A password line
// is supplied all the same, so a command that wrongly went on to read one would not be left
// waiting.
void TestCliServiceCommands::usage() {
    QFETCH(QStringList, args);
    const CliRun run = runCli(args, "x\n");
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(service_->requests().isEmpty());
}

void TestCliServiceCommands::failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("token"); // stored before the call; "<demo>": a real login
    QTest::addColumn<QString>("stderrText");

    // The rows are listed before the service starts: the body puts in the addresses it has then
    // for {api} (the service's API), {root} (the service above its API), {closed} (a port that
    // nothing listens on) and {ca} (the service's CA file).
    QTest::newRow("events without a stored token")
        << QStringList{"events"} << ""
        << "could not list the events: not logged in: run snapvane-cli login first";
    // The advice to log in again is not in this column; failures() checks it separately for the
    // "stale" token.
    QTest::newRow("stored token unknown to the service")
        << QStringList{"events"} << "stale"
        << "could not list the events: unexpected answer from {api}";
    // events waits for a service that is not listening (tst_cli_unattended); login does not.
    QTest::newRow("login, service not listening")
        << QStringList{"login", "a", "--service-url", "{closed}"} << ""
        << "login failed: no answer from {closed}";
    QTest::newRow("login, service URL is not the API's")
        << QStringList{"login", "a", "--service-url", "{root}", "--ca-file", "{ca}"} << ""
        << "login failed: unexpected answer from {root}";
    QTest::newRow("unreadable CA file")
        << QStringList{"login", "a", "--ca-file", "/nonexistent/ca.pem"} << ""
        << "cannot read the CA file";
    // Names the service but no CA file, which keeps failures() from adding the service arguments.
    // The real login beforehand rules out a missing token as the cause of the failure.
    QTest::newRow("service CA not trusted")
        << QStringList{"events", "--service-url", "{api}"} << "<demo>"
        << "SslHandshakeFailedError";
}

void TestCliServiceCommands::failures() {
    QFETCH(QStringList, args);
    QFETCH(QString, token);
    QFETCH(QString, stderrText);
    // Listening without naming a port lets the system pick a free one. Its number has to be read
    // before close(), after which serverPort() returns 0.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const std::pair<QString, QString> addresses[] = {
        {QStringLiteral("{closed}"),
         QStringLiteral("https://127.0.0.1:%1/api/").arg(closed.serverPort())},
        {QStringLiteral("{api}"), service_->serviceBaseUrl().toString()},
        {QStringLiteral("{root}"),
         service_->serviceBaseUrl().resolved(QUrl(QStringLiteral(".."))).toString()},
        {QStringLiteral("{ca}"), service_->caFile()}};
    closed.close();
    // The fetched values are local copies, so they can be filled in place. Arguments and expected
    // text get the same address, which ties the message to the URL the command was given.
    for (const auto& [name, address] : addresses) {
        args.replaceInStrings(name, address);
        stderrText.replace(name, address);
    }
    if (token == QLatin1String("<demo>"))
        QCOMPARE(loginDemo().exitCode, 0);
    else
        storeToken(token);
    // Rows that bring their own --service-url stay as they are. Adding the service arguments there
    // would also hand over the CA file, and the untrusted CA row would no longer fail.
    if (args.first() == QLatin1String("events") && !args.contains(QLatin1String("--service-url")))
        args += serviceArgs(*service_);
    const CliRun run = runCli(args, "x\n");
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(lines(run.err).size(), 1);
    QVERIFY2(run.err.contains(stderrText), qPrintable(run.err));
    if (token == QLatin1String("stale"))
        QVERIFY2(run.err.contains(QLatin1String("run snapvane-cli login again")),
                 qPrintable(run.err));
}

void TestCliServiceCommands::logout_data() {
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("said");
    QTest::newRow("token and password")
        << true << true << "logged out: removed the stored login token and remembered password";
    QTest::newRow("token only") << true << false << "logged out: removed the stored login token";
    QTest::newRow("password only")
        << false << true << "logged out: removed the stored remembered password";
    QTest::newRow("nothing stored")
        << false << false << "not logged in: no login token or password was stored";
}

// The four rows cover each combination of stored token and password, and the message must name
// just what was removed.
void TestCliServiceCommands::logout() {
    QFETCH(bool, token);
    QFETCH(bool, password);
    QFETCH(QString, said);
    CacheManager& cache = CacheManager::instance();
    // Saves user name and password together, then takes the password away where the row wants
    // none. That way the user name is present in every row and can be checked at the end.
    blockingWait(cache.saveCredentials(QStringLiteral("ayse@example.com"), QStringLiteral("pw")));
    if (!password)
        blockingWait(cache.removeKeys({CacheManagerKey::password}));
    if (token)
        QCOMPARE(loginDemo().exitCode, 0);

    // Counted after the optional login, whose own request would otherwise be taken for one made by
    // logout.
    const qsizetype requestsBefore = service_->requests().size();
    const CliRun run = runCli({QStringLiteral("logout")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(lines(run.out), QStringList{said});
    QVERIFY(run.err.isEmpty());
    QCOMPARE(storedToken(), QStringLiteral("<none>"));
    QCOMPARE(blockingWait(cache.getPassword()), std::nullopt);
    QCOMPARE(blockingWait(cache.getAccount()), std::nullopt); // it goes with the token
    // The user name is no secret and pre-fills the app's login form.
    QCOMPARE(blockingWait(cache.getUsername()), QStringLiteral("ayse@example.com"));
    QCOMPARE(service_->requests().size(), requestsBefore); // logout asks the service nothing
    // Afterwards the service commands ask for a login again.
    const CliRun events = runCli(QStringList{QStringLiteral("events")} + serviceArgs(*service_));
    QCOMPARE(events.exitCode, 1);
    QVERIFY2(events.err.contains(QLatin1String("run snapvane-cli login first")),
             qPrintable(events.err));
}

// Runs the cases under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCliServiceCommands)
#include "tst_cli_service_commands.moc"
