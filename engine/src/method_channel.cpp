/*
 * Carries method calls and their answers over a binary messenger, in both directions, under one
 * channel name. An outgoing call is encoded by MethodCodec and its answer comes back through a
 * heap-held result handler; an incoming call is decoded, passed to the installed handler and
 * answered through a respond function. Both directions share the messenger handle and the name,
 * and the small functions at the end build the results that respond takes.
 */
#include "snapvane/method_channel.h"

#include <memory>

namespace snapvane::engine {

MethodChannel::MethodChannel(SnapvaneMessengerRef messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 ResultHandler onResult) {
    const QByteArray message = MethodCodec::encodeCall({method, arguments});
    // The C callback can carry only a pointer, so the handler moves to the heap. The reply lambda
    // takes ownership and frees it even when the handler is empty; when the send is refused, the
    // code below frees it instead.
    auto* context = new ResultHandler(std::move(onResult));
    const bool sent = SnapvaneMessengerSend(
        messenger_, name_.toUtf8().constData(),
        reinterpret_cast<const uint8_t*>(message.constData()), static_cast<size_t>(message.size()),
        [](const uint8_t* data, size_t size, void* userData) {
            std::unique_ptr<ResultHandler> handler(static_cast<ResultHandler*>(userData));
            const QByteArray answer =
                data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))
                     : QByteArray();
            if (*handler)
                (*handler)(MethodCodec::decodeResult(answer));
        },
        context);
    if (!sent)
        delete context;
}

void MethodChannel::setMethodCallHandler(CallHandler handler) {
    handler_ = std::move(handler);
    // An empty handler unregisters the callback, so the lambda below is not left to call an empty
    // function.
    if (!handler_) {
        SnapvaneMessengerSetCallback(messenger_, name_.toUtf8().constData(), nullptr, nullptr);
        return;
    }
    // The channel itself is the user data and must stay at this address while the callback is
    // registered.
    SnapvaneMessengerSetCallback(
        messenger_, name_.toUtf8().constData(),
        [](SnapvaneMessengerRef messenger, const char*, const uint8_t* message, size_t size,
           SnapvaneMessageResponseHandle response, void* userData) {
            auto* channel = static_cast<MethodChannel*>(userData);
            auto respond = [messenger, response](const MethodResult& result) {
                // A not-implemented result leaves the answer empty, which decodeResult reads back
                // as not implemented.
                QByteArray answer;
                if (result.success)
                    answer = MethodCodec::encodeSuccess(result.value);
                else if (!result.notImplemented)
                    answer = MethodCodec::encodeError(result.errorCode, result.errorMessage);
                SnapvaneMessengerSendResponse(messenger, response,
                                              reinterpret_cast<const uint8_t*>(answer.constData()),
                                              static_cast<size_t>(answer.size()));
            };
            const auto call = MethodCodec::decodeCall(
                QByteArray(reinterpret_cast<const char*>(message), qsizetype(size)));
            if (!call) {
                respond(error(QStringLiteral("bad_call"),
                              QStringLiteral("the call could not be decoded")));
                return;
            }
            channel->handler_(*call, respond);
        },
        this);
}

MethodResult MethodChannel::success(const QVariant& value) {
    MethodResult result;
    result.success = true;
    result.value = value;
    return result;
}

MethodResult MethodChannel::error(const QString& code, const QString& message) {
    MethodResult result;
    result.errorCode = code;
    result.errorMessage = message;
    return result;
}

MethodResult MethodChannel::notImplemented() {
    MethodResult result;
    result.notImplemented = true;
    return result;
}

} // namespace snapvane::engine
