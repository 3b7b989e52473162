/*
 * Turns calls and answers into bytes and back with QDataStream. A call is the method name followed
 * by its arguments; an answer is one tag byte followed by either the value or an error code and
 * message. No encoder writes an empty answer, which leaves that free to mean not implemented.
 * Readers and writers set the same stream version, since the layout of a QVariant may differ
 * between versions.
 */
#include "snapvane/method_codec.h"

#include <QDataStream>
#include <QIODevice>

namespace snapvane::engine {

namespace {
constexpr quint8 successTag = 0;
constexpr quint8 errorTag = 1;
} // namespace

QByteArray MethodCodec::encodeCall(const MethodCall& call) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << call.method << call.arguments;
    return bytes;
}

std::optional<MethodCall> MethodCodec::decodeCall(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    MethodCall call;
    in >> call.method >> call.arguments;
    // An empty method name is rejected in the same way as a truncated stream.
    if (in.status() != QDataStream::Ok || call.method.isEmpty())
        return std::nullopt;
    return call;
}

QByteArray MethodCodec::encodeSuccess(const QVariant& value) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << successTag << value;
    return bytes;
}

QByteArray MethodCodec::encodeError(const QString& code, const QString& message) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << errorTag << code << message;
    return bytes;
}

MethodResult MethodCodec::decodeResult(const QByteArray& bytes) {
    MethodResult result;
    if (bytes.isEmpty()) {
        result.notImplemented = true;
        result.errorCode = QStringLiteral("not_implemented");
        return result;
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint8 tag = errorTag;
    in >> tag;
    if (tag == successTag) {
        in >> result.value;
        result.success = in.status() == QDataStream::Ok;
    } else {
        in >> result.errorCode >> result.errorMessage;
    }
    // A truncated answer ends here: the single byte 0 gives the success tag, the value read then
    // runs past the end, and the result becomes bad_answer.
    if (in.status() != QDataStream::Ok) {
        result.success = false;
        result.errorCode = QStringLiteral("bad_answer");
        result.errorMessage = QStringLiteral("the answer could not be decoded");
    }
    return result;
}

} // namespace snapvane::engine
