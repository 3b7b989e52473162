#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects what the code under test logs while it lives, with each message's category and type,
// so that a test can check the diagnostic line a failure leaves where QT_LOGGING_RULES reaches it.
// Every message still goes on to the handler before it, so a failing run shows what happened.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The texts logged in `category` at `type`, in order.
    QStringList texts(const char* category, QtMsgType type) const;

  private:
    struct Message {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable QMutex mutex_;
    QList<Message> messages_;
    QtMessageHandler previous_ = nullptr;
};
