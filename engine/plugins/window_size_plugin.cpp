// Window size plug-in: title and minimum size of the host's top-level window, in logical pixels.

#include "plugin_support.h"
#include "snapvane/method_channel.h"
#include "snapvane/plugins.h"

#include <QVariantList>

using snapvane::engine::MethodCall;
using snapvane::engine::MethodChannel;

extern "C" void WindowSizePluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar) {
    // Lives as long as the process: the engine has no unregister step for plug-ins.
    auto* channel = new MethodChannel(SnapvanePluginRegistrarGetMessenger(registrar),
                                      QStringLiteral("velmora/windowsize"));
    // Every path through the handler calls respond once and then ends; keep this when adding a
    // method, because the caller's answer depends on it.
    channel->setMethodCallHandler([registrar](const MethodCall& call,
                                              MethodChannel::Responder respond) {
        // Resolved per call, so a view that was embedded after registration is found under its
        // present top-level window.
        auto window = snapvane::plugins::topLevelWindow(registrar);
        // Tested before the method name, so without a window even an unknown method gets the
        // no_window error.
        if (!window) {
            respond(MethodChannel::error(QStringLiteral("no_window"),
                                         QStringLiteral("there is no window")));
            return;
        }
        // The sizes arrive in logical pixels. On Windows they are scaled before they are stored:
        // at 144 DPI the scale is 1.5, so [400, 300] is kept as 600 and 450.
        if (call.method == QLatin1String("setWindowMinimumSize")) {
            // An argument that cannot be converted to a list gives an empty one, which the size
            // check then rejects.
            const QVariantList size = call.arguments.toList();
            if (size.size() != 2) {
                respond(MethodChannel::error(QStringLiteral("bad_arguments"),
                                             QStringLiteral("expected [width, height]")));
                return;
            }
#ifdef _WIN32
            // The engine answers the window's WM_GETMINMAXINFO from these, in physical pixels.
            const double scale = ::GetDpiForWindow(window) / 96.0;
            ::SetPropW(window, L"SnapvaneMinimumWidth",
                       reinterpret_cast<HANDLE>(LONG_PTR(qRound(size[0].toDouble() * scale))));
            ::SetPropW(window, L"SnapvaneMinimumHeight",
                       reinterpret_cast<HANDLE>(LONG_PTR(qRound(size[1].toDouble() * scale))));
#else
            // Qt takes logical pixels here, so the values are only rounded, not scaled.
            window->setMinimumSize(QSize(qRound(size[0].toDouble()), qRound(size[1].toDouble())));
#endif
            respond(MethodChannel::success());
        } else if (call.method == QLatin1String("setWindowTitle")) {
#ifdef _WIN32
            ::SetWindowTextW(window, reinterpret_cast<const wchar_t*>(
                                         call.arguments.toString().utf16()));
#else
            window->setTitle(call.arguments.toString());
#endif
            respond(MethodChannel::success());
        } else {
            respond(MethodChannel::notImplemented());
        }
    });
}
