#include "app/shell/app_root.h"

#include "app/screens/app_context.h"
#include "app/screens/screen_types.h"
#include "app/shell/shell_logging.h"

#include "snapvane/engine_binding.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTranslator>

namespace snapvane::shell {

namespace {

// The toolkit's own control texts (context menus, dialogs) follow the chosen language.
void installToolkitTranslations(const QString& language) {
    for (const char* catalogue : {"qtbase", "qtdeclarative"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(language), QLatin1String(catalogue), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

void AppRoot::prepareQmlEngine(QQmlEngine& engine, i18n::Localization& localization) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    screens::registerScreenTypes();
    // Where the app's QML modules ("Snapvane", "Snapvane.Shell") live in the resources.
    engine.addImportPath(QStringLiteral("qrc:/snapvane"));
    screens::addImageProviders(engine);
    screens::AppContext::prepare(engine, localization);
}

void AppRoot::show(engine::EngineBinding& binding,
                   std::unique_ptr<i18n::Localization> localization) {
    // The localization layer lives as long as the window.
    i18n::Localization* texts = localization.release();
    texts->setParent(QCoreApplication::instance());
    i18n::Localization::setCurrent(texts);
    // The toolkit's own texts follow the texts actually shown (English for a language we lack).
    QLocale::setDefault(QLocale(texts->textsLanguage()));
    installToolkitTranslations(texts->textsLanguage());

    QQmlEngine* engine = binding.qmlEngine();
    prepareQmlEngine(*engine, *texts);
    screens::AppContext::prepare(*engine, *texts).setAssetsPath(binding.assetsPath());
    auto* view = qobject_cast<QQuickView*>(binding.view());
    if (!view)
        return;
    view->setSource(QUrl(QStringLiteral("qrc:/snapvane/Snapvane/Shell/AppRoot.qml")));
    for (const QQmlError& error : view->errors())
        qCCritical(lcShell, "%s", qUtf8Printable(error.toString()));
}

} // namespace snapvane::shell
