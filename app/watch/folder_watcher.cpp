/*
 * Turns timer ticks and change notifications into looks at the folder, at most one of which runs
 * at a time. The triggers only raise a flag through requestLook(); look() lowers the flags and
 * goes round again while one is up, so a request made during a look is served by the same
 * coroutine. Each round feeds the tracker from a worker's result, then decode-checks what has
 * settled and reports it by signal. The object can be stopped or destroyed while a worker runs, so
 * the coroutine tests for both after each wait.
 */
#include "app/watch/folder_watcher.h"

#include "app/watch/watch_steps.h"

#include <QCoroFuture>
#include <QPointer>

namespace snapvane::watch {

FolderWatcher::FolderWatcher(QString folder, QObject* parent)
    : FolderWatcher(std::move(folder), Timing{}, parent) {}

FolderWatcher::FolderWatcher(QString folder, Timing timing, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), folderPath_(upload::toPath(folder_)),
      timing_(timing), tracker_(timing.settle) {
    relistTimer_.setInterval(timing_.relist);
    pollTimer_.setSingleShot(true);
    pollTimer_.setInterval(timing_.poll);
    connect(&relistTimer_, &QTimer::timeout, this, [this] { requestLook(true); });
    connect(&pollTimer_, &QTimer::timeout, this, [this] { requestLook(false); });
    connect(&notifier_, &QFileSystemWatcher::directoryChanged, this, [this] { requestLook(true); });
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::markKnown(const QStringList& paths) {
    for (const QString& path : paths)
        tracker_.markKnown(upload::toPath(path));
}

void FolderWatcher::start() {
    if (running_)
        return;
    running_ = true;
    // Without it (watch limit reached, a file system without notification) the periodic look
    // still finds every photo, only later.
    if (timing_.notifications)
        notifier_.addPath(folder_);
    relistTimer_.start();
    requestLook(true);
}

void FolderWatcher::stop() {
    running_ = false;
    relistTimer_.stop();
    pollTimer_.stop();
    if (!notifier_.directories().isEmpty())
        notifier_.removePaths(notifier_.directories());
}

// Signals changes only: readable_ begins as true, so a folder that lists at the first look emits
// nothing, and a second failure in a row stays silent even with another reason.
void FolderWatcher::setReadable(bool readable, const QString& reason) {
    if (readable_ == readable)
        return;
    readable_ = readable;
    emit folderReadableChanged(readable, reason);
}

void FolderWatcher::requestLook(bool wholeFolder) {
    if (!running_)
        return;
    (wholeFolder ? wholeFolderWanted_ : waitingFilesWanted_) = true;
    if (looking_)
        return;
    looking_ = true;
    // The lambda captures nothing and takes the pointer as a parameter, since parameters are
    // copied into the coroutine frame while captures would die with the temporary lambda.
    [](QPointer<FolderWatcher> self) -> QCoro::Task<> { co_await self->look(); }(this);
}

QCoro::Task<> FolderWatcher::look() {
    QPointer<FolderWatcher> self(this);
    while (wholeFolderWanted_ || waitingFilesWanted_) {
        const bool wholeFolder = wholeFolderWanted_;
        // Both flags are lowered before the first wait, so a request that comes in meanwhile
        // raises one again and gets its own round. A whole-folder round also answers a
        // waiting-files request.
        wholeFolderWanted_ = false;
        waitingFilesWanted_ = false;

        if (wholeFolder) {
            auto scanning = scanFolderOnWorker(folderPath_);
            co_await scanning.done;
            if (!self || !running_)
                co_return;
            try {
                // take() rethrows a listing error before observeFolder() is entered, so a failed
                // listing leaves the tracker as it was.
                tracker_.observeFolder(scanning.take(), ArrivalTracker::Clock::now());
                // A folder that was deleted and made again needs a fresh notification.
                if (timing_.notifications && notifier_.directories().isEmpty())
                    notifier_.addPath(folder_);
                setReadable(true, QString());
            } catch (const std::exception& error) {
                setReadable(false, QString::fromLocal8Bit(error.what()));
            }
        } else {
            const std::vector<std::filesystem::path> files = tracker_.waiting();
            auto reading = readSignaturesOnWorker(files);
            co_await reading.done;
            if (!self || !running_)
                co_return;
            const std::vector<std::optional<FileSignature>> signatures = reading.take();
            const auto now = ArrivalTracker::Clock::now();
            for (std::size_t i = 0; i < files.size(); ++i)
                tracker_.observeFile(files[i], signatures[i], now);
        }

        for (const FolderEntry& settled : tracker_.takeSettled(ArrivalTracker::Clock::now())) {
            auto checking = checkArrivalOnWorker(settled.path);
            co_await checking.done;
            if (!self || !running_)
                co_return;
            const ArrivalCheck check = checking.take();
            const QString path = upload::fromPath(settled.path);
            // A file that is gone has no signature, which also differs, so the decode result
            // counts only while the signature is unchanged.
            if (check.signatureAfter != settled.signature) {
                // Written to (or removed) while it was being decoded: judge it again later.
                tracker_.observeFile(settled.path, check.signatureAfter,
                                     ArrivalTracker::Clock::now());
            } else if (!check.decodes) {
                tracker_.reject(settled.path, settled.signature);
                emit notAPhoto(path);
            } else if (tracker_.accept(settled.path, settled.signature)) {
                emit photoArrived(path);
            }
            // A slot of the signals above may have stopped or deleted this watcher.
            if (!self || !running_)
                co_return;
        }
    }
    // No wait lies between the loop's last test and this line, so no request can slip in unserved.
    looking_ = false;
    if (tracker_.isWaiting())
        pollTimer_.start();
}

} // namespace snapvane::watch
