/*
 * Keeps the values that a progress display shows and signals their changes. Two sources feed it: a
 * run, from runStarted through bytesSent and photoDone to runEnded, and a watch, through the watch
 * methods. Both share the uploading flag, the bar and the count left, so whichever ends first
 * leaves the flag set while its caller says the other is going.
 */
#include "app/session/send_progress.h"

#include <algorithm>

namespace snapvane::session {

SendProgress::SendProgress(TimeLeftText timeLeftText, QObject* parent)
    : QObject(parent), timeLeftTextOf_(std::move(timeLeftText)) {}

void SendProgress::setUploading(bool uploading) {
    if (uploading_ == uploading)
        return;
    uploading_ = uploading;
    emit uploadingChanged();
}

void SendProgress::setUploadsLeft(int left) {
    uploadsLeft_ = left;
    emit uploadsLeftChanged();
}

void SendProgress::setProgress(double progress) {
    progress_ = progress;
    emit progressChanged();
}

void SendProgress::setTimeLeft(TimeLeft left) {
    // Without a formatter the text is empty. Comparing the texts means that a new estimate with
    // the same wording sends no signal.
    const QString text = timeLeftTextOf_ ? timeLeftTextOf_(left) : QString();
    if (text == timeLeftText_)
        return;
    timeLeftText_ = text;
    emit timeLeftChanged();
}

void SendProgress::listed(int photos) {
    setUploadsLeft(photos);
}

void SendProgress::runStarted(int total, bool endsWithCount) {
    runTotal_ = total;
    endsWithCount_ = endsWithCount;
    setUploading(true);
    setTimeLeft(std::nullopt);
    // With endsWithCount the count left stays as it was, for instance as listed set it.
    if (!endsWithCount)
        setUploadsLeft(total);
}

void SendProgress::runGrew(int completed) {
    // With a total of 5 and 2 completed, the total becomes 6 and 4 are left.
    ++runTotal_;
    setUploadsLeft(runTotal_ - completed);
}

void SendProgress::sending(const QString& name) {
    currentFileName_ = name;
    emit currentFileNameChanged();
}

void SendProgress::photoDone(int completed, TimeLeft left) {
    // The bar stays one photo behind: the third of 4 sets it to 2/4, and the first to 0.
    progress_ = runTotal_ > 0 ? double(completed - 1) / double(runTotal_) : 0;
    uploadsLeft_ = runTotal_ - completed;
    // Upload remaining ends with its list: photos passed over as uploaded may still follow.
    // Every value is set before any change is told, so that each listener sees them agree.
    const bool countReached = endsWithCount_ && completed == runTotal_;
    const bool wasUploading = uploading_;
    if (countReached) {
        progress_ = 0;
        uploading_ = false;
    }
    setTimeLeft(left);
    emit progressChanged();
    emit uploadsLeftChanged();
    if (wasUploading != uploading_)
        emit uploadingChanged();
}

bool SendProgress::bytesSent(int completed, double share, bool lastByte, TimeLeft left) {
    // A call within 50 ms of the last accepted one is dropped, except for the last byte.
    if (!lastByte && bytesShown_.isValid() && bytesShown_.elapsed() < 50)
        return false;
    bytesShown_.start();
    if (runTotal_ <= 0)
        return true;
    // Between the steps that photoDone sets, so that the bar meets the next step as the photo's
    // last byte goes.
    const double between = std::max(0.0, (double(completed) - 1.0 + share) / double(runTotal_));
    // A lower value, as when the share starts over, does not pull the bar back.
    if (between > progress_)
        setProgress(between);
    setTimeLeft(left);
    return true;
}

void SendProgress::runEnded(bool watchSending) {
    progress_ = 0;
    setTimeLeft(std::nullopt);
    emit progressChanged();
    if (!watchSending)
        setUploading(false);
}

void SendProgress::watchSending(bool sending, int waiting, bool runGoing) {
    progress_ = 0;
    if (sending) {
        // A new watch starts its own count, which watchAnswered divides by.
        watchDone_ = 0;
        setUploading(true);
        emit progressChanged();
        setUploadsLeft(waiting);
        return;
    }
    emit progressChanged();
    if (!runGoing)
        setUploading(false);
}

void SendProgress::watchAnswered(int waiting) {
    ++watchDone_;
    // Three answers with one still waiting give 3/4. Counting first keeps the divisor above zero
    // when nothing is waiting.
    setProgress(double(watchDone_) / double(watchDone_ + waiting));
}

void SendProgress::watchWaiting(int waiting) {
    setUploadsLeft(waiting);
}

} // namespace snapvane::session
