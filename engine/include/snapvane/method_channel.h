#pragma once

#include "snapvane/engine.h"
#include "snapvane/method_codec.h"

#include <functional>

namespace snapvane::engine {

// A named channel over the engine's messenger. Calls are asynchronous: the answer arrives later
// on the same thread, through the event loop.
class SNAPVANE_ENGINE_EXPORT MethodChannel {
  public:
    using ResultHandler = std::function<void(const MethodResult&)>;
    using Responder = std::function<void(const MethodResult&)>;
    using CallHandler = std::function<void(const MethodCall&, Responder)>;

    MethodChannel(SnapvaneMessengerRef messenger, QString name);

    const QString& name() const { return name_; }

    // Sends a call; onResult (may be empty) receives the answer.
    void invokeMethod(const QString& method, const QVariant& arguments,
                      ResultHandler onResult = {});
    // Answers calls arriving on this channel. The handler must call the responder exactly once.
    void setMethodCallHandler(CallHandler handler);

    static MethodResult success(const QVariant& value = {});
    static MethodResult error(const QString& code, const QString& message);
    static MethodResult notImplemented();

  private:
    SnapvaneMessengerRef messenger_;
    QString name_;
    CallHandler handler_;
};

} // namespace snapvane::engine
