// The language chosen at start from the stored "locale" preference and the system language.
#include "app/i18n/language_choice.h"

#include <QTest>

using snapvane::i18n::chooseLanguage;
using snapvane::i18n::Language;
using snapvane::i18n::parseStoredLanguage;

// Each test runs once per row of the _data slot that shares its name. QFETCH finds a column by
// name and type, so both sides must change together.
class TestLanguageChoice : public QObject {
    Q_OBJECT
  private slots:
    void parseStored_data();
    void parseStored();
    void choose_data();
    void choose();
};

// The rows pin down the split at underscores: one part is the code, two are code and region, three
// are code, script and region. The tag joins code and region with an underscore.
void TestLanguageChoice::parseStored_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("tag");

    QTest::newRow("code alone") << "en"
                                << "en"
                                << ""
                                << ""
                                << "en";
    QTest::newRow("code and region") << "tr_TR"
                                     << "tr"
                                     << ""
                                     << "TR"
                                     << "tr_TR";
    // The script gets its own field but is left out of the tag, so the stored text does not come
    // back whole.
    QTest::newRow("code, script and region") << "sr_Latn_RS"
                                             << "sr"
                                             << "Latn"
                                             << "RS"
                                             << "sr_RS";
    // With more than three parts everything after the first is dropped, not just the surplus.
    QTest::newRow("four parts keep the code") << "a_b_c_d"
                                              << "a"
                                              << ""
                                              << ""
                                              << "a";
    // Without a split the whole text becomes the code, and the tag repeats it.
    QTest::newRow("hyphen is no separator") << "tr-TR"
                                            << "tr-TR"
                                            << ""
                                            << ""
                                            << "tr-TR";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << "";
    // The region alone decides on the separator: an empty code still gives _TR, while the empty
    // region of the next row gives tr without one.
    QTest::newRow("region without code") << "_TR"
                                         << ""
                                         << ""
                                         << "TR"
                                         << "_TR";
    QTest::newRow("trailing separator") << "tr_"
                                        << "tr"
                                        << ""
                                        << ""
                                        << "tr";
}

void TestLanguageChoice::parseStored() {
    QFETCH(QString, stored);
    QFETCH(QString, code);
    QFETCH(QString, script);
    QFETCH(QString, region);
    QFETCH(QString, tag);
    const Language language = parseStoredLanguage(stored.toStdString());
    // The fields are checked one by one because the tag does not show the script.
    QCOMPARE(QString::fromStdString(language.code), code);
    QCOMPARE(QString::fromStdString(language.script), script);
    QCOMPARE(QString::fromStdString(language.region), region);
    QCOMPARE(QString::fromStdString(language.tag()), tag);
}

// hasStored tells a missing preference from an empty one, which the stored column cannot do alone,
// since both are empty text there. Where it is false, the system language decides.
void TestLanguageChoice::choose_data() {
    QTest::addColumn<bool>("hasStored");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("tag");

    QTest::newRow("stored en on a Turkish system") << true << "en"
                                                   << "tr"
                                                   << "en";
    QTest::newRow("stored tr on a German system") << true << "tr"
                                                  << "de"
                                                  << "tr";
    QTest::newRow("Turkish system") << false << ""
                                    << "tr"
                                    << "tr";
    QTest::newRow("English system") << false << ""
                                    << "en"
                                    << "en";
    // The system's tr and en are taken as they are in the rows above; de is not and ends at en.
    QTest::newRow("German system falls back") << false << ""
                                              << "de"
                                              << "en";
    // An empty system language ends at en just like an unsupported one.
    QTest::newRow("unknown system language") << false << ""
                                             << ""
                                             << "en";
    // A stored language is taken unchanged, even one the table lacks.
    QTest::newRow("stored de kept") << true << "de"
                                    << "tr"
                                    << "de";
    // The region survives: the choice is neither shortened to tr nor replaced by the system's en.
    QTest::newRow("stored tr_TR kept") << true << "tr_TR"
                                       << "en"
                                       << "tr_TR";
    QTest::newRow("stored three parts") << true << "sr_Latn_RS"
                                        << "tr"
                                        << "sr_RS";
    // The preference is present though empty, so neither the system's tr nor the fallback en steps
    // in, and the tag stays empty.
    QTest::newRow("stored empty text is a stored language") << true << ""
                                                            << "tr"
                                                            << "";
}

void TestLanguageChoice::choose() {
    QFETCH(bool, hasStored);
    QFETCH(QString, stored);
    QFETCH(QString, system);
    QFETCH(QString, tag);
    // nullopt stands for no preference, and the stored column is then ignored.
    const std::optional<std::string> storedLocale =
        hasStored ? std::optional<std::string>(stored.toStdString()) : std::nullopt;
    const Language chosen = chooseLanguage(storedLocale, system.toStdString());
    QCOMPARE(QString::fromStdString(chosen.tag()), tag);
    // Tags leave out the script, so equal tags do not prove equal languages. This ties a stored
    // choice to the result of parseStoredLanguage, which parseStored checks field by field.
    if (hasStored)
        QCOMPARE(chosen, parseStoredLanguage(stored.toStdString()));
}

// No application object is created, so the tests here must not depend on one or on its event loop.
QTEST_APPLESS_MAIN(TestLanguageChoice)
#include "tst_language_choice.moc"
