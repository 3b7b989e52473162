/*
 * Switches Qt Quick to its software renderer when OpenGL is missing or is itself drawn by the CPU.
 * chooseSceneGraphBackend asks a throwaway context for its renderer name and matches it against
 * known CPU rasterizers. It has to run after the application object exists and before the first Qt
 * Quick window is shown, because the graphics API cannot change later.
 */
#include "snapvane/scene_graph_backend.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace snapvane::engine {

bool isSoftwareRasterizer(QByteArrayView glRenderer) {
    // Mesa's CPU drivers, and Windows' own OpenGL 1.1 fallback.
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "GDI Generic"})
        if (glRenderer.contains(QByteArrayView(name)))
            return true;
    return false;
}

std::optional<QByteArray> openGlRenderer() {
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    // Copied while the context is current, as the driver owns the string.
    const QByteArray renderer(
        reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    context.doneCurrent();
    return renderer;
}

void chooseSceneGraphBackend() {
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    // A backend named in the environment, or an API other than OpenGL, is left alone without
    // creating a probe context.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND") ||
        QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    const std::optional<QByteArray> renderer = openGlRenderer();
    // Without OpenGL at all, Qt Quick could not draw a thing with it.
    if (!renderer || isSoftwareRasterizer(*renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace snapvane::engine
