/*
 * Joins Qt's message handler chain for the object's lifetime. The static handler finds the
 * instance through the file-wide pointer, appends the message under the mutex, then calls the
 * handler that was installed before.
 */
#include "log_capture.h"

#include <QMutexLocker>

namespace {

LogCapture* active = nullptr;

} // namespace

LogCapture::LogCapture() {
    active = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    active = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (LogCapture* capture = active) {
        {
            // The lock covers the append alone and is released before the previous handler runs.
            const QMutexLocker lock(&capture->mutex_);
            capture->messages_.append({type, QByteArray(context.category), text});
        }
        if (capture->previous_)
            capture->previous_(type, context, text);
    }
}

QStringList LogCapture::texts(const char* category, QtMsgType type) const {
    const QMutexLocker lock(&mutex_);
    QStringList found;
    for (const Message& message : messages_)
        if (message.type == type && message.category == category)
            found << message.text;
    return found;
}
