#pragma once

#include "app/session/send_progress.h"
#include "app/upload/upload_run.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

namespace snapvane::cli {

// Progress of one upload run on stderr: a bar redrawn in place on a terminal (done of total,
// speed, time left and the current name), plain lines otherwise.
class UploadProgress {
  public:
    // The time left is the one `progress` shows.
    UploadProgress(const session::SendProgress& progress, int total, bool terminal)
        : progress_(progress), total_(total), terminal_(terminal) {}

    bool terminal() const { return terminal_; }
    void setTotal(int total) { total_ = total; }

    void started();
    void sending(const QString& name);
    void answered(const upload::PhotoAnswer& answer);
    void completed(int count, bool refused);
    // Bytes of the current photo's request sent so far: the bar and the time left move on while
    // one photo takes long on a slow link.
    void sent(qint64 bytesSent, qint64 bytesTotal);
    void skipped(const QString& name, const QString& reason);
    // One line for each wait of the current photo for the service.
    void linkWait(const QString& line);
    void redraw();
    // Takes the bar off its line, so that another line can be written there.
    void clearBar();

  private:
    QString speed(double seconds) const;

    const session::SendProgress& progress_;
    int total_ = 0;
    bool terminal_ = false;
    int done_ = 0;         // requests completed in this run
    double sentShare_ = 0; // of the request on its way
    qint64 bytesDone_ = 0;
    QString current_;
    QString timeLeft_;
    QElapsedTimer clock_;
    bool barShown_ = false;
};

} // namespace snapvane::cli
