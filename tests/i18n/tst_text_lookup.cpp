// Dotted keys resolved in the built-in English and Turkish texts.
#include "app/i18n/text_lookup.h"
#include "app/i18n/translation_table.h"

#include <QTest>

#include <set>
#include <string>

using snapvane::i18n::loadLanguageTexts;
using snapvane::i18n::TextLookup;
using snapvane::i18n::translationTable;

namespace {

// Each call builds a new TextLookup, so nothing remembered from an earlier key can be in it. A
// language without texts ends the run in qFatal, which does not return, so the dereference below
// is reached only with texts in hand.
TextLookup lookupFor(const QString& language) {
    const auto texts = loadLanguageTexts(language.toStdString());
    if (!texts)
        qFatal("the table holds no texts for %s", qPrintable(language));
    return TextLookup(*texts);
}

// Flattens the two levels of the texts: section "login" with entry "username" gives
// "login.username". The set sorts the keys and drops duplicates, so results for two languages can
// be compared whatever order their entries are stored in.
std::set<std::string> fullKeys(const nlohmann::json& texts) {
    std::set<std::string> keys;
    for (const auto& [section, entries] : texts.items())
        for (const auto& [key, text] : entries.items())
            keys.insert(section + "." + key);
    return keys;
}

} // namespace

class TestTextLookup : public QObject {
    Q_OBJECT
  private slots:
    void resolve_data();
    void resolve();
    // Qt Test finds a slot's rows by the slot's name plus "_data", so sharing the rows of resolve
    // takes this forwarding slot.
    void rememberedResultsMatchFreshLookups_data() { resolve_data(); }
    void rememberedResultsMatchFreshLookups();
    void languagesHoldTheSameKeys();
    void tableHoldsOnlyTheTwoLanguages_data();
    void tableHoldsOnlyTheTwoLanguages();
};

void TestTextLookup::resolve_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    struct Row {
        const char* key;
        const char* english;
        const char* turkish;
    };
    const Row rows[] = {
        {"login.username", "Username", "E-mail"},
        {"login.password", "Password", "Şifre"},
        {"login.rememberMe", "Remember Me", "Beni Hatırla"},
        {"uploadView.logout", "Logout", "Çıkış yap."},
        {"uploadView.cancel", "Cancel", "İptal"},
        {"uploadView.emptyStateText", "Select a directory of photos to continue",
         "Devam etmek için fotoğrafların bulunduğu klasörü seçin"},
        {"selectEvent.photos", "photos", "fotoğraf"},
        {"uploadView.photos", "photos", "fotoğraf"},
        {"selectEvent.selectEvent", "Select event", "Etkinlik seçin"},
        {"uploadView.waitingForLink",
         "No connection to the service since %1. %2 waits; next try: %3.",
         "Servise %1 saatinden beri bağlanılamıyor. %2 bekliyor; sonraki deneme: %3."},
        {"uploadView.keepAwakeReason", "Uploading photos to %1",
         "%1 etkinliğine fotoğraflar yükleniyor"},
        // The walk keeps a text once it has reached one.
        {"login.username.extra", "Username", "E-mail"},
        {"login.username.extra.more", "Username", "E-mail"},
        // Missing keys come back unchanged; no other language is consulted.
        {"login.nosuchkey", "login.nosuchkey", "login.nosuchkey"},
        {"nosuchsection.key", "nosuchsection.key", "nosuchsection.key"},
        {"nosuchsection", "nosuchsection", "nosuchsection"},
        // A whole section is no text.
        {"login", "login", "login"},
        {"login.", "login.", "login."},
        {".username", ".username", ".username"},
        {"login..username", "login..username", "login..username"},
        {"", "", ""},
        {"Login.username", "Login.username", "Login.username"},
    };
    // Each entry becomes two rows. The language in front of the key keeps their names apart in the
    // test output, and fromUtf8 keeps the Turkish letters intact.
    for (const Row& row : rows) {
        QTest::addRow("en %s", row.key)
            << "en" << QString::fromUtf8(row.key) << QString::fromUtf8(row.english);
        QTest::addRow("tr %s", row.key)
            << "tr" << QString::fromUtf8(row.key) << QString::fromUtf8(row.turkish);
    }
}

void TestTextLookup::resolve() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TextLookup lookup = lookupFor(language);
    QCOMPARE(QString::fromStdString(lookup.translate(key.toStdString())), expected);
}

void TestTextLookup::rememberedResultsMatchFreshLookups() {
    // One lookup serves every key of the table twice, in both orders; a remembered result that
    // leaks into another key shows up as a difference from a fresh lookup.
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TextLookup shared = lookupFor(language);
    QStringList keys;
    // The returned set lives as long as the loop and owns its strings, so the texts it was read
    // from may be gone by then.
    for (const std::string& k : fullKeys(*loadLanguageTexts(language.toStdString())))
        keys << QString::fromStdString(k);
    // The row's own key may be a missing one, and the second key runs one step past it. For
    // "login.username" that is "login.username.extra", which also yields "Username" in English but
    // must be remembered separately.
    keys << key << key + QStringLiteral(".extra");
    // The first round asks in sorted order with the two extra keys last. The second asks in
    // reverse, when every key has been asked before, so each answer then follows different
    // neighbours.
    for (int round = 0; round < 2; ++round) {
        for (const QString& k : keys) {
            TextLookup fresh = lookupFor(language);
            QCOMPARE(QString::fromStdString(shared.translate(k.toStdString())),
                     QString::fromStdString(fresh.translate(k.toStdString())));
        }
        std::reverse(keys.begin(), keys.end());
    }
    // The loop proves only that both lookups agree, which they would also do if both were wrong.
    // This ties the shared one to the expected text.
    QCOMPARE(QString::fromStdString(shared.translate(key.toStdString())), expected);
}

void TestTextLookup::languagesHoldTheSameKeys() {
    const auto english = loadLanguageTexts("en");
    const auto turkish = loadLanguageTexts("tr");
    QVERIFY(english && turkish);
    // The parentheses around the set keep the commas in its braces from splitting the macro's
    // arguments. Only the English sections are listed here; a Turkish section with other entries
    // shows up in the key comparison below.
    QCOMPARE((std::set<std::string>{"selectEvent", "uploadView", "login"}), [&] {
        std::set<std::string> sections;
        for (const auto& [section, entries] : english->items())
            sections.insert(section);
        return sections;
    }());
    const std::set<std::string> englishKeys = fullKeys(*english);
    const std::set<std::string> turkishKeys = fullKeys(*turkish);
    // One loop per direction is needed: the first finds keys Turkish lacks, the second finds keys
    // English lacks. Each failure names the key.
    for (const std::string& key : englishKeys)
        QVERIFY2(turkishKeys.count(key), ("missing in tr: " + key).c_str());
    for (const std::string& key : turkishKeys)
        QVERIFY2(englishKeys.count(key), ("missing in en: " + key).c_str());
    // Every entry is a non-empty text, so every key resolves to something other than itself.
    for (const auto* texts : {&*english, &*turkish}) {
        // The English keys serve both languages because the loops above have shown the two sets to
        // be equal.
        TextLookup lookup(*texts);
        for (const std::string& key : englishKeys) {
            const std::string text = lookup.translate(key);
            QVERIFY2(!text.empty() && text != key, key.c_str());
        }
    }
}

// Tags must match exactly: "tr_TR" is not shortened to "tr", and "EN" is not lowered to "en".
void TestTextLookup::tableHoldsOnlyTheTwoLanguages_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("held");
    QTest::newRow("en") << "en" << true;
    QTest::newRow("tr") << "tr" << true;
    QTest::newRow("tr with region") << "tr_TR" << false;
    QTest::newRow("en with region") << "en_US" << false;
    QTest::newRow("german") << "de" << false;
    QTest::newRow("upper case") << "EN" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTextLookup::tableHoldsOnlyTheTwoLanguages() {
    QFETCH(QString, tag);
    QFETCH(bool, held);
    QCOMPARE(loadLanguageTexts(tag.toStdString()).has_value(), held);
    // The rows can rule out only the tags they name; the size rules out a third language under
    // some other tag.
    QCOMPARE(translationTable().size(), std::size_t(2));
}

// No application object is created, as these tests need no event loop. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestTextLookup)
#include "tst_text_lookup.moc"
