// Start-up and stop of the dev service: what it prints, its TLS material and secrets, restarts,
// several processes sharing one TLS folder, command-line errors, and what a stop does to open
// connections.
#include "dev_service_process.h"
#include "upload_body.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

using snapvane::testsupport::DevServiceProcess;
using snapvane::testsupport::HttpAnswer;
using namespace devservice_test;

namespace {

// Permission bits of a file or folder, or -1 when stat() fails, which equals no mode a test
// expects. The mask removes the file type: 0100600 for a regular file becomes 0600.
int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

// A file that cannot be opened reads as empty, the same as one without content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A login with the given password against a running service; true when it yields a token.
bool loginWorks(DevServiceProcess& service, const QString& password) {
    // Built as a JSON document so that quotes and non-ASCII letters in a password are escaped and
    // encoded properly; one test logs in with "ş".
    const QJsonObject doc{{"eposta", service.demoUser()}, {"sifre", password}};
    const HttpAnswer answer = service.send("POST", "api/kullanici/login",
                                           QJsonDocument(doc).toJson(QJsonDocument::Compact));
    // A missing "Token" reads as an empty string, so a refusal counts as a login that does not
    // work.
    return !record(answer.body).value("Token").toString().isEmpty();
}

// A TLS connection of the test's own to the service, kept open between requests.
bool connectTo(QSslSocket& socket, const DevServiceProcess& service) {
    // The configuration must be set before connecting, since the handshake uses it to decide
    // whether the service's certificate is accepted.
    socket.setSslConfiguration(service.sslConfiguration());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
    return socket.waitForEncrypted(10000);
}

// One whole answer (head and a body of its Content-Length), or what came before the connection
// ended or `waitMs` passed.
QByteArray readAnswer(QSslSocket& socket, int waitMs) {
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(waitMs)) {
        received += socket.readAll();
        // The head may arrive in pieces, so the search is repeated over all bytes so far; until
        // the blank line is there the result is -1 and the loop reads on.
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QByteArray head = received.left(headEnd).toLower();
            const qsizetype at = head.indexOf("content-length:");
            // Without a Content-Length the body counts as empty. The number 15 is the length of
            // "content-length:", so "content-length: 42" leaves " 42", which is trimmed and read
            // as 42.
            const qsizetype length =
                at < 0 ? 0
                       : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            // With the blank line at 200 and a length of 42, the answer is complete at 246 bytes:
            // 200 of head, 4 of line ends and 42 of body.
            if (received.size() >= headEnd + 4 + length)
                return received;
        }
        // Tested after reading, so that data which came just before the close is looked at first.
        // The read after the loop collects what may still be in the buffer.
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        socket.waitForReadyRead(50);
    }
    return received + socket.readAll();
}

// The line break in front ties the match to the start of a header line: "Keep-Alive:" is not found
// inside "Connection: keep-alive". Both sides are lowered, and the end of the line is left open,
// so a name alone will do.
bool hasHeader(const QByteArray& answer, const QByteArray& line) {
    return answer.left(answer.indexOf("\r\n\r\n")).toLower().contains("\r\n" + line.toLower());
}

} // namespace

// Each test starts the processes it needs and shares none with the others, because starting,
// stopping and the files left behind are what is tested.
class TestDevServiceStart : public QObject {
    Q_OBJECT

  private slots:
    void printsAddressesAndKeepsSecretsPrivate() {
        DevServiceProcess service;
        QVERIFY2(service.isReady(), qPrintable(service.errorText()));
        const QString out = service.output();
        // The trailing line breaks make these checks of whole line ends, so extra text after an
        // address would fail.
        QVERIFY(out.contains("api: " + service.serviceBaseUrl().toString() + "\n"));
        QVERIFY(out.contains("web: " + service.webFrontEndBaseUrl().toString() + "\n"));
        QVERIFY(out.contains("ca: " + service.caFile() + "\n"));
        QVERIFY(out.contains("demo user: demo@snapvane.test\n"));
        QVERIFY(out.contains("demo password: snapvane-demo (default)\n"));
        QVERIFY(!out.contains("PRIVATE KEY"));
        QCOMPARE(service.adminSecret().size(), 64);

        const QString data = service.dataDir();
        // The folder is closed to other users, and the secret and both private keys are so on
        // their own as well, so they stay private even if the folder's mode is changed later.
        QCOMPARE(fileMode(data), 0700);
        QCOMPARE(fileMode(data + "/admin-secret"), 0600);
        QCOMPARE(fileMode(data + "/tls/ca-key.pem"), 0600);
        QCOMPARE(fileMode(data + "/tls/server-key.pem"), 0600);
        QCOMPARE(service.caFile(), data + "/tls/ca.pem");

        // The server certificate is for 127.0.0.1 and localhost and signed by the printed CA,
        // which follows it in the file: Schannel trusts a chain only when the server sends it.
        const auto server = QSslCertificate::fromPath(data + "/tls/server.pem");
        const auto ca = QSslCertificate::fromPath(service.caFile());
        // Two certificates in this order: the server's own first, then the CA that signed it.
        QCOMPARE(server.size(), 2);
        QCOMPARE(ca.size(), 1);
        QCOMPARE(server.at(1), ca.first());
        const auto names = server.first().subjectAlternativeNames();
        QVERIFY(names.values(QSsl::IpAddressEntry).contains("127.0.0.1"));
        QVERIFY(names.values(QSsl::DnsEntry).contains("localhost"));
        // The verify() calls below take their trusted CAs from the default configuration. It
        // applies to the whole test process, so the CA stays trusted there in later tests too.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(ca.first());
        QSslConfiguration::setDefaultConfiguration(trusting);
        // Only the server's certificate is handed over, so an empty error list means that the CA
        // added above vouches for it and that the name fits.
        QCOMPARE(QSslCertificate::verify({server.first()}, "localhost"), QList<QSslError>{});
        QCOMPARE(QSslCertificate::verify({server.first()}, "127.0.0.1"), QList<QSslError>{});
        QVERIFY(server.first().expiryDate() < QDateTime::currentDateTimeUtc().addDays(400));
    }

    // The inner scope separates two runs on one data folder. What the first leaves behind is
    // compared with what the second finds.
    void restartKeepsDataAndCaButRenewsSecret() {
        QTemporaryDir root;
        DevServiceProcess::Options options;
        // The folder belongs to the test and not to a process object, so it outlives the first
        // service. root is declared before both services and is therefore removed after them.
        options.dataDir = root.filePath("data");
        QByteArray ca;
        QByteArray secret;
        {
            DevServiceProcess first(options);
            QVERIFY2(first.isReady(), qPrintable(first.errorText()));
            const QString token = first.loginDemo();
            const HttpAnswer upload =
                first.send("POST", "api/etkinlikresim/etkinlikresimuncompress",
                           uploadBody(3, "kept.jpg", makeJpeg()), {{"AUTH_TOKEN", token.toUtf8()}});
            QVERIFY(record(upload.body).value("BasariDurumu").toBool());
            ca = readAll(first.caFile());
            secret = first.adminSecret();
            // Stopped explicitly and checked, so that the second process starts on data the first
            // has finished with.
            QVERIFY(first.stop());
        }
        DevServiceProcess second(options);
        QVERIFY2(second.isReady(), qPrintable(second.errorText()));
        QCOMPARE(readAll(second.caFile()), ca);
        // Whoever uses the admin API has to read the secret again after a restart; the old one is
        // no longer the service's.
        QVERIFY(second.adminSecret() != secret);
        // The folder was new, so the one upload of the first run gives exactly 1.
        QCOMPARE(second.eventInfo(3).value("YuklenenResimSayisi").toInteger(), 1);
        // Demo data is made once: still three events.
        const QString token = second.loginDemo();
        const HttpAnswer list = second.send("GET", "api/etkinlik?EtkinlikDurumId=4", {},
                                            {{"AUTH_TOKEN", token.toUtf8()}});
        QCOMPARE(record(list.body).value("Veri").toArray().size(), 3);
    }

    void processesSharingOneTlsFolderAgreeOnTheCa() {
        // Started at the same moment on a fresh folder: all must serve certificates of the one CA
        // left on disk.
        QTemporaryDir root;
        const QString tls = root.filePath("shared-tls");
        constexpr int count = 4;
        std::vector<std::unique_ptr<QProcess>> processes;
        // start() does not wait for the service, so the four processes overlap while the TLS
        // folder is still empty. Each has its own data folder, and port 0 lets the system choose a
        // free port.
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(DevServiceProcess::defaultBinary(),
                     {"--port", "0", "--data-dir", root.filePath(QString("data%1").arg(i)),
                      "--tls-dir", tls});
            processes.push_back(std::move(p));
        }
        QList<quint16> ports;
        for (auto& p : processes) {
            QByteArray out;
            QDeadlineTimer deadline(30000);
            // Output may come in pieces, so it is collected until the "ready" line. A process that
            // ends early stops the wait at once, and the check below then shows what it had
            // printed.
            while (!out.contains("ready\n") && !deadline.hasExpired() &&
                   p->state() != QProcess::NotRunning)
                if (p->waitForReadyRead(200))
                    out += p->readAllStandardOutput();
            QVERIFY2(out.contains("ready\n"), out.constData());
            const QString api = QString::fromUtf8(out).section("api: ", 1).section('\n', 0, 0);
            ports.append(static_cast<quint16>(QUrl(api).port()));
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        const auto ca = QSslCertificate::fromPath(tls + "/ca.pem");
        QCOMPARE(ca.size(), 1);
        // Replaces the system's list of CAs, so the one on disk is all that is trusted. A process
        // still using a CA of its own that was overwritten would fail the handshake.
        config.setCaCertificates({ca.first()});
        QNetworkAccessManager manager;
        for (quint16 port : ports) {
            QNetworkRequest request(QUrl(QString("https://127.0.0.1:%1/web/").arg(port)));
            request.setSslConfiguration(config);
            QNetworkReply* reply = manager.get(request);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // The loop is the timer's context object, so a timer still pending when the reply has
            // come is dropped with the loop and does not fire into a destroyed object.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
            QVERIFY2(reply->error() == QNetworkReply::NoError, qPrintable(reply->errorString()));
            delete reply;
        }
        for (auto& p : processes) {
            // On Unix this sends SIGTERM, which the service must take as a normal request to stop
            // and end with code 0.
            p->terminate();
            QVERIFY(p->waitForFinished(10000));
            QCOMPARE(p->exitCode(), 0);
        }
        // No temporary file is left behind.
        QCOMPARE(QDir(tls).entryList(QDir::Files).size(), 4);
    }

    void demoPasswordFromFlag() {
        QTemporaryDir root;
        DevServiceProcess::Options options;
        options.dataDir = root.filePath("data");
        // Blanks and a non-ASCII letter check that the password survives the command line, the
        // stored form and the JSON of the login unchanged.
        options.demoPassword = "Gizli şifre 42";
        {
            DevServiceProcess service(options);
            QVERIFY2(service.isReady(), qPrintable(service.errorText()));
            // The output says that a password was set and leaves out its value; the default one is
            // printed in full.
            QVERIFY(service.output().contains("demo password: (set by --demo-password)\n"));
            QVERIFY(!service.output().contains(options.demoPassword));
            QVERIFY(loginWorks(service, options.demoPassword));
            QVERIFY(!loginWorks(service, "snapvane-demo"));
        }
        // A later start with another setting changes the stored password.
        options.demoPassword.clear();
        DevServiceProcess service(options);
        QVERIFY2(service.isReady(), qPrintable(service.errorText()));
        QVERIFY(loginWorks(service, "snapvane-demo"));
        QVERIFY(!loginWorks(service, "Gizli şifre 42"));
    }

    // Code 2 marks a command line that was not understood, unlike the 1 of a start that fails
    // later. Asking for help is no error and gives 0.
    void commandLineErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("unknown option") << QStringList{"--colour", "blue"} << 2;
        QTest::newRow("port not a number") << QStringList{"--port", "http"} << 2;
        QTest::newRow("port too large") << QStringList{"--port", "70000"} << 2;
        QTest::newRow("bad answer style") << QStringList{"--answer-style", "xml"} << 2;
        QTest::newRow("value missing") << QStringList{"--data-dir"} << 2;
        QTest::newRow("help") << QStringList{"--help"} << 0;
    }
    void commandLineErrors() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QTemporaryDir root;
        QProcess p;
        // The data folder comes first, so no row can touch a folder outside the test's own. In the
        // "value missing" row a second --data-dir without a value follows it.
        p.start(DevServiceProcess::defaultBinary(),
                QStringList{"--data-dir=" + root.filePath("d")} + args);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), exitCode);
        // A rejected command line must end before the database is made. The row for help is exempt
        // through its exit code.
        QVERIFY(!QFileInfo::exists(root.filePath("d/devservice.sqlite3")) || exitCode == 0);
    }

    // Stopping must not leave a client a kept-alive connection that looks usable: idle ones are
    // ended at once, and a request under way is answered with "Connection: close".
    void stopEndsIdleConnectionsAndAnswersTheRequestUnderWay() {
        DevServiceProcess service;
        QVERIFY2(service.isReady(), qPrintable(service.errorText()));
        const QByteArray token = service.loginDemo().toUtf8();
        QVERIFY(!token.isEmpty());

        QSslSocket idle;
        QVERIFY(connectTo(idle, service));
        idle.write("GET /api/etkinlik?EtkinlikDurumId=4 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "AUTH_TOKEN: " + token + "\r\n\r\n");
        // Reads the whole answer, so the buffer of the idle socket is empty afterwards and
        // anything found in it later must have been sent during the stop.
        const QByteArray events = readAnswer(idle, 10000);
        QVERIFY2(events.startsWith("HTTP/1.1 200"), events.constData());
        QVERIFY2(!hasHeader(events, "Connection: close"), events.constData());
        // The body starts 4 bytes after the blank line was found. The id of the first event is
        // used for the upload below, which needs an existing event.
        const qint64 eventId = record(events.mid(events.indexOf("\r\n\r\n") + 4))
                                   .value("Veri").toArray().at(0).toObject()
                                   .value("EtkinlikId").toInteger();
        QVERIFY(eventId > 0);

        // Held long enough that the stop comes while it is under way.
        QVERIFY(service.setFaults({QJsonObject{{"method", "POST"},
                                               {"path", "etkinlikresim/etkinlikresimuncompress"},
                                               {"delayMs", 3000}}}));
        QSslSocket busy;
        QVERIFY(connectTo(busy, service));
        const QByteArray body = uploadBody(eventId, QStringLiteral("held.jpg"), makeJpeg());
        busy.write("POST /api/etkinlikresim/etkinlikresimuncompress HTTP/1.1\r\n"
                   "Host: 127.0.0.1\r\nContent-Type: application/json\r\nAUTH_TOKEN: " +
                   token + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\n\r\n" + body);
        QVERIFY(busy.waitForBytesWritten(10000));
        // The upload is in the request log once the service read all of it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue entry : service.requests())
                    if (entry["path"].toString().startsWith(QLatin1String("etkinlikresim")))
                        return true;
                return false;
            }(),
            10000);

        QCOMPARE(::kill(pid_t(service.processId()), SIGTERM), 0);
        // The macro runs the event loop while it waits, which lets the idle socket notice that the
        // service has ended the connection.
        QTRY_VERIFY_WITH_TIMEOUT(idle.state() != QAbstractSocket::ConnectedState, 10000);
        // Ended while the held upload was still waiting for its answer.
        QVERIFY(busy.bytesAvailable() == 0);
        // The idle connection has to end without a word; an unasked answer could be taken for the
        // reply to a client's next request.
        QCOMPARE(idle.readAll(), QByteArray());

        // The 15 seconds cover the rest of the 3000 ms delay, which the service has to sit out
        // before it may end.
        const QByteArray answer = readAnswer(busy, 15000);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY2(hasHeader(answer, "Connection: close"), answer.constData());
        QVERIFY2(!hasHeader(answer, "Keep-Alive:"), answer.constData());
        // The upload succeeded as well, so the stop did not turn a request already accepted into a
        // failure.
        QCOMPARE(record(answer.mid(answer.indexOf("\r\n\r\n") + 4)).value("BasariDurumu")
                     .toBool(),
                 true);
    }

    void busyPortFailsClearly() {
        DevServiceProcess first;
        QVERIFY2(first.isReady(), qPrintable(first.errorText()));
        QTemporaryDir root;
        QProcess p;
        p.start(DevServiceProcess::defaultBinary(),
                {"--port", QString::number(first.port()), "--data-dir", root.filePath("d")});
        QVERIFY(p.waitForFinished(20000));
        // The start must give up by itself with code 1 and name the reason on the error output,
        // not wait for the port or move to another.
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("cannot listen"));
    }
};

// Provides the application object whose event loop the sockets, the network manager and the
// waiting macros rely on, without a display.
QTEST_GUILESS_MAIN(TestDevServiceStart)
#include "tst_devservice_start.moc"
