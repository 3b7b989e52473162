// The remembered login and the token over a real preference file and the real Secret Service
// keyring of the test session: round trips across a restart, the plain-entry fallback, and that
// neither password nor token ever reaches the file.
#include "app/settings/cache_manager.h"
#include "app/settings/preference_store.h"
#include "app/settings/protected_store.h"

#include "run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using snapvane::settings::CacheManager;
using snapvane::settings::CacheManagerKey;
using snapvane::settings::PreferenceStore;
using snapvane::settings::PreferenceTypeError;
using snapvane::settings::ProtectedStore;

namespace {

// One run of the program: the stores and the manager over them, as a fresh process makes them.
struct Run {
    Run(const QString& path, const QString& service)
        : preferences(path), secrets(preferences, service), cache(preferences, secrets) {}
    // Members are built in declaration order, which the constructor relies on: secrets is given
    // preferences, and cache is given both. They are destroyed in reverse, so cache goes first.
    PreferenceStore preferences;
    ProtectedStore secrets;
    CacheManager cache;
};

// A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
// Parsed as JSON, that gives an empty object, which some cases rely on.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// What the keyring holds for a key of a service, asked through the desktop's own tool.
std::optional<QString> keyringLookup(const QString& service, const QString& key) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               service, QStringLiteral("user"), key});
    // No value comes back if the tool does not start, runs longer than 20 seconds, crashes or
    // exits with a code other than 0.
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The secret must not be in the file in any form a reader could take it from.
void verifyNotInFile(const QString& path, const QString& secret) {
    const QByteArray content = readFile(path);
    // The file's content is the failure message, so a failing run shows where the secret turned
    // up. A failed check returns from this helper only, and Qt Test still marks the running case
    // as failed.
    QVERIFY2(!content.contains(secret.toUtf8()), content.constData());
    const QByteArray escaped = QJsonDocument(QJsonObject{{QStringLiteral("s"), secret}})
                                   .toJson(QJsonDocument::Compact)
                                   .mid(5)
                                   .chopped(2); // the escaped text between the quotes
    QVERIFY2(!content.contains(escaped), content.constData());
    QVERIFY2(!content.contains(secret.toUtf8().toBase64()), content.constData());
}

} // namespace

// Qt Test calls the private slots by name through the meta-object: initTestCase() once, init()
// before each case and each data row, and a slot ending in _data to supply the rows of the slot it
// is named after.
class TestCacheManager : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void firstStartAllAbsent();
    void saveCredentialsSurvivesRestart_data();
    void saveCredentialsSurvivesRestart();
    void saveTokenSurvivesRestart();
    void plainEntryFallback_data();
    void plainEntryFallback();
    void removeKeysRemovesBothKinds();
    void removeKeysOnNothingStored();
    void accountLivesWithTheToken();
    void tokenChangedElsewhereCountsSoon();
    void setRememberMe_data();
    void setRememberMe();
    void wrongKindReachesCaller_data();
    void wrongKindReachesCaller();

  private:
    // Replaced in init(), which deletes the folder of the case before along with its preference
    // file.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString service_;
    // Counts the init() calls within this process. Together with the process id it makes the
    // service name unique, for example snapvane-test-4711-3 for the third case or row of process
    // 4711.
    int serial_ = 0;
};

// A skip here, before the first case, makes Qt Test skip all the cases, so none of them gets to
// touch a keyring.
void TestCacheManager::initTestCase() {
    // Never the real user's keyring: only the throw-away one of the test session.
    if (qgetenv("SNAPVANE_IN_SESSION") != "inner")
        QSKIP("runs inside tests/session/run-in-session.sh only");
}

void TestCacheManager::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // Only the temporary folder exists at this point, not the two folders below it. Cases that
    // save must get them created by the store, while cases that seed the file by hand create them
    // first.
    path_ = dir_->filePath(QStringLiteral("Snapvane/snapvane/preferences.json"));
    // Each case gets its own keyring service, so that no case sees another's secrets.
    service_ = QStringLiteral("snapvane-test-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++serial_);
}

void TestCacheManager::firstStartAllAbsent() {
    Run run(path_, service_);
    QCOMPARE(runTask(run.cache.getRememberMe()), std::nullopt);
    QCOMPARE(runTask(run.cache.getUsername()), std::nullopt);
    QCOMPARE(runTask(run.cache.getPassword()), std::nullopt);
    QCOMPARE(runTask(run.cache.getToken()), std::nullopt);
    // Reading alone must not leave a file behind, so four absent answers still mean no file.
    QVERIFY(!QFile::exists(path_));
}

// The rows cover text that changes shape on its way to storage: characters of several UTF-8 bytes,
// and quotes, a backslash and a line break, which JSON has to escape.
void TestCacheManager::saveCredentialsSurvivesRestart_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "organiser@example.com"
                           << "s3cret-Passw0rd";
    QTest::newRow("unicode") << "düzenleyici@örnek.com.tr"
                             << "Şifre-İğüç-密码";
    QTest::newRow("JSON special characters") << "a\"b@example.com"
                                             << "p\"a\\ss\nword";
    QTest::newRow("spaces") << "user name"
                            << "pass word with spaces";
}

void TestCacheManager::saveCredentialsSurvivesRestart() {
    QFETCH(QString, username);
    QFETCH(QString, password);
    {
        // This run is destroyed at the end of the block, so what the next one returns has to come
        // from the file and the keyring and not from memory.
        Run run(path_, service_);
        runTask(run.cache.saveCredentials(username, password));
    }
    Run restarted(path_, service_);
    QCOMPARE(runTask(restarted.cache.getUsername()), std::optional<QString>(username));
    QCOMPARE(runTask(restarted.cache.getPassword()), std::optional<QString>(password));

    const QJsonObject file = QJsonDocument::fromJson(readFile(path_)).object();
    // Comparing the whole key list, and not just looking for the user name, also proves that the
    // password left no entry under some other name.
    QCOMPARE(file.keys(), QStringList{QStringLiteral("velmora.CacheManagerKey.username")});
    QCOMPARE(file.value(QStringLiteral("velmora.CacheManagerKey.username")).toString(), username);
    verifyNotInFile(path_, password);
    // The keyring key has no "velmora." prefix, unlike the entries in the file. Asking with a
    // separate tool shows that the value really is in the keyring under this service.
    QCOMPARE(keyringLookup(service_, QStringLiteral("CacheManagerKey.password")),
             std::optional<QString>(password));
}

void TestCacheManager::saveTokenSurvivesRestart() {
    const QString token = QStringLiteral("9f2c7e1a-token-Ω");
    {
        Run run(path_, service_);
        runTask(run.cache.saveToken(token));
    }
    Run restarted(path_, service_);
    QCOMPARE(runTask(restarted.cache.getToken()), std::optional<QString>(token));
    verifyNotInFile(path_, token);
    QCOMPARE(keyringLookup(service_, QStringLiteral("CacheManagerKey.token")),
             std::optional<QString>(token));

    // A later token replaces the first one.
    runTask(restarted.cache.saveToken(QStringLiteral("second")));
    // The temporary Run lives until the end of the full expression, and runTask() finishes the
    // task within it, so the manager outlives its own coroutine.
    QCOMPARE(runTask(Run(path_, service_).cache.getToken()), std::optional<QString>("second"));
}

void TestCacheManager::plainEntryFallback_data() {
    QTest::addColumn<bool>("token"); // else the password
    QTest::newRow("token") << true;
    QTest::newRow("password") << false;
}

// Starts from a file that holds the secret as a plain entry and a keyring that has none. The plain
// value must be served first, then give way to the protected one on the next save.
void TestCacheManager::plainEntryFallback() {
    QFETCH(bool, token);
    const QString key = token ? QStringLiteral("CacheManagerKey.token")
                              : QStringLiteral("CacheManagerKey.password");
    // Opening a file for writing does not create its parent folders, so they are made here before
    // the seed is written.
    QVERIFY(QDir().mkpath(QFileInfo(path_).absolutePath()));
    // For the token row this writes
    // {"velmora.CacheManagerKey.token":"plain-old","velmora.CacheManagerKey.remember_me":true}.
    // The second entry is there to show that a save leaves its neighbours alone.
    QVERIFY(writeFile(path_, R"({"velmora.)" + key.toUtf8() +
                                 R"(":"plain-old","velmora.CacheManagerKey.remember_me":true})"));

    Run run(path_, service_);
    // Only the chosen getter is called, and each call of the lambda starts a new task, so the same
    // read can be made before and after the save.
    auto read = [&] { return runTask(token ? run.cache.getToken() : run.cache.getPassword()); };
    QCOMPARE(read(), std::optional<QString>("plain-old"));

    if (token)
        runTask(run.cache.saveToken(QStringLiteral("protected-new")));
    else
        runTask(run.cache.saveCredentials(QStringLiteral("u@example.com"),
                                          QStringLiteral("protected-new")));
    QCOMPARE(read(), std::optional<QString>("protected-new"));
    // Writing to the keyring drops the plain entry and leaves the other entries alone.
    const QJsonObject file = QJsonDocument::fromJson(readFile(path_)).object();
    // Entries are checked one by one because the rows end with different files: saveCredentials()
    // also writes the user name, saveToken() does not.
    QVERIFY(!file.contains(QStringLiteral("velmora.") + key));
    QCOMPARE(file.value(QStringLiteral("velmora.CacheManagerKey.remember_me")), QJsonValue(true));
    verifyNotInFile(path_, QStringLiteral("plain-old"));
    verifyNotInFile(path_, QStringLiteral("protected-new"));

    // A fresh manager has nothing kept in memory, so this answer shows that the new value is
    // stored and the old plain one does not come back.
    Run restarted(path_, service_);
    QCOMPARE(runTask(token ? restarted.cache.getToken() : restarted.cache.getPassword()),
             std::optional<QString>("protected-new"));
}

void TestCacheManager::removeKeysRemovesBothKinds() {
    {
        Run run(path_, service_);
        runTask(run.cache.saveCredentials(QStringLiteral("u@example.com"), QStringLiteral("pw")));
        runTask(run.cache.setRememberMe(true));
        runTask(run.cache.saveToken(QStringLiteral("tok")));
    }
    // A plain password entry as well: removing the key removes both.
    QJsonObject seeded = QJsonDocument::fromJson(readFile(path_)).object();
    // The password saved above went to the keyring, so with this entry the same key now has two
    // values in two places. Removing only one of them would let the other show up in a later read.
    seeded.insert(QStringLiteral("velmora.CacheManagerKey.password"), QStringLiteral("plain-pw"));
    QVERIFY(writeFile(path_, QJsonDocument(seeded).toJson(QJsonDocument::Compact)));
    {
        Run run(path_, service_);
        runTask(run.cache.removeKeys({CacheManagerKey::password, CacheManagerKey::username}));
        QCOMPARE(runTask(run.cache.getPassword()), std::nullopt);
        QCOMPARE(runTask(run.cache.getUsername()), std::nullopt);
    }
    Run restarted(path_, service_);
    QCOMPARE(runTask(restarted.cache.getPassword()), std::nullopt);
    QCOMPARE(runTask(restarted.cache.getUsername()), std::nullopt);
    // Asked of the keyring directly, so the result does not depend on what the manager under test
    // reports.
    QCOMPARE(keyringLookup(service_, QStringLiteral("CacheManagerKey.password")), std::nullopt);
    // What was not listed stays.
    QCOMPARE(runTask(restarted.cache.getRememberMe()), std::optional<bool>(true));
    QCOMPARE(runTask(restarted.cache.getToken()), std::optional<QString>("tok"));
    // The whole object is compared, so neither the user name nor the plain password may remain.
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    QCOMPARE(QJsonDocument::fromJson(readFile(path_)).object(),
             (QJsonObject{{QStringLiteral("velmora.CacheManagerKey.remember_me"), true}}));
}

// Removing what is not there counts as success: runTask() would rethrow a failure and end the
// case. The calls cover absent keys of both kinds, a key listed twice and an empty list.
void TestCacheManager::removeKeysOnNothingStored() {
    Run run(path_, service_);
    runTask(run.cache.removeKeys({CacheManagerKey::password, CacheManagerKey::username}));
    runTask(run.cache.removeKeys(
        {CacheManagerKey::token, CacheManagerKey::remember_me, CacheManagerKey::token}));
    runTask(run.cache.removeKeys({}));
    QCOMPARE(runTask(run.cache.getPassword()), std::nullopt);
    QCOMPARE(runTask(run.cache.getToken()), std::nullopt);
    // Holds both when no file was made and when it contains an empty object, since a missing file
    // reads as empty bytes and parses to an empty object.
    QCOMPARE(QJsonDocument::fromJson(readFile(path_)).object(), QJsonObject());
}

void TestCacheManager::accountLivesWithTheToken() {
    // Mixed case and a plus sign, so any normalising of the address on the way in or out would
    // fail the comparison.
    const QString account = QStringLiteral("Organiser+events@Example.com");
    {
        Run run(path_, service_);
        QCOMPARE(runTask(run.cache.getAccount()), std::nullopt);
        runTask(run.cache.saveToken(QStringLiteral("tok")));
        runTask(run.cache.saveAccount(account));
    }
    {
        Run restarted(path_, service_);
        QCOMPARE(runTask(restarted.cache.getAccount()), std::optional<QString>(account));
        QCOMPARE(keyringLookup(service_, QStringLiteral("CacheManagerKey.account")),
                 std::optional<QString>(account));
        verifyNotInFile(path_, account);
        // Forgetting the remembered login keeps the token and with it its account.
        runTask(restarted.cache.removeKeys({CacheManagerKey::password, CacheManagerKey::username}));
        QCOMPARE(runTask(restarted.cache.getAccount()), std::optional<QString>(account));
        // Only the token is listed, yet the account must go with it, so that an account is not
        // left behind for a login that has ended.
        runTask(restarted.cache.removeKeys({CacheManagerKey::token}));
        QCOMPARE(runTask(restarted.cache.getAccount()), std::nullopt);
    }
    QCOMPARE(keyringLookup(service_, QStringLiteral("CacheManagerKey.account")), std::nullopt);
    QCOMPARE(runTask(Run(path_, service_).cache.getToken()), std::nullopt);
}

// The token `cache` hands out once it has been asked again and again for a little longer than
// it may keep one.
std::optional<QString> tokenSoon(CacheManager& cache, const std::optional<QString>& expected) {
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> token = runTask(cache.getToken());
    // Stops at the first match, or one second after the time a manager may keep a token. The first
    // read comes before the loop, so a value that is already right costs no wait. An expected
    // value of nullopt waits for the token to disappear.
    while (token != expected && clock.elapsed() < CacheManager::tokenFreshFor.count() + 1000) {
        QTest::qWait(50);
        token = runTask(cache.getToken());
    }
    // On a timeout this is the last token seen, so the caller's comparison shows the stale value
    // beside the expected one.
    return token;
}

void TestCacheManager::tokenChangedElsewhereCountsSoon() {
    // Two processes over one keyring: each request of the first asks for the token, and a login
    // or logout of the second must reach those requests within a short while.
    Run first(path_, service_);
    Run second(path_, service_);
    runTask(first.cache.saveToken(QStringLiteral("one")));
    // Besides checking the value, this read gives the second manager a token to keep, which the
    // next save by the first manager makes out of date.
    QCOMPARE(runTask(second.cache.getToken()), std::optional<QString>("one"));

    runTask(first.cache.saveToken(QStringLiteral("two")));
    // Every request asks again: the kept token must come out whole each time.
    for (int request = 0; request < 3; ++request)
        QCOMPARE(runTask(first.cache.getToken()), std::optional<QString>("two"));
    // The second manager is not told of the change and may still answer "one" for a while, hence
    // the polling. The manager that made the change is compared directly, with no wait.
    QCOMPARE(tokenSoon(second.cache, QStringLiteral("two")), std::optional<QString>("two"));

    runTask(second.cache.removeKeys({CacheManagerKey::token}));
    // The manager that removed the token must report it gone at once. The other one may go on
    // serving "two" until its kept copy expires.
    QCOMPARE(runTask(second.cache.getToken()), std::nullopt);
    QCOMPARE(tokenSoon(first.cache, std::nullopt), std::nullopt);
    // Written behind every manager's back: read again once the kept one is stale.
    QProcess tool;
    // Uses the same server and user attributes that keyringLookup() searches by, so the value
    // lands where the managers look for this service's token.
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=token"), QStringLiteral("server"),
                service_, QStringLiteral("user"), QStringLiteral("CacheManagerKey.token"),
                QStringLiteral("type"), QStringLiteral("plaintext")});
    QVERIFY(tool.waitForStarted());
    tool.write("three");
    // The tool reads the secret from its standard input up to the end, so it finishes only once
    // the channel is closed. No line break is sent, as it would become part of the token.
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(tokenSoon(first.cache, QStringLiteral("three")), std::optional<QString>("three"));
}

void TestCacheManager::setRememberMe_data() {
    // Each row is a list of values written one after the other, so that overwriting is covered in
    // both directions.
    QTest::addColumn<QList<bool>>("writes");
    QTest::newRow("false") << QList<bool>{false};
    QTest::newRow("true") << QList<bool>{true};
    QTest::newRow("true then false") << QList<bool>{true, false};
    QTest::newRow("false then true") << QList<bool>{false, true};
}

void TestCacheManager::setRememberMe() {
    QFETCH(QList<bool>, writes);
    {
        Run run(path_, service_);
        for (bool value : writes)
            runTask(run.cache.setRememberMe(value));
    }
    // The entry stays with the JSON value, false included.
    const QJsonValue entry = QJsonDocument::fromJson(readFile(path_))
                                 .object()
                                 .value(QStringLiteral("velmora.CacheManagerKey.remember_me"));
    // Checked before the value, because toBool() also gives false for a missing entry or a text.
    // Without this, the rows ending in false would pass with nothing stored.
    QVERIFY(entry.isBool());
    QCOMPARE(entry.toBool(), writes.last());
    QCOMPARE(runTask(Run(path_, service_).cache.getRememberMe()),
             std::optional<bool>(writes.last()));
}

void TestCacheManager::wrongKindReachesCaller_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("operation");
    QTest::newRow("text under remember_me")
        << QByteArray(R"({"velmora.CacheManagerKey.remember_me":"yes"})") << "getRememberMe";
    QTest::newRow("number under username")
        << QByteArray(R"({"velmora.CacheManagerKey.username":42})") << "getUsername";
    // The keyring has no token under this case's new service name, so the read falls through to
    // the plain entry and meets a boolean where a text belongs.
    QTest::newRow("plain token of the wrong kind")
        << QByteArray(R"({"velmora.CacheManagerKey.token":true})") << "getToken";
}

void TestCacheManager::wrongKindReachesCaller() {
    QFETCH(QByteArray, file);
    QFETCH(QString, operation);
    QVERIFY(QDir().mkpath(QFileInfo(path_).absolutePath()));
    QVERIFY(writeFile(path_, file));
    Run run(path_, service_);
    // The operation column is matched by name and the last branch takes whatever is left as
    // getToken, so a row for another operation needs a branch of its own. runTask() rethrows the
    // task's exception, which is how it reaches the macro.
    if (operation == QLatin1String("getRememberMe"))
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, runTask(run.cache.getRememberMe()));
    else if (operation == QLatin1String("getUsername"))
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, runTask(run.cache.getUsername()));
    else
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, runTask(run.cache.getToken()));
}

// Creates a QCoreApplication without a GUI, which the nested event loops of runTask() need.
QTEST_GUILESS_MAIN(TestCacheManager)
#include "tst_cache_manager.moc"
