#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace snapvane::session {

// What the bar and the lines beside it show while photos go out, fed by the session's own run
// or by Keep watching's: whether photos are being sent, how many are left, the share done, the
// photo on its way and the time left. Knows no run and no watch, only what they tell it.
class SendProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(int uploadsLeft READ uploadsLeft NOTIFY uploadsLeftChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentFileName READ currentFileName NOTIFY currentFileNameChanged)
    Q_PROPERTY(QString timeLeftText READ timeLeftText NOTIFY timeLeftChanged)

  public:
    using TimeLeft = std::optional<std::chrono::seconds>;
    using TimeLeftText = std::function<QString(TimeLeft)>;

    explicit SendProgress(TimeLeftText timeLeftText, QObject* parent = nullptr);

    bool uploading() const { return uploading_; }
    int uploadsLeft() const { return uploadsLeft_; }
    double progress() const { return progress_; }
    QString currentFileName() const { return currentFileName_; }
    QString timeLeftText() const { return timeLeftText_; }
    // Photos the current run goes over.
    int runTotal() const { return runTotal_; }

    // A folder was listed: all of its photos are left.
    void listed(int photos);

    // ---- a run of the session ----
    // `endsWithCount`: the run is over once `total` photos completed (Upload); otherwise it
    // goes to the end of its list (Upload remaining).
    void runStarted(int total, bool endsWithCount);
    // A photo that was thought uploaded turned out to differ and goes too.
    void runGrew(int completed);
    void sending(const QString& name);
    void photoDone(int completed, TimeLeft left);
    // Bytes of the photo on its way: the bar moves between the steps of photoDone. Throttled,
    // since the connection reports every few kilobytes; true when it was shown.
    bool bytesSent(int completed, double share, bool lastByte, TimeLeft left);
    void runEnded(bool watchSending);

    // ---- Keep watching's runs ----
    void watchSending(bool sending, int waiting, bool runGoing);
    void watchAnswered(int waiting);
    void watchWaiting(int waiting);

  signals:
    void uploadingChanged();
    void uploadsLeftChanged();
    void progressChanged();
    void currentFileNameChanged();
    void timeLeftChanged();

  private:
    void setUploading(bool uploading);
    void setUploadsLeft(int left);
    void setProgress(double progress);
    void setTimeLeft(TimeLeft left);

    TimeLeftText timeLeftTextOf_;
    bool uploading_ = false;
    int uploadsLeft_ = 0;
    double progress_ = 0;
    QString currentFileName_;
    QString timeLeftText_;
    int runTotal_ = 0;
    bool endsWithCount_ = true;
    int watchDone_ = 0;
    QElapsedTimer bytesShown_;
};

} // namespace snapvane::session
