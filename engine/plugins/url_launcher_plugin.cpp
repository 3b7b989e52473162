// URL launcher plug-in: hands web addresses to the user's default browser.

#include "snapvane/method_channel.h"
#include "snapvane/plugins.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

using snapvane::engine::MethodCall;
using snapvane::engine::MethodChannel;

extern "C" void UrlLauncherPluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar) {
    auto* channel = new MethodChannel(SnapvanePluginRegistrarGetMessenger(registrar),
                                      QStringLiteral("velmora/url_launcher"));
    channel->setMethodCallHandler([](const MethodCall& call, MethodChannel::Responder respond) {
        if (call.method != QLatin1String("launch")) {
            respond(MethodChannel::notImplemented());
            return;
        }
        const QUrl url(call.arguments.toMap().value(QStringLiteral("url")).toString(),
                       QUrl::StrictMode);
        // Only web addresses: a channel message must not be able to start local files or programs.
        const bool web = url.isValid() && (url.scheme() == QLatin1String("https") ||
                                           url.scheme() == QLatin1String("http"));
        respond(MethodChannel::success(web && QDesktopServices::openUrl(url)));
    });
}
