#pragma once

#include "snapvane/engine.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace snapvane::engine {

// Picks what Qt Quick renders with, once, before the first window is made. Where its OpenGL
// would be a software rasteriser (no graphics processor: virtual machines, remote sessions,
// Xvfb), Qt Quick's own software renderer is used instead: it repaints only what changed, where
// the rasteriser redraws the whole window for every thumbnail that arrives and takes a core from
// their decoding. A backend named by QT_QUICK_BACKEND or QSG_RHI_BACKEND is left as given.
SNAPVANE_ENGINE_EXPORT void chooseSceneGraphBackend();

// The GL_RENDERER of an OpenGL context made for the purpose; nothing when none can be made.
SNAPVANE_ENGINE_EXPORT std::optional<QByteArray> openGlRenderer();

// Whether an OpenGL renderer string (GL_RENDERER) names a rasteriser that runs on the CPU.
SNAPVANE_ENGINE_EXPORT bool isSoftwareRasterizer(QByteArrayView glRenderer);

} // namespace snapvane::engine
