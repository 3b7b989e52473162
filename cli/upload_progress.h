#pragma once

#include "app/imaging/photo_skip.h"
#include "app/upload/upload_run.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

namespace snapvane::cli {

// Progress of one upload run on stderr: a bar redrawn in place on a terminal (done of total,
// speed, time left and the current name), plain lines otherwise.
class UploadProgress {
  public:
    UploadProgress(const upload::UploadRun& run, int total, bool terminal)
        : run_(run), total_(total), terminal_(terminal) {}

    bool terminal() const { return terminal_; }
    void setTotal(int total) { total_ = total; }

    void started();
    void sending(const QString& name);
    void answered(const upload::PhotoAnswer& answer);
    void completed(int count, bool refused);
    // Bytes of the current photo's request sent so far: the bar and the time left move on while
    // one photo takes long on a slow link.
    void sent(qint64 bytesSent, qint64 bytesTotal);
    void skipped(const QString& name, const imaging::PhotoSkip& skip);
    // One line for each wait of the current photo for the service.
    void linkWait(const upload::LinkState& link);
    void redraw();
    // Takes the bar off its line, so that another line can be written there.
    void clearBar();

  private:
    QString speed(double seconds) const;

    const upload::UploadRun& run_;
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
