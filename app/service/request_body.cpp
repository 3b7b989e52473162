/*
 * Serves a byte array to Qt as a readable device and refuses to go back over bytes already handed
 * out until an answer has arrived.
 */
#include "app/service/request_body.h"

#include <algorithm>
#include <cstring>

namespace snapvane::service {

RequestBody::RequestBody(QByteArray bytes, QObject* parent)
    : QIODevice(parent), bytes_(std::move(bytes)) {
    // Unbuffered, so that QIODevice does not read ahead and handedOut_ follows what the reader
    // really asked for.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool RequestBody::seek(qint64 position) {
    // With 10 bytes handed out, seek(0) is refused before the answer, while seek(10) passes.
    if (position < handedOut_ && !answerArrived_) {
        refusedRewind_ = true;
        return false;
    }
    return QIODevice::seek(position);
}

qint64 RequestBody::readData(char* data, qint64 maxSize) {
    const qint64 at = pos();
    const qint64 count = std::clamp<qint64>(bytes_.size() - at, 0, maxSize);
    if (count > 0)
        std::memcpy(data, bytes_.constData() + at, static_cast<std::size_t>(count));
    handedOut_ = std::max(handedOut_, at + count);
    return count;
}

} // namespace snapvane::service
