/*
 * Turns the events of an upload run into output for a person: on a terminal one status line
 * rewritten in place, elsewhere one line per event. The event methods update the counters, and
 * redraw() builds the whole line from them each time. Text that should stay on a terminal is
 * written between clearBar() and redraw(), so it takes the bar's place and the bar moves below it.
 * started() has to come first, as the speed is measured from there.
 */
#include "upload_progress.h"

#include "cli_support.h"

#include "app/upload/run_texts.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace snapvane::cli {

namespace {

// Asked again on each redraw, so the bar follows a resized window. If the size cannot be read, 80
// columns are assumed.
int terminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Both edges belong to the window: from column 0 to column 79 is 80 columns, hence the + 1.
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
#else
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
#endif
}

} // namespace

void UploadProgress::started() {
    clock_.start();
    redraw();
}

// done_ counts completed photos, so the one now starting is done_ + 1.
void UploadProgress::sending(const QString& name) {
    current_ = name;
    if (terminal_)
        redraw();
    else
        writeError(QStringLiteral("sending %1/%2 %3\n").arg(done_ + 1).arg(total_).arg(name));
}

void UploadProgress::answered(const upload::PhotoAnswer& answer) {
    // Refused photos count too, since their bytes were sent and belong in the speed.
    bytesDone_ += answer.length;
    if (answer.response.BasariDurumu)
        return;
    const QString message = QString::fromStdString(answer.response.Mesaj);
    if (terminal_) {
        clearBar();
        writeError(QStringLiteral("refused %1: %2\n").arg(answer.name, message));
        redraw();
    } else {
        writeError(QStringLiteral("refused %1/%2 %3: %4\n")
                       .arg(done_ + 1)
                       .arg(total_)
                       .arg(answer.name, message));
    }
}

void UploadProgress::completed(int count, bool refused) {
    done_ = count;
    // The photo is now part of done_; a share left over would count it twice in the bar.
    sentShare_ = 0;
    timeLeft_ = progress_.timeLeftText();
    if (terminal_)
        redraw();
    else if (!refused)
        writeError(QStringLiteral("uploaded %1/%2 %3%4\n")
                       .arg(done_)
                       .arg(total_)
                       .arg(current_, timeLeft_.isEmpty()
                                          ? QString()
                                          : QStringLiteral(" (%1)").arg(timeLeft_)));
}

void UploadProgress::sent(qint64 bytesSent, qint64 bytesTotal) {
    // A total of zero or less gives 0 and avoids the division.
    sentShare_ = bytesTotal > 0 ? std::clamp(double(bytesSent) / double(bytesTotal), 0.0, 1.0) : 0;
    timeLeft_ = progress_.timeLeftText();
    redraw();
}

void UploadProgress::skipped(const QString& name, const QString& reason) {
    const QString line = QStringLiteral("skipped %1: %2\n").arg(name, reason);
    clearBar();
    writeError(line);
    redraw();
}

void UploadProgress::linkWait(const QString& line) {
    if (line.isEmpty())
        return;
    clearBar();
    writeError(line + QLatin1Char('\n'));
    redraw();
}

// Speed in photos per second when photos take over a second each is unreadable, so the
// slower unit switches to seconds per photo.
QString UploadProgress::speed(double seconds) const {
    // Before the first completed photo there is no rate, and 1 / perSecond below would divide by
    // zero.
    if (done_ == 0 || seconds <= 0)
        return QStringLiteral("-");
    // 5 photos in 20 s are 0.25 per second, shown as "4.0 s/photo".
    const double perSecond = done_ / seconds;
    const QString photos = perSecond >= 1
                               ? QStringLiteral("%1 photos/s").arg(perSecond, 0, 'f', 1)
                               : QStringLiteral("%1 s/photo").arg(1 / perSecond, 0, 'f', 1);
    return QStringLiteral("%1, %2 MB/s").arg(photos).arg(bytesDone_ / 1e6 / seconds, 0, 'f', 1);
}

void UploadProgress::redraw() {
    if (!terminal_)
        return;
    const double seconds = clock_.isValid() ? clock_.elapsed() / 1000.0 : 0;
    const QString tail =
        QStringLiteral(" %1/%2  %3  %4  ")
            .arg(done_)
            .arg(total_)
            .arg(speed(seconds), timeLeft_.isEmpty() ? QStringLiteral("--") : timeLeft_);
    const int columns = terminalColumns();
    // A quarter of the width within limits: 80 columns give 20, 30 give 10, 200 give 30.
    const int barWidth = std::clamp(columns / 4, 10, 30);
    // With 20 cells, 3 of 10 photos done and half of the fourth sent, 20 * 3.5 / 10 fills 7.
    const int filled =
        total_ > 0 ? std::min(barWidth, int(barWidth * (done_ + sentShare_) / total_)) : 0;
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(barWidth - filled, QLatin1Char('.')) + QLatin1Char(']') + tail;
    // The name takes what is left, shortened from the front so the distinctive end stays.
    const int room = columns - 1 - int(line.size());
    // Below four columns there is no room for the dots and a letter.
    if (room > 3) {
        QString name = current_;
        if (name.size() > room)
            name = QStringLiteral("...") + name.right(room - 3);
        line += name;
    }
    // One column stays free so the line does not wrap, which "\r" could not undo.
    writeError(QStringLiteral("\r") + line.left(columns - 1) + QStringLiteral("\x1b[K"));
    barShown_ = true;
}

void UploadProgress::clearBar() {
    if (barShown_)
        writeError(QStringLiteral("\r\x1b[K"));
    barShown_ = false;
}

} // namespace snapvane::cli
