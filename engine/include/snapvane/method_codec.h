#pragma once

#include "snapvane/engine.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace snapvane::engine {

// One method call on a named channel: a method name and one argument value.
struct MethodCall {
    QString method;
    QVariant arguments;
};

// The answer to a method call: a value, or an error with a code and a message.
struct MethodResult {
    bool success = false;
    QVariant value;              // when success
    QString errorCode;           // when not
    QString errorMessage;        // when not
    bool notImplemented = false; // nobody listens on the channel, or the method is unknown
};

// The engine's standard encoding of method calls and their answers (QDataStream of QVariant).
class SNAPVANE_ENGINE_EXPORT MethodCodec {
  public:
    static QByteArray encodeCall(const MethodCall& call);
    static std::optional<MethodCall> decodeCall(const QByteArray& bytes);
    static QByteArray encodeSuccess(const QVariant& value);
    static QByteArray encodeError(const QString& code, const QString& message);
    // An empty answer means the receiver did not implement the method.
    static MethodResult decodeResult(const QByteArray& bytes);
};

} // namespace snapvane::engine
