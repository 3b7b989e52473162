// Where the folder dialogs open: the folder chosen last for the same purpose, remembered in the
// preference file across restarts, else the Pictures folder, else home; never the working folder.
#include "app/settings/folder_memory.h"
#include "app/settings/preference_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using snapvane::settings::FolderMemory;
using snapvane::settings::PreferenceStore;
using Purpose = FolderMemory::Purpose;

class TestFolderMemory : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void startFolder_data();
    void startFolder();
    void rememberedAcrossRestartPerPurpose();

  private:
    // Holds a new home for each case and row. Replacing it deletes the one before, with its
    // folders and preference file.
    std::unique_ptr<QTemporaryDir> home_;
};

void TestFolderMemory::init() {
    // A home of the test's own, so that the Pictures folder can come and go.
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // Qt takes the home folder from this variable on Unix, so QDir::homePath() and the default
    // Pictures location both move into the temporary folder.
    qputenv("HOME", home_->path().toUtf8());
    qunsetenv("XDG_PICTURES_DIR");
    // Qt looks here for user-dirs.dirs, which can name another Pictures folder. The new home has
    // no such file, so the default $HOME/Pictures applies.
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral(".config")).toUtf8());
    // Keeps the working folder apart from every folder a row expects, so that the last check of
    // startFolder() can tell them apart.
    QDir::setCurrent(QDir::tempPath());
}

void TestFolderMemory::startFolder_data() {
    // stored: "folder", "gone", "bool", "empty" or "" (nothing)
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("picturesExists");
    QTest::addColumn<QString>("expected"); // "folder", "pictures" or "home"
    QTest::newRow("nothing stored, Pictures there") << "" << true << "pictures";
    QTest::newRow("nothing stored, no Pictures") << "" << false << "home";
    QTest::newRow("last folder") << "folder" << true << "folder";
    QTest::newRow("last folder, no Pictures") << "folder" << false << "folder";
    // Traced: the stored path is never created, so the remembered folder is passed over and the
    // existing Pictures folder is the answer.
    QTest::newRow("last folder gone") << "gone" << true << "pictures";
    QTest::newRow("a boolean under the key") << "bool" << true << "pictures";
    QTest::newRow("an empty text under the key") << "empty" << false << "home";
}

void TestFolderMemory::startFolder() {
    QFETCH(QString, stored);
    QFETCH(bool, picturesExists);
    QFETCH(QString, expected);

    const QString pictures = home_->filePath(QStringLiteral("Pictures"));
    if (picturesExists)
        QVERIFY(QDir().mkpath(pictures));
    // Checks that init() took effect before anything depends on it. The location is reported
    // whether or not the folder exists.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    const QString chosen = home_->filePath(QStringLiteral("Photos of the day"));
    QVERIFY(QDir().mkpath(chosen));

    PreferenceStore store(home_->filePath(QStringLiteral("prefs/preferences.json")));
    const QString key = FolderMemory::preferenceKey(Purpose::photos);
    // An empty column matches no branch and leaves the store without an entry. That differs from
    // "empty", which stores an empty text under the key.
    if (stored == QLatin1String("folder"))
        store.setString(key, chosen);
    else if (stored == QLatin1String("gone"))
        store.setString(key, home_->filePath(QStringLiteral("unplugged card")));
    else if (stored == QLatin1String("bool"))
        store.setBool(key, true);
    else if (stored == QLatin1String("empty"))
        store.setString(key, QString());

    FolderMemory memory(store);
    const QString start = memory.startFolder(Purpose::photos);
    // Turns the expected column into a real path, which is known only now because the home folder
    // changes with each row.
    const QString want = expected == QLatin1String("folder")     ? chosen
                         : expected == QLatin1String("pictures") ? pictures
                                                                 : QDir::homePath();
    QCOMPARE(start, want);
    QVERIFY(start != QDir::currentPath());
}

void TestFolderMemory::rememberedAcrossRestartPerPurpose() {
    const QString file = home_->filePath(QStringLiteral("prefs/preferences.json"));
    const QString photos = home_->filePath(QStringLiteral("photos"));
    const QString qr = home_->filePath(QStringLiteral("qr"));
    // Both folders must exist, since a remembered folder that is gone is not offered.
    QVERIFY(QDir().mkpath(photos));
    QVERIFY(QDir().mkpath(qr));
    {
        PreferenceStore store(file);
        FolderMemory memory(store);
        // Two different folders under two purposes, so a key shared between them would make one of
        // the later reads return the wrong folder.
        memory.remember(Purpose::photos, photos);
        memory.remember(Purpose::qrCode, qr);
    }
    // A new store reads the file again, as the next start of the program does.
    PreferenceStore store(file);
    FolderMemory memory(store);
    QCOMPARE(memory.startFolder(Purpose::photos), photos);
    QCOMPARE(memory.startFolder(Purpose::qrCode), qr);

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonObject entries = QJsonDocument::fromJson(written.readAll()).object();
    // The key names are spelled out here and not taken from preferenceKey(), so renaming a key,
    // which would lose the folders users already have stored, fails this case.
    QCOMPARE(entries.value(QStringLiteral("velmora.lastPhotoFolder")).toString(), photos);
    QCOMPARE(entries.value(QStringLiteral("velmora.lastQrFolder")).toString(), qr);
}

// The path lookups need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFolderMemory)
#include "tst_folder_memory.moc"
