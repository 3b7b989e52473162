// The preference file: prefixed entries in one compact JSON object, read once, rewritten whole
// and atomically after every change, and what happens with damaged files and unwritable folders.
#include "app/settings/preference_store.h"

#include "log_capture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using snapvane::settings::PreferenceStore;
using snapvane::settings::PreferenceTypeError;

namespace {

// An unopenable file reads as an empty array, just like an empty file, so a comparison with
// non-empty expected content fails in both cases.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// WriteOnly truncates, so old content is replaced rather than appended to. The length check turns
// a short write into false, and the local QFile closes on return, before a store opens the same
// path.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Anything that does not parse to a JSON object yields an empty object, which then fails a
// comparison with a non-empty one.
QJsonObject fileObject(const QString& path) {
    return QJsonDocument::fromJson(readFile(path)).object();
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Every test creates its own QTemporaryDir, so no file carries over from one test or
// row to the next.
class TestPreferenceStore : public QObject {
    Q_OBJECT
  private slots:
    void roundTripAcrossRestart_data();
    void roundTripAcrossRestart();
    void fileHoldsEveryValueSetSoFar();
    void missingFoldersAreCreated();
    void fileIsReadOnce();
    void emptyStore_data();
    void emptyStore();
    void wrongKind_data();
    void wrongKind();
    void unwritableFolder_data();
    void unwritableFolder();
};

// The QVariant column lets one test cover both kinds of value: the test looks at the variant's
// type to choose between the boolean and the text accessors. Keys are given without the prefix
// that the file uses.
void TestPreferenceStore::roundTripAcrossRestart_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("true") << "CacheManagerKey.remember_me" << QVariant(true);
    QTest::newRow("false") << "CacheManagerKey.remember_me" << QVariant(false);
    QTest::newRow("text") << "CacheManagerKey.username" << QVariant("organiser@example.com");
    QTest::newRow("unicode text") << "locale" << QVariant("Çıkış İğüşö ✓ 写真");
    // Empty text has to come back as a present value holding "", not as an absent one.
    QTest::newRow("empty text") << "CacheManagerKey.username" << QVariant("");
    // These characters need escaping in JSON. The line break must end up as an escape sequence,
    // which is why the test can demand a file without any raw line break even for this row.
    QTest::newRow("quotes, backslash, line break")
        << "CacheManagerKey.username" << QVariant("a\"b\\c\nd\te");
}

void TestPreferenceStore::roundTripAcrossRestart() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        // The inner scope destroys this store before the second one is built, so the value can
        // reach the second store only through the file.
        PreferenceStore store(path);
        if (value.typeId() == QMetaType::Bool)
            store.setBool(key, value.toBool());
        else
            store.setString(key, value.toString());
    }

    PreferenceStore restarted(path);
    if (value.typeId() == QMetaType::Bool)
        QCOMPARE(restarted.getBool(key), std::optional<bool>(value.toBool()));
    else
        QCOMPARE(restarted.getString(key), std::optional<QString>(value.toString()));

    // One object, entries named with the prefix, written compact.
    const QByteArray content = readFile(path);
    const QJsonDocument document = QJsonDocument::fromJson(content);
    QVERIFY(document.isObject());
    // For the key "locale" the list must be exactly "velmora.locale", which also proves that
    // nothing else was written.
    QCOMPARE(document.object().keys(), QStringList{QStringLiteral("velmora.") + key});
    QCOMPARE(document.object().value(QStringLiteral("velmora.") + key).toVariant(), value);
    // Parsing and serialising again gives the same bytes only if the file was already in compact
    // form. The two checks below rule out the marks of the indented form: line breaks and a space
    // after the colon.
    QCOMPARE(content, document.toJson(QJsonDocument::Compact));
    QVERIFY(!content.contains('\n'));
    QVERIFY(!content.contains(": "));
    // The atomic rewrite leaves no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("preferences.json")});
}

// The user name is set twice with a boolean in between: the later text must replace the earlier
// one, and the boolean must survive the rewrite that follows it. The file is checked while the
// store is still alive, so writing cannot wait for its destructor.
void TestPreferenceStore::fileHoldsEveryValueSetSoFar() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    PreferenceStore store(path);
    store.setString(QStringLiteral("CacheManagerKey.username"), QStringLiteral("first"));
    store.setBool(QStringLiteral("CacheManagerKey.remember_me"), true);
    store.setString(QStringLiteral("CacheManagerKey.username"), QStringLiteral("second"));
    // QJsonObject compares by key and value, so the order in which the entries were set does not
    // matter here.
    QCOMPARE(fileObject(path),
             (QJsonObject{{QStringLiteral("velmora.CacheManagerKey.username"), "second"},
                          {QStringLiteral("velmora.CacheManagerKey.remember_me"), true}}));
    store.remove(QStringLiteral("CacheManagerKey.username"));
    QCOMPARE(fileObject(path),
             (QJsonObject{{QStringLiteral("velmora.CacheManagerKey.remember_me"), true}}));
    QVERIFY(!store.getString(QStringLiteral("CacheManagerKey.username")));
    // Removing what is not there is no failure.
    store.remove(QStringLiteral("CacheManagerKey.token"));
    // One entry left means that the needless removal did not disturb the boolean.
    QCOMPARE(fileObject(path).size(), 1);
}

// Neither of the two folder levels exists at first. Reading must simply find nothing, and the
// first write has to create both levels before it can place the file.
void TestPreferenceStore::missingFoldersAreCreated() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Snapvane/snapvane/preferences.json"));
    PreferenceStore store(path);
    QVERIFY(!store.getBool(QStringLiteral("CacheManagerKey.remember_me")));
    // A stored false is an entry of its own, distinct from the absent value read just before.
    store.setBool(QStringLiteral("CacheManagerKey.remember_me"), false);
    QCOMPARE(readFile(path), QByteArray(R"({"velmora.CacheManagerKey.remember_me":false})"));
}

void TestPreferenceStore::fileIsReadOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    // The test never asks the store for "other"; it is there to show that a rewrite also carries
    // entries nobody touched.
    QVERIFY(writeFile(path, R"({"velmora.locale":"tr","velmora.other":"kept"})"));
    PreferenceStore store(path);
    // This read comes before the outside edit, so the file has been loaded by then whether loading
    // happens at construction or at first use.
    QCOMPARE(store.getString(QStringLiteral("locale")), std::optional<QString>("tr"));
    // Later edits by someone else are neither seen nor kept: memory is what counts.
    QVERIFY(writeFile(path, R"({"velmora.locale":"en"})"));
    QCOMPARE(store.getString(QStringLiteral("locale")), std::optional<QString>("tr"));
    // The change forces a rewrite from memory: "locale" goes back from "en" to "tr", and "other",
    // which the outside edit had dropped, returns.
    store.setBool(QStringLiteral("CacheManagerKey.remember_me"), true);
    QCOMPARE(fileObject(path),
             (QJsonObject{{QStringLiteral("velmora.locale"), "tr"},
                          {QStringLiteral("velmora.other"), "kept"},
                          {QStringLiteral("velmora.CacheManagerKey.remember_me"), true}}));
}

// keptBeside is true where the file holds something that could be lost. A missing, empty or
// whitespace-only file leaves nothing worth keeping, so no copy is expected.
void TestPreferenceStore::emptyStore_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keptBeside");

    QTest::newRow("missing file") << false << QByteArray() << false;
    QTest::newRow("empty file") << true << QByteArray() << false;
    QTest::newRow("blank file") << true << QByteArray(" \n\t") << false;
    QTest::newRow("not JSON") << true << QByteArray("velmora.locale=tr") << true;
    // The closing brace is missing. The locale entry is still readable by eye, yet the test
    // expects it to be absent: nothing is salvaged from a damaged file.
    QTest::newRow("cut short") << true << QByteArray(R"({"velmora.locale":"tr")") << true;
    // This is valid JSON, but a top level other than an object counts as damaged too.
    QTest::newRow("list") << true << QByteArray(R"(["velmora.locale","tr"])") << true;
    QTest::newRow("text") << true << QByteArray(R"("velmora.locale")") << true;
    // The explicit length of 4 is needed because the first byte is zero; without it the array
    // would end there and be empty.
    QTest::newRow("binary") << true << QByteArray("\x00\xff\xfe{", 4) << true;
}

void TestPreferenceStore::emptyStore() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(bool, keptBeside);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    if (exists)
        QVERIFY(writeFile(path, content));

    PreferenceStore store(path);
    QVERIFY(!store.getString(QStringLiteral("locale")));
    QVERIFY(!store.getBool(QStringLiteral("CacheManagerKey.remember_me")));
    QVERIFY(!store.getString(QStringLiteral("CacheManagerKey.username")));
    store.setString(QStringLiteral("CacheManagerKey.username"), QStringLiteral("new"));
    // The byte comparison shows that the new file starts from nothing and holds only the entry
    // just set.
    QCOMPARE(readFile(path), QByteArray(R"({"velmora.CacheManagerKey.username":"new"})"));

    // A damaged file is kept beside the new one, byte for byte, instead of being overwritten.
    const QStringList beside =
        QDir(dir.path())
            .entryList(QStringList{QStringLiteral("preferences.json.damaged-*")}, QDir::Files);
    // Exactly one copy may exist, although the store was read three times and written once.
    QCOMPARE(beside.size(), keptBeside ? 1 : 0);
    if (keptBeside)
        QCOMPARE(readFile(dir.filePath(beside.first())), content);
}

// Kinds are never converted into each other: the text "true" and the number 1 are both errors when
// a boolean is asked for. Only null passes without an exception.
void TestPreferenceStore::wrongKind_data() {
    QTest::addColumn<QByteArray>("entry"); // the JSON value stored under the key
    QTest::addColumn<bool>("askBool");
    QTest::addColumn<bool>("fails");

    QTest::newRow("text under a boolean") << QByteArray(R"("true")") << true << true;
    QTest::newRow("number under a boolean") << QByteArray("1") << true << true;
    QTest::newRow("list under a boolean") << QByteArray("[true]") << true << true;
    QTest::newRow("boolean under a text") << QByteArray("false") << false << true;
    QTest::newRow("number under a text") << QByteArray("42") << false << true;
    QTest::newRow("object under a text") << QByteArray(R"({"a":"b"})") << false << true;
    QTest::newRow("null reads as absent") << QByteArray("null") << false << false;
}

void TestPreferenceStore::wrongKind() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, askBool);
    QFETCH(bool, fails);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    // The entry is pasted in as raw JSON, so 42 gives {"velmora.key":42}.
    QVERIFY(writeFile(path, R"({"velmora.key":)" + entry + "}"));
    PreferenceStore store(path);
    const QString key = QStringLiteral("key");
    if (fails) {
        if (askBool)
            QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, store.getBool(key));
        else
            QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, store.getString(key));
        // The entry stays as it is: a failed read changes nothing.
        QCOMPARE(readFile(path), R"({"velmora.key":)" + entry + "}");
    } else {
        // For null, the getter must return an empty optional and not throw; an exception here
        // would fail the test.
        QVERIFY(!(askBool ? store.getBool(key).has_value() : store.getString(key).has_value()));
    }
}

// Each row names a way to make saving impossible; the test turns that name into a prepared path.
void TestPreferenceStore::unwritableFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder is a file") << "folder-is-file";
    QTest::newRow("file is a folder") << "file-is-folder";
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("no data folder") << "no-path";
}

void TestPreferenceStore::unwritableFolder() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path;
    if (kind == QLatin1String("folder-is-file")) {
        // A regular file takes the name of the path's upper folder, so no folder can be created
        // beneath it.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Snapvane")), "not a folder"));
        path = dir.filePath(QStringLiteral("Snapvane/snapvane/preferences.json"));
    } else if (kind == QLatin1String("file-is-folder")) {
        path = dir.filePath(QStringLiteral("preferences.json"));
        // Here mkpath creates a folder under the preference file's own name, so the target cannot
        // be opened or replaced as a file.
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("read-only")) {
        // Root may write despite the permission bits, so the save would succeed and the row would
        // prove nothing.
        if (geteuid() == 0)
            QSKIP("permissions do not bind the super-user");
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        // Without the owner's write bit the folder can be listed and entered, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        path = folder + QStringLiteral("/preferences.json");
    }

    // Capturing starts before the store is built, so warnings from its construction count as well.
    // For "no-path" the path is still empty at this point.
    LogCapture log;
    {
        PreferenceStore store(path);
        // Both setters must return normally although nothing can be saved; the failure shows up
        // only in the log.
        store.setString(QStringLiteral("CacheManagerKey.username"), QStringLiteral("kept"));
        store.setBool(QStringLiteral("CacheManagerKey.remember_me"), true);
        // The change holds in memory for the rest of the run.
        QCOMPARE(store.getString(QStringLiteral("CacheManagerKey.username")),
                 std::optional<QString>("kept"));
        QCOMPARE(store.getBool(QStringLiteral("CacheManagerKey.remember_me")),
                 std::optional<bool>(true));
    }
    const QStringList warnings = log.texts("snapvane.settings", QtWarningMsg);
    QVERIFY(!warnings.isEmpty());
    // Each warning has to carry the prefix and stay on one line.
    for (const QString& warning : warnings)
        QVERIFY2(warning.startsWith(QLatin1String("preferences: ")) && !warning.contains('\n'),
                 qPrintable(warning));

    // ...and is lost at the next start.
    if (!path.isEmpty()) {
        PreferenceStore restarted(path);
        QVERIFY(!restarted.getString(QStringLiteral("CacheManagerKey.username")));
    }
    // Restoring the write bit lets the removal of the temporary folder delete whatever lies
    // inside.
    if (kind == QLatin1String("read-only"))
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The generated main creates a QCoreApplication without a GUI. The moc file is included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
