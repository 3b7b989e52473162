// Without a reachable keyring the secrets fail loudly and nothing is written in the clear.
// The session bus is pointed at a dead address before anything talks to it, so this needs a
// process of its own.
#include "app/settings/cache_manager.h"
#include "app/settings/preference_store.h"
#include "app/settings/protected_store.h"

#include "log_capture.h"
#include "run_task.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using snapvane::settings::CacheManager;
using snapvane::settings::CacheManagerKey;
using snapvane::settings::PreferenceStore;
using snapvane::settings::ProtectedStore;
using snapvane::settings::ProtectedStoreError;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKeyringUnavailable : public QObject {
    Q_OBJECT
  private slots:
    void secretsFail_data();
    void secretsFail();
    void plainEntryIsNotServedWhenTheKeyringFails();
};

void TestKeyringUnavailable::secretsFail_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("verb");
    QTest::newRow("saveToken") << "saveToken"
                               << "write";
    QTest::newRow("saveCredentials") << "saveCredentials"
                                     << "write";
    QTest::newRow("getToken") << "getToken"
                              << "read";
    QTest::newRow("getPassword") << "getPassword"
                                 << "read";
    QTest::newRow("removeKeys") << "removeKeys"
                                << "remove";
}

void TestKeyringUnavailable::secretsFail() {
    QFETCH(QString, operation);
    QFETCH(QString, verb);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    const QString secret = QStringLiteral("never-in-the-clear-7741");
    PreferenceStore preferences(path);
    ProtectedStore secrets(preferences, QStringLiteral("snapvane"));
    CacheManager cache(preferences, secrets);

    LogCapture log;
    if (operation == QLatin1String("saveToken"))
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, runTask(cache.saveToken(secret)));
    else if (operation == QLatin1String("saveCredentials"))
        QVERIFY_THROWS_EXCEPTION(
            ProtectedStoreError,
            runTask(cache.saveCredentials(QStringLiteral("u@example.com"), secret)));
    else if (operation == QLatin1String("getToken"))
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, runTask(cache.getToken()));
    else if (operation == QLatin1String("getPassword"))
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, runTask(cache.getPassword()));
    else
        QVERIFY_THROWS_EXCEPTION(ProtectedStoreError,
                                 runTask(cache.removeKeys({CacheManagerKey::token})));
    const QStringList warnings = log.texts("snapvane.settings", QtWarningMsg);
    QVERIFY2(!warnings.filter(QStringLiteral("protected store: cannot ") + verb).isEmpty(),
             qPrintable(warnings.join(QLatin1Char('\n'))));

    QVERIFY(!readFile(path).contains(secret.toUtf8()));
    QVERIFY(!preferences.contains(QStringLiteral("CacheManagerKey.token")));
    QVERIFY(!preferences.contains(QStringLiteral("CacheManagerKey.password")));
    if (operation == QLatin1String("saveCredentials")) {
        // The user name goes first and is no secret; the password never follows it in the clear.
        QCOMPARE(QJsonDocument::fromJson(readFile(path)).object(),
                 (QJsonObject{{QStringLiteral("velmora.CacheManagerKey.username"),
                               QStringLiteral("u@example.com")}}));
    }
}

void TestKeyringUnavailable::plainEntryIsNotServedWhenTheKeyringFails() {
    // The plain entry is only for a keyring that has no value, not for one that cannot answer;
    // and a failed removal leaves the plain entry for the next, working run.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"velmora.CacheManagerKey.token":"plain-old"})");
    }
    PreferenceStore preferences(path);
    ProtectedStore secrets(preferences, QStringLiteral("snapvane"));
    CacheManager cache(preferences, secrets);
    QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, runTask(cache.getToken()));
    QVERIFY_THROWS_EXCEPTION(ProtectedStoreError, runTask(cache.saveToken(QStringLiteral("new"))));
    QCOMPARE(readFile(path), QByteArray(R"({"velmora.CacheManagerKey.token":"plain-old"})"));
}

int main(int argc, char** argv) {
    // Before the first keyring call; libsecret reads it when it first connects.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/snapvane-dead-bus");
    QCoreApplication application(argc, argv);
    TestKeyringUnavailable test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyring_unavailable.moc"
