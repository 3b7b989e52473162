// The localization layer as start-up builds it: stored "locale" in a real preference file, the
// system language, and the texts the screens then get.
#include "app/i18n/localization.h"
#include "app/settings/preference_store.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using snapvane::i18n::Localization;
using snapvane::settings::PreferenceStore;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestLocalization : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void initialize_data();
    void initialize();
    void translateForCurrentUserReadsThePerUserFile();

  private:
    QTemporaryDir dataHome_;
};

void TestLocalization::initTestCase() {
    // The per-user store of translateForCurrentUser lives below XDG_DATA_HOME: keep it here.
    QVERIFY(dataHome_.isValid());
    qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
}

void TestLocalization::initialize_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("logout");

    const QString en = QStringLiteral("Username"), enLogout = QStringLiteral("Logout");
    const QString tr = QStringLiteral("E-mail"), trLogout = QStringLiteral("Çıkış yap.");

    QTest::newRow("no file, Turkish system") << QByteArray() << "tr"
                                             << "tr" << tr << trLogout;
    QTest::newRow("no file, German system") << QByteArray() << "de"
                                            << "en" << en << enLogout;
    QTest::newRow("no file, English system") << QByteArray() << "en"
                                             << "en" << en << enLogout;
    QTest::newRow("stored en, Turkish system") << QByteArray(R"({"velmora.locale":"en"})") << "tr"
                                               << "en" << en << enLogout;
    QTest::newRow("stored tr, German system") << QByteArray(R"({"velmora.locale":"tr"})") << "de"
                                              << "tr" << tr << trLogout;
    // Stored languages the table lacks keep their tag but show the English texts, not keys.
    QTest::newRow("stored tr_TR") << QByteArray(R"({"velmora.locale":"tr_TR"})") << "tr"
                                  << "tr_TR" << en << enLogout;
    QTest::newRow("stored de") << QByteArray(R"({"velmora.locale":"de"})") << "tr"
                               << "de" << en << enLogout;
    QTest::newRow("stored sr_Latn_RS") << QByteArray(R"({"velmora.locale":"sr_Latn_RS"})") << "tr"
                                       << "sr_RS" << en << enLogout;
    // Entries without the prefix are not the stored language.
    QTest::newRow("unprefixed locale ignored") << QByteArray(R"({"locale":"en"})") << "tr"
                                               << "tr" << tr << trLogout;
    // A store that cannot give the language leaves the choice to the system language.
    QTest::newRow("locale of the wrong kind") << QByteArray(R"({"velmora.locale":5})") << "tr"
                                              << "tr" << tr << trLogout;
    QTest::newRow("damaged file") << QByteArray(R"({"velmora.locale":"en")") << "tr"
                                  << "tr" << tr << trLogout;
}

void TestLocalization::initialize() {
    QFETCH(QByteArray, file);
    QFETCH(QString, system);
    QFETCH(QString, language);
    QFETCH(QString, username);
    QFETCH(QString, logout);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    if (!file.isEmpty())
        writeFile(path, file);
    PreferenceStore preferences(path);
    std::unique_ptr<Localization> localization =
        QCoro::waitFor(Localization::initialize(preferences, system));
    QVERIFY(localization);
    QCOMPARE(localization->language(), language);
    QCOMPARE(localization->translate(QStringLiteral("login.username")), username);
    QCOMPARE(localization->translate(QStringLiteral("uploadView.logout")), logout);
    QCOMPARE(localization->translate(QStringLiteral("login.nosuchkey")),
             QStringLiteral("login.nosuchkey"));
}

void TestLocalization::translateForCurrentUserReadsThePerUserFile() {
    // The command line's texts: the stored language of the per-user file, read through the
    // shared store. Written before the store's first use, since it reads the file once.
    const QString folder = PreferenceStore::defaultFolder();
    QVERIFY(folder.startsWith(dataHome_.path()));
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/preferences.json"), R"({"velmora.locale":"tr"})");
    QCOMPARE(snapvane::i18n::translateForCurrentUser(QStringLiteral("login.login")),
             QStringLiteral("Giriş Yap"));
    QCOMPARE(snapvane::i18n::translateForCurrentUser(QStringLiteral("nosuchsection.key")),
             QStringLiteral("nosuchsection.key"));
}

QTEST_GUILESS_MAIN(TestLocalization)
#include "tst_localization.moc"
