#pragma once

#include "app/i18n/localization.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

class QQmlEngine;
class QJSEngine;

namespace snapvane::screens {

// What every view reads from the running app: its texts and the folder of its bundled assets.
// QML reaches it as the singleton App; the shell fills it in before the first page loads.
class AppContext : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(snapvane::i18n::Localization* i18n READ i18n CONSTANT)
    Q_PROPERTY(QString assetsPath READ assetsPath NOTIFY assetsPathChanged)

  public:
    // The context of `engine`, made on first use with the given texts.
    static AppContext& prepare(QQmlEngine& engine, i18n::Localization& texts);
    // The engine's call for the singleton: the prepared context, or one over the current texts.
    static AppContext* create(QQmlEngine* engine, QJSEngine* js);

    i18n::Localization* i18n() const { return texts_; }
    QString assetsPath() const { return assetsPath_; }
    void setAssetsPath(const QString& path);

  signals:
    void assetsPathChanged();

  private:
    AppContext(i18n::Localization* texts, QQmlEngine* engine);

    i18n::Localization* texts_;
    QString assetsPath_;
};

} // namespace snapvane::screens
