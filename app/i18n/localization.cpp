/*
 * Joins the language choice to the text table: the stored locale and the system code go through
 * chooseLanguage, and the resulting tag picks the texts that a TextLookup answers from. initialize
 * does this once and keeps the result in an object, while translateForCurrentUser repeats the
 * whole path on each call. The current instance is a plain pointer, null until setCurrent is
 * called.
 */
#include "app/i18n/localization.h"

#include "app/i18n/i18n_logging.h"
#include "app/i18n/translation_table.h"
#include "app/settings/preference_store.h"

#include <QLocale>

namespace snapvane::i18n {

namespace {

// Not owned: it has to be reset before the object it points to is destroyed.
Localization* currentLocalization = nullptr;

std::optional<std::string> readStoredLocale(settings::PreferenceStore& preferences) {
    try {
        if (const auto stored = preferences.getString(QStringLiteral("locale")))
            return stored->toStdString();
    } catch (const std::exception& error) {
        qCWarning(lcI18n, "localization: %s; using the system language", error.what());
    }
    return std::nullopt;
}

nlohmann::json textsFor(const Language& language) {
    // A stored language the table lacks ("de", "tr_TR") shows the English texts rather than keys.
    if (auto texts = loadLanguageTexts(language.tag()))
        return *texts;
    return *loadLanguageTexts("en");
}

} // namespace

QCoro::Task<std::unique_ptr<Localization>>
Localization::initialize(settings::PreferenceStore& preferences, QString systemLanguageCode) {
    const Language language =
        chooseLanguage(readStoredLocale(preferences), systemLanguageCode.toStdString());
    co_return std::make_unique<Localization>(language, textsFor(language));
}

// Members initialise in declaration order, so language_ is already set when its tag is looked up
// here. A stored "tr_TR" without a table entry gives "en", matching what textsFor chooses.
Localization::Localization(Language language, nlohmann::json texts)
    : language_(std::move(language)),
      textsLanguage_(loadLanguageTexts(language_.tag()) ? QString::fromStdString(language_.code)
                                                        : QStringLiteral("en")),
      lookup_(std::move(texts)) {}

QString Localization::language() const {
    return QString::fromStdString(language_.tag());
}

QString Localization::translate(const QString& key) {
    return QString::fromStdString(lookup_.translate(key.toStdString()));
}

Localization* Localization::current() {
    return currentLocalization;
}

void Localization::setCurrent(Localization* localization) {
    currentLocalization = localization;
}

QString translateForCurrentUser(const QString& key) {
    // QLocale names look like "tr_TR"; section 0 keeps "tr", the bare code that chooseLanguage
    // compares.
    const Language language =
        chooseLanguage(readStoredLocale(settings::PreferenceStore::instance()),
                       QLocale::system().name().section(QLatin1Char('_'), 0, 0).toStdString());
    TextLookup lookup(textsFor(language));
    return QString::fromStdString(lookup.translate(key.toStdString()));
}

} // namespace snapvane::i18n
