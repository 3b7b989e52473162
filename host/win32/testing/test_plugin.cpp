// One of the three test plug-ins; SNAPVANE_TEST_PLUGIN selects which entry this DLL exports.
#include "call_log.h"
#include "snapvane/plugins.h"

using namespace snapvane::testing;

namespace {

// Answers right away with a null pointer and zero length, whatever the message holds, so a sender
// on the channel gets an empty reply.
void NoAnswer(SnapvaneMessengerRef messenger, const char*, const uint8_t*, size_t,
              SnapvaneMessageResponseHandle response, void*) {
    SnapvaneMessengerSendResponse(messenger, response, nullptr, 0);
}

// Logs before it touches the messenger, so the line appears even for a plug-in without a channel.
void Register(const char* plugin, const char* channel, SnapvanePluginRegistrarRef registrar) {
    AppendLogLine("plugin_register",
                  std::string("plugin=") + plugin + "\tregistrar=" + Handle(registrar));
    SnapvaneMessengerRef messenger = SnapvanePluginRegistrarGetMessenger(registrar);
    // A null channel means log only, as for window_effects; the other two entries pass a name and
    // get NoAnswer as their handler.
    if (channel != nullptr) {
        SnapvaneMessengerSetCallback(messenger, channel, NoAnswer, nullptr);
    }
}

} // namespace

extern "C" {
#if SNAPVANE_TEST_PLUGIN == 1
// The extern "C" block keeps this exported name unmangled, so it can be looked up by its plain
// spelling.
void WindowEffectsPluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar) {
    Register("window_effects", nullptr, registrar);
}
#elif SNAPVANE_TEST_PLUGIN == 2
void UrlLauncherPluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar) {
    Register("url_launcher", "velmora/url_launcher", registrar);
}
#elif SNAPVANE_TEST_PLUGIN == 3
void WindowSizePluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar) {
    Register("window_size", "velmora/windowsize", registrar);
}
#else
#error "SNAPVANE_TEST_PLUGIN must be 1, 2 or 3"
#endif
}
