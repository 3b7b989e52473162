// Where the extra-CA setting points: a build's own file as it is, an installed program's below
// the user's data folder as found when the program starts.
#include "app/service/ca_file_location.h"
#include "app/service/network_manager.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using snapvane::service::caFileLocation;

// The first pair of slots checks the path rule on fixed strings; the second runs the real dev
// service and checks that both sides arrive at the same file.
class TestCaFileLocation : public QObject {
    Q_OBJECT
  private slots:
    void location_data();
    void location();
    void installedSettingFindsTheServicesCa_data();
    void installedSettingFindsTheServicesCa();
};

void TestCaFileLocation::location_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << ""
                          << "/home/ada/.local/share"
                          << "";
    QTest::newRow("absolute stays") << "/work/build/devservice-tls/ca.pem"
                                    << "/home/ada/.local/share"
                                    << "/work/build/devservice-tls/ca.pem";
    QTest::newRow("relative goes under the data folder")
        << "snapvane-devservice/tls/ca.pem"
        << "/home/ada/.local/share"
        << "/home/ada/.local/share/snapvane-devservice/tls/ca.pem";
    // Joining must not double the separator when the folder already ends in one.
    QTest::newRow("data folder with a final slash") << "snapvane-devservice/tls/ca.pem"
                                                    << "/srv/data/"
                                                    << "/srv/data/snapvane-devservice/tls/ca.pem";
    // "./" drops out and "snapvane-devservice/.." cancels itself, so the result equals that of the
    // plain relative row.
    QTest::newRow("dot segments are resolved")
        << "./snapvane-devservice/../snapvane-devservice/tls/ca.pem"
        << "/home/ada/.local/share"
        << "/home/ada/.local/share/snapvane-devservice/tls/ca.pem";
}

void TestCaFileLocation::location() {
    QFETCH(QString, setting);
    QFETCH(QString, dataHome);
    QFETCH(QString, expected);
    QCOMPARE(caFileLocation(setting, dataHome), expected);
}

// The two rows cover both ways of finding the data folder: named by XDG_DATA_HOME, or derived from
// HOME as .local/share.
void TestCaFileLocation::installedSettingFindsTheServicesCa_data() {
    QTest::addColumn<bool>("xdgDataHome");
    QTest::newRow("XDG_DATA_HOME set") << true;
    QTest::newRow("only HOME") << false;
}

void TestCaFileLocation::installedSettingFindsTheServicesCa() {
    // The installed programs' setting, looked up as they do, names the CA that the dev service
    // makes in its default data folder.
    QFETCH(bool, xdgDataHome);
    // Declared before the process, so it is destroyed after it: on an early return the service is
    // gone before its folder is removed.
    QTemporaryDir user;
    QVERIFY(user.isValid());
    const QString home = user.filePath(QStringLiteral("home"));
    const QString dataHome = user.filePath(QStringLiteral("data"));

    // This copy reaches only the child process; the test's own variables are changed further down,
    // for the lookup.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    if (xdgDataHome)
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    else
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
    QProcess service;
    service.setProcessEnvironment(environment);
    // With the channels merged, readAll sees the lines whichever stream the service writes them
    // to.
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QStringLiteral(SNAPVANE_DEVSERVICE_BINARY), {QStringLiteral("--port=0")});
    QVERIFY(service.waitForStarted(10000));
    QByteArray output;
    // The macro evaluates its expression repeatedly and readAll drains what it returns, so the
    // pieces are added up in output. Nothing is read after this, so the "ca: " line must have
    // arrived by the time "ready" is seen.
    QTRY_VERIFY_WITH_TIMEOUT((output += service.readAll()).contains("\nready"), 30000);
    service.terminate();
    QVERIFY(service.waitForFinished(10000));

    // An unset variable is saved as empty and later put back as empty, which the XDG rules treat
    // like unset.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.toLocal8Bit());
    if (xdgDataHome)
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
    else
        qunsetenv("XDG_DATA_HOME");
    // writableLocation reads this process's environment, hence the temporary change around the
    // call.
    const QString located =
        caFileLocation(QStringLiteral(SNAPVANE_PACKAGE_EXTRA_CA_FILE),
                       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Restored before the checks below, because a failing QVERIFY returns at once and would leave
    // the changed values behind.
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedXdg);

    // Shows that the lookup followed the temporary environment and not the real user's data
    // folder.
    QVERIFY2(located.startsWith(xdgDataHome ? dataHome : home + QStringLiteral("/.local/share")),
             qPrintable(located));
    // The service names its CA file on start; it is the one looked up, and holds a certificate.
    QVERIFY2(output.contains("ca: " + located.toLocal8Bit() + '\n'), output.constData());
    // The service has already exited, so this also shows that the CA file stays on disk after it.
    QVERIFY(!snapvane::service::NetworkManager::Options::readCaFile(located).isEmpty());
}

// QProcess and the retrying check need an event loop, so a core application is created, without a
// GUI.
QTEST_GUILESS_MAIN(TestCaFileLocation)
#include "tst_ca_file_location.moc"
