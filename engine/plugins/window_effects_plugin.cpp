// Window effects plug-in: registered with every engine; the application module sends it nothing.

#include "plugin_support.h"
#include "snapvane/method_channel.h"
#include "snapvane/plugins.h"

using snapvane::engine::MethodCall;
using snapvane::engine::MethodChannel;

extern "C" void WindowEffectsPluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar) {
    // The channel is not deleted here, so its handler and the registrar pointer it captures
    // outlive this call.
    auto* channel = new MethodChannel(SnapvanePluginRegistrarGetMessenger(registrar),
                                      QStringLiteral("velmora/window_effects"));
    channel->setMethodCallHandler(
        [registrar](const MethodCall& call, MethodChannel::Responder respond) {
            // Looked up on every call, since the view may be embedded in the host's window only
            // after registration.
            auto window = snapvane::plugins::topLevelWindow(registrar);
            if (call.method == QLatin1String("setOpacity") && window) {
                // Values outside 0 to 1 are clamped. On Windows the result becomes a byte: 0.5 *
                // 255 = 127.5, rounded to 128.
                const double opacity = qBound(0.0, call.arguments.toDouble(), 1.0);
#ifdef _WIN32
                ::SetWindowLongPtrW(window, GWL_EXSTYLE,
                                    ::GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
                ::SetLayeredWindowAttributes(window, 0, BYTE(qRound(opacity * 255)), LWA_ALPHA);
#else
                window->setOpacity(opacity);
#endif
                respond(MethodChannel::success());
                return;
            }
            // A setOpacity call that finds no window ends here too.
            respond(MethodChannel::notImplemented());
        });
}
