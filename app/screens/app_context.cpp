/*
 * Keeps one context per QML engine, stored as the engine's direct child. Both prepare and create
 * look for that child first, so whichever runs first makes the object and the other returns the
 * same one.
 */
#include "app/screens/app_context.h"

#include <QQmlEngine>

namespace snapvane::screens {

AppContext::AppContext(i18n::Localization* texts, QQmlEngine* engine)
    : QObject(engine), texts_(texts) {
    // The engine keeps it as a child; QML must never collect it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

AppContext& AppContext::prepare(QQmlEngine& engine, i18n::Localization& texts) {
    auto* context = engine.findChild<AppContext*>(QString(), Qt::FindDirectChildrenOnly);
    // The texts count only when the context is made here; an existing one keeps those it has.
    if (!context)
        context = new AppContext(&texts, &engine);
    return *context;
}

AppContext* AppContext::create(QQmlEngine* engine, QJSEngine*) {
    auto* context = engine->findChild<AppContext*>(QString(), Qt::FindDirectChildrenOnly);
    return context ? context : new AppContext(i18n::Localization::current(), engine);
}

void AppContext::setAssetsPath(const QString& path) {
    if (path == assetsPath_)
        return;
    assetsPath_ = path;
    emit assetsPathChanged();
}

} // namespace snapvane::screens
