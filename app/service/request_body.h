#pragma once

#include <QByteArray>
#include <QIODevice>

namespace snapvane::service {

// The body of one request as Qt's HTTP stack reads it. Qt puts a body on the wire again whenever
// it can rewind it: after a connection closed under a request it had already sent, it sends the
// request once more, up to three times, whether or not the service already acted on it. This
// device rewinds only while none of it was read, or once the answer has begun to arrive (a
// redirect or an authentication answer rewinds without sending anything); otherwise Qt ends the
// request with ContentReSendError instead of sending it again.
class RequestBody final : public QIODevice {
    Q_OBJECT
  public:
    explicit RequestBody(QByteArray bytes, QObject* parent = nullptr);

    // Called when the first answer bytes arrived: rewinding can no longer repeat the request.
    void answerArrived() { answerArrived_ = true; }
    // True when Qt asked to read the body again and was refused.
    bool refusedRewind() const { return refusedRewind_; }
    // True once Qt read any of the body: from then on it may be on the wire.
    bool touched() const { return handedOut_ > 0; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    bool seek(qint64 position) override;

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray bytes_;
    qint64 handedOut_ = 0; // furthest byte Qt has read
    bool answerArrived_ = false;
    bool refusedRewind_ = false;
};

} // namespace snapvane::service
