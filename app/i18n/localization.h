#pragma once

#include "app/i18n/language_choice.h"
#include "app/i18n/text_lookup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace snapvane::settings {
class PreferenceStore;
}

namespace snapvane::i18n {

// The current language and its texts, chosen once at start and offered to every screen
// (QML reaches it as App.i18n).
class Localization : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString language READ language CONSTANT)

  public:
    // Reads the stored "locale" and the system language, chooses the language and loads its texts.
    static QCoro::Task<std::unique_ptr<Localization>>
    initialize(settings::PreferenceStore& preferences, QString systemLanguageCode);

    Localization(Language language, nlohmann::json texts);

    QString language() const;
    const Language& currentLanguage() const { return language_; }
    // The language whose texts are shown: the current one, or "en" when the table lacks it.
    QString textsLanguage() const { return textsLanguage_; }

    Q_INVOKABLE QString translate(const QString& key);

    // The instance made at start, for C++ code that builds texts outside QML.
    static Localization* current();
    static void setCurrent(Localization* localization);

  private:
    Language language_;
    QString textsLanguage_;
    TextLookup lookup_;
};

// Texts of a language for code that runs without a screen (the command line): the stored
// language, else the system's, else English.
QString translateForCurrentUser(const QString& key);

} // namespace snapvane::i18n
