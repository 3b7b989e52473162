// The C interface of the Qt engine.

#include "engine_state.h"

#include "snapvane/scene_graph_backend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#ifdef _WIN32
#include <QApplication>
#include <shellscalingapi.h>
#endif

namespace {

using AppEntry = void (*)();
// The application module must export its entry under exactly this name, since it is looked up as a
// plain string after loading.
constexpr const char* appEntrySymbol = "snapvane_app_main";

void writeError(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// Paths arrive as wide characters on Windows and as UTF-8 elsewhere; a null pointer becomes a null
// QString.
QString fromPathText(const SnapvanePathChar* text) {
#ifdef _WIN32
    return text ? QString::fromWCharArray(text) : QString();
#else
    return text ? QString::fromUtf8(text) : QString();
#endif
}

#ifdef _WIN32
// The Win32 host runs its own message loop and makes no Qt application; Qt's dispatcher serves
// that loop through its own hidden window. Widgets, for the native folder dialog.
void ensureApplication() {
    // An application that already exists is kept, so creating a second engine does not make
    // another one.
    if (QCoreApplication::instance())
        return;
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // must be static and not locals on the stack.
    static int argc = 1;
    static char name[] = "snapvane";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    // The host's loop decides when the process ends; otherwise Qt would ask to quit once its last
    // window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QApplication::setApplicationName(QStringLiteral("snapvane"));
    Q_UNUSED(application);
}

// The window size plug-in leaves the minimum size on the top-level window, in physical pixels.
constexpr wchar_t minimumWidthProperty[] = L"SnapvaneMinimumWidth";
constexpr wchar_t minimumHeightProperty[] = L"SnapvaneMinimumHeight";
#endif

// Everything the engine delivers asynchronously goes through the UI thread's event loop.
template <typename F> void post(F&& function) {
    // A zero timer runs the function on a later pass of the event loop, never inside the caller.
    // With qApp as context it runs on that object's thread and is dropped if the application goes
    // first.
    QTimer::singleShot(0, qApp, std::forward<F>(function));
}

} // namespace

// Clears the process-wide binding only if it still points at this engine, so destroying an older
// engine leaves a newer one current. isAvailable comes first because ensureInitialized throws when
// nothing is set, and an exception leaving a destructor ends the process.
SnapvaneEngineState::~SnapvaneEngineState() {
    if (snapvane::engine::EngineBinding::isAvailable() &&
        &snapvane::engine::EngineBinding::ensureInitialized() == this)
        makeCurrent(nullptr);
}

QQuickWindow* SnapvaneEngineState::view() const {
    return viewState ? viewState->window.get() : nullptr;
}

extern "C" {

// The texts are copied into the engine, so the properties need not outlive the call. The caller
// owns the returned engine until SnapvaneViewControllerCreate succeeds and takes it over.
SnapvaneEngineRef SnapvaneEngineCreate(const SnapvaneEngineProperties* properties) {
    if (!properties)
        return nullptr;
#ifdef _WIN32
    ensureApplication();
#endif
    auto engine = std::make_unique<SnapvaneEngineState>();
    engine->assetsPath_ = fromPathText(properties->assets_path);
    engine->icuDataPath = fromPathText(properties->icu_data_path);
    engine->modulePath = fromPathText(properties->module_path);
    // A null argument array or a count of zero or less leaves the argument list empty.
    for (int i = 0; i < properties->entrypoint_argc && properties->entrypoint_argv; ++i)
        engine->arguments << QString::fromUtf8(properties->entrypoint_argv[i]);
    return engine.release();
}

// For an engine that no view controller has taken over; after that, destroying the controller
// deletes it. Null is accepted and also returns true.
bool SnapvaneEngineDestroy(SnapvaneEngineRef engine) {
    delete engine;
    return true;
}

SnapvaneMessengerRef SnapvaneEngineGetMessenger(SnapvaneEngineRef engine) {
    // The messenger is a member of the engine, so this pointer is valid only as long as the engine
    // is.
    return engine ? &engine->messengerState : nullptr;
}

void SnapvaneEngineReloadSystemFonts(SnapvaneEngineRef engine) {
    // Qt reads the installed fonts through fontconfig; the change event makes every window lay
    // its texts out again with what is installed now.
    if (!engine || !qApp)
        return;
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(qApp, &change);
    if (QQuickWindow* view = engine->view()) {
        QEvent windowChange(QEvent::FontChange);
        QCoreApplication::sendEvent(view, &windowChange);
    }
}

SnapvanePluginRegistrarRef SnapvaneEngineGetPluginRegistrar(SnapvaneEngineRef engine,
                                                            const char* pluginName) {
    if (!engine || !pluginName)
        return nullptr;
    // The first request for a name creates an empty slot, filled just below; later requests with
    // the same name get the same registrar back. The engine owns it, and its address stays fixed
    // as more are added.
    auto& registrar = engine->registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<SnapvanePluginRegistrarState>();
        registrar->engine = engine;
        registrar->name = pluginName;
    }
    return registrar.get();
}

// Loads the module, builds the QML engine and the view, and queues the module's entry. When it
// returns null through one of the checks, the caller still owns the engine; on success the
// controller owns it.
SnapvaneViewControllerRef SnapvaneViewControllerCreate(int width, int height,
                                                       SnapvaneEngineRef engine) {
    auto fail = [](const QString& reason) -> SnapvaneViewControllerRef {
        if (!reason.isEmpty())
            writeError(reason);
        writeError(QStringLiteral("Failed to create view controller."));
        return nullptr;
    };
    if (!engine || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("The engine needs a running GUI application."));

    // The module is loaded before anything is shown, so that a missing or broken app.so ends
    // the start cleanly instead of leaving an empty window behind.
    auto module = std::make_unique<QLibrary>(engine->modulePath);
    if (!module->load())
        return fail(
            QStringLiteral("Cannot load the application module %1: %2")
                .arg(QFileInfo(engine->modulePath).absoluteFilePath(), module->errorString()));
    auto entry = reinterpret_cast<AppEntry>(module->resolve(appEntrySymbol));
    if (!entry)
        return fail(QStringLiteral("The application module %1 has no entry %2.")
                        .arg(engine->modulePath, QLatin1String(appEntrySymbol)));

    auto controller = std::make_unique<SnapvaneViewControllerState>();
    // Ownership of the engine moves here, after the last check that can fail. Moving it earlier
    // would delete the caller's engine on a failed load.
    controller->engine.reset(engine);
    engine->module = std::move(module);
    engine->qml = std::make_unique<QQmlEngine>();
    // Has to run before the QQuickView below is made, because the backend can no longer be changed
    // once a window exists.
    snapvane::engine::chooseSceneGraphBackend();
    controller->view = std::make_unique<SnapvaneViewState>();
    controller->view->window = std::make_unique<QQuickView>(engine->qml.get(), nullptr);
    QQuickView* view = controller->view->window.get();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(Qt::white);
    // The host gives physical pixels while Qt sizes windows in logical ones: at a ratio of 2, 1600
    // x 900 becomes 800 x 450. Without a screen the ratio is 1.
    const qreal ratio = QGuiApplication::primaryScreen()
                            ? QGuiApplication::primaryScreen()->devicePixelRatio()
                            : 1.0;
    view->resize(qRound(width / ratio), qRound(height / ratio));
    // From here on the registrars and view() can reach the view; before this they return null.
    engine->viewState = controller->view.get();

    // The module starts from the event loop, as a separate engine thread would: the host has
    // registered its plug-ins and embedded the view by then.
    SnapvaneEngineState::makeCurrent(engine);
    // Only the entry's address is captured. The binding is set before this is queued, so the
    // module finds its engine as soon as it starts.
    post([entry] { entry(); });
    return controller.release();
}

void SnapvaneViewControllerDestroy(SnapvaneViewControllerRef controller) {
    if (!controller)
        return;
    // The view goes first: its items belong to the QML engine that the engine state owns.
    controller->view.reset();
    // The engine holds a plain pointer to the view just deleted; clearing it lets code that runs
    // during the engine's teardown see that there is no view.
    if (controller->engine)
        controller->engine->viewState = nullptr;
    controller->engine.reset();
    delete controller;
}

SnapvaneEngineRef SnapvaneViewControllerGetEngine(SnapvaneViewControllerRef controller) {
    return controller ? controller->engine.get() : nullptr;
}

SnapvaneViewRef SnapvaneViewControllerGetView(SnapvaneViewControllerRef controller) {
    return controller ? controller->view.get() : nullptr;
}

#ifdef _WIN32
bool SnapvaneViewControllerHandleTopLevelWindowProc(SnapvaneViewControllerRef controller, HWND hwnd,
                                                    UINT message, WPARAM, LPARAM lparam,
                                                    LRESULT* result) {
    // Only the size limits are answered here; false tells the host to go on with the message
    // itself.
    if (!controller || message != WM_GETMINMAXINFO)
        return false;
    const auto width = reinterpret_cast<LONG_PTR>(::GetPropW(hwnd, minimumWidthProperty));
    const auto height = reinterpret_cast<LONG_PTR>(::GetPropW(hwnd, minimumHeightProperty));
    // GetPropW gives null for a property that is not set, so this holds until the plug-in has
    // stored a minimum. If only one is set, the other side gets just the frame's size.
    if (width <= 0 && height <= 0)
        return false;
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    // The client area's minimum, grown by the frame around it.
    RECT frame{0, 0, LONG(width), LONG(height)};
    ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                         DWORD(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    // The adjusted left and top are usually negative, hence the subtraction: a 400 x 300 client
    // area with a frame of -8, -31, 408, 308 gives 416 x 339.
    info->ptMinTrackSize.x = frame.right - frame.left;
    info->ptMinTrackSize.y = frame.bottom - frame.top;
    *result = 0;
    return true;
}
#else
bool SnapvaneViewControllerHandleTopLevelEvent(SnapvaneViewControllerRef controller, void* window,
                                               void* event) {
    if (!controller || !controller->engine)
        return false;
    // Registrars are asked in the sorted order of their names, and each one's delegates in the
    // order they were added. The first that returns true claims the event, and the rest do not see
    // it.
    for (auto& [name, registrar] : controller->engine->registrars) {
        for (const auto& delegate : registrar->delegates) {
            if (delegate.function(static_cast<QWindow*>(window), static_cast<QEvent*>(event),
                                  delegate.userData))
                return true;
        }
    }
    return false;
}
#endif

#ifdef _WIN32
// The first call creates the native window, turns it into a child style and queues its showing;
// later calls only return the handle.
SnapvaneNativeWindow SnapvaneViewGetNativeWindow(SnapvaneViewRef view) {
    if (!view)
        return nullptr;
    QQuickView* window = view->window.get();
    if (!window->handle()) {
        // Set before winId() creates the native window, so that it is made without a frame.
        window->setFlags(Qt::FramelessWindowHint);
        const auto hwnd = reinterpret_cast<HWND>(window->winId());
        // The host makes it a child of its window; shown once it sits there.
        const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
        // Showing is delayed to the event loop, which gives the host time to put the window inside
        // its own.
        post([view] {
            if (view->window)
                view->window->show();
        });
    }
    return reinterpret_cast<HWND>(window->winId());
}

unsigned int SnapvaneDesktopGetDpiForMonitor(SnapvaneMonitor monitor) {
    UINT x = 96, y = 96;
    // A null monitor or a failed query falls through to 96, the DPI of 100 % scaling.
    if (monitor && ::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) == S_OK)
        return x;
    return 96u;
}
#else
SnapvaneNativeWindow SnapvaneViewGetNativeWindow(SnapvaneViewRef view) {
    // Plug-ins cast this handle back to QWindow*, so the pointer is converted to that base class
    // before its type is lost.
    return view ? static_cast<QWindow*>(view->window.get()) : nullptr;
}

unsigned int SnapvaneDesktopGetDpiForMonitor(SnapvaneMonitor monitor) {
    auto* screen = static_cast<QScreen*>(monitor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A ratio of 1.5 gives 144. A null monitor means the primary screen, and with no screen at all
    // the answer is 96.
    return screen ? static_cast<unsigned int>(qRound(96.0 * screen->devicePixelRatio())) : 96u;
}
#endif

void SnapvaneDesktopResyncOutputStreams(void) {
    // Qt writes its diagnostics through the C runtime's stderr, which the host re-points itself.
}

SnapvaneMessengerRef SnapvanePluginRegistrarGetMessenger(SnapvanePluginRegistrarRef registrar) {
    return registrar && registrar->engine ? &registrar->engine->messengerState : nullptr;
}

SnapvaneViewRef SnapvanePluginRegistrarGetView(SnapvanePluginRegistrarRef registrar) {
    // Null until the view controller exists, so a plug-in that registers earlier must ask again
    // later.
    return registrar && registrar->engine ? registrar->engine->viewState : nullptr;
}

// Each channel has one handler: setting another replaces it, and a null callback removes it. The
// messenger stores userData as it is and never frees it.
void SnapvaneMessengerSetCallback(SnapvaneMessengerRef messenger, const char* channel,
                                  SnapvaneMessageCallback callback, void* userData) {
    if (!messenger || !channel)
        return;
    if (callback)
        messenger->handlers.insert(QString::fromUtf8(channel), {callback, userData});
    else
        messenger->handlers.remove(QString::fromUtf8(channel));
}

// True means only that the message was queued. Whether anyone handled it is known from the reply.
bool SnapvaneMessengerSend(SnapvaneMessengerRef messenger, const char* channel,
                           const uint8_t* message, size_t messageSize, SnapvaneReplyCallback reply,
                           void* userData) {
    if (!messenger || !channel || !qApp)
        return false;
    const QString name = QString::fromUtf8(channel);
    // Copied, because the caller's buffer may be gone by the time the message is delivered.
    const QByteArray bytes(reinterpret_cast<const char*>(message), qsizetype(messageSize));
    post([messenger, name, bytes, reply, userData] {
        // Looked up on delivery, not on sending, so a handler set between the two still receives
        // the message.
        const auto handler = messenger->handlers.constFind(name);
        if (handler == messenger->handlers.constEnd()) {
            // An empty reply is how the sender learns that nobody listens; the codec reads it as
            // not implemented.
            if (reply)
                reply(nullptr, 0, userData);
            return;
        }
        // The handler receives this object as its response handle and must pass it to
        // SnapvaneMessengerSendResponse, which frees it. It may do so after the callback has
        // returned.
        auto* response = new SnapvaneMessageResponseState{reply, userData};
        handler->callback(messenger, name.toUtf8().constData(),
                          reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<size_t>(bytes.size()), response, handler->userData);
    });
    return true;
}

void SnapvaneMessengerSendResponse(SnapvaneMessengerRef, SnapvaneMessageResponseHandle response,
                                   const uint8_t* data, size_t dataSize) {
    if (!response)
        return;
    // The answer is copied and posted like the message, so the reply never runs inside the
    // responder's own call.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(dataSize));
    post([response, bytes] {
        // The sender may have passed no reply callback; then the handle is only freed.
        if (response->reply)
            response->reply(reinterpret_cast<const uint8_t*>(bytes.constData()),
                            static_cast<size_t>(bytes.size()), response->userData);
        // The handle is spent here, so each one can be answered only once.
        delete response;
    });
}

} // extern "C"
