#pragma once

#include "snapvane/engine.h"

#include <QString>
#include <QStringList>

class QQmlEngine;
class QQuickWindow;
class QEvent;
class QWindow;

namespace snapvane::engine {

// What the application module sees of the engine that loaded it: the QML engine and view it
// draws into, the messenger for the plug-in channels, and the project's assets and arguments.
class SNAPVANE_ENGINE_EXPORT EngineBinding {
  public:
    // Fails (throws std::logic_error) when no engine runs the module in this process.
    static EngineBinding& ensureInitialized();
    static bool isAvailable();

    virtual ~EngineBinding() = default;
    virtual QQmlEngine* qmlEngine() const = 0;
    virtual QQuickWindow* view() const = 0;
    virtual SnapvaneMessengerRef messenger() const = 0;
    virtual QString assetsPath() const = 0;
    virtual QStringList entryArguments() const = 0;

  protected:
    static void setCurrent(EngineBinding* binding);
};

// A plug-in may claim events of the top-level window before the host processes them.
using TopLevelEventDelegate = bool (*)(QWindow* window, QEvent* event, void* user_data);
SNAPVANE_ENGINE_EXPORT void addTopLevelEventDelegate(SnapvanePluginRegistrarRef registrar,
                                                     TopLevelEventDelegate delegate,
                                                     void* user_data);

} // namespace snapvane::engine
