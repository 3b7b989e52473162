#include "app/upload/upload_run.h"

#include "app/service/event_service.h"
#include "app/service/request_error.h"
#include "app/upload/photo_listing.h"
#include "app/upload/run_failure_of.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace snapvane::upload {

namespace {

// Preparation has a pool of its own: the short disk steps of a photo's turn go to the global
// pool and never queue behind the photos prepared ahead.
QThreadPool* preparationPool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(QThread::idealThreadCount());
    }
    return pool;
}

QString fileNameOf(const std::filesystem::path& path) {
    return fromPath(path.filename());
}

void removeQuietly(const std::filesystem::path& file) {
    if (file.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

UploadRun::UploadRun(std::shared_ptr<const service::EventModel> event, std::filesystem::path folder,
                     QObject* parent)
    : QObject(parent), event_(std::move(event)), folder_(std::move(folder)),
      cacheRoot_(toPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))) {}

UploadRun::~UploadRun() = default;

int UploadRun::defaultLookahead() {
    // One more than the cores: a large photo that takes longer than a request does not leave the
    // next turn waiting.
    return std::max(2, QThread::idealThreadCount() + 1);
}

void UploadRun::setPhotos(std::vector<std::filesystem::path> photos) {
    given_ = std::move(photos);
}

void UploadRun::appendPhotos(const std::vector<std::filesystem::path>& photos) {
    waiting_.insert(waiting_.end(), photos.begin(), photos.end());
    if (running_)
        summary_.total += int(photos.size());
}

void UploadRun::start() {
    if (running_)
        return;
    running_ = true;
    [](QPointer<UploadRun> self) -> QCoro::Task<> {
        if (self)
            co_await self->execute();
    }(this);
}

void UploadRun::topUp() {
    // The photo whose turn comes next plus the ones prepared ahead of it.
    while (!waiting_.empty() && int(ahead_.size()) < lookahead_ + 1) {
        const std::filesystem::path source = waiting_.front();
        waiting_.pop_front();
        std::optional<BodyEvent> bodyEvent;
        if (event_)
            bodyEvent = BodyEvent{event_->EtkinlikId, event_->EtkinlikDizini};
        ahead_.push_back({source, prepareAheadOnWorker(preparationPool(), source, alreadyUploaded_,
                                                       std::move(bodyEvent))});
    }
}

void UploadRun::wakeLinkWait() {
    if (const std::shared_ptr<QTimer> timer = linkWaitTimer_.lock())
        timer->start(0);
}

void UploadRun::setLinkWait(QDateTime since, QDateTime next) {
    if (since == linkDownSince_ && next == nextLinkAttempt_)
        return;
    linkDownSince_ = std::move(since);
    nextLinkAttempt_ = std::move(next);
    emit linkWaitChanged();
}

QCoro::Task<std::optional<service::PhotoUploadResponse>> UploadRun::send(QByteArray body,
                                                                         QString fileName) {
    QPointer<UploadRun> self(this);
    while (true) {
        try {
            std::function<void(qint64, qint64)> onSent = [self, fileName](qint64 sent,
                                                                          qint64 total) {
                if (!self || total <= 0)
                    return;
                self->sentShare_ = double(sent) / double(total);
                emit self->sendProgress(fileName, sent, total);
            };
            service::PhotoUploadResponse response =
                co_await service::EventService::instance().uploadPhotoBody(body, std::move(onSent));
            if (self && linkRetry_) {
                linkRetry_->reset();
                setLinkWait({}, {});
            }
            co_return response;
        } catch (const service::RequestError& error) {
            if (!self || !linkRetry_ || !error.neverLeft())
                throw;
            std::fprintf(stderr, "upload run: %s; trying again later\n", error.what());
        }
        const QDateTime now = QDateTime::currentDateTime();
        const std::chrono::milliseconds pause = linkRetry_->nextPause();
        // The timer belongs to this wait, so that it still ends if the run goes away meanwhile.
        const auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        linkWaitTimer_ = timer;
        timer->start(pause);
        setLinkWait(linkDownSince_.isValid() ? linkDownSince_ : now, now.addMSecs(pause.count()));
        if (!self)
            co_return std::nullopt;
        co_await *timer;
        if (!self)
            co_return std::nullopt;
        linkWaitTimer_.reset();
        if (cancelCheck_ && cancelCheck_())
            co_return std::nullopt;
        setLinkWait(linkDownSince_, {});
        if (!self)
            co_return std::nullopt;
    }
}

QCoro::Task<> UploadRun::recorded() {
    if (!recording_)
        co_return;
    // Only the job is kept across the wait: the run may be gone when it ends.
    const WorkerJob<bool> job = std::move(*recording_);
    recording_.reset();
    co_await job.done;
}

void UploadRun::end(RunSummary::End how) {
    summary_.end = how;
    linkWaitTimer_.reset();
    if (linkRetry_)
        linkRetry_->reset();
    setLinkWait({}, {});
    sentShare_ = 0;
    // Photos prepared ahead are dropped; a job still running finishes unobserved.
    ahead_.clear();
    waiting_.clear();
    workFolder_.reset();
    running_ = false;
    emit finished();
}

void UploadRun::stop(const QString& name, RunFailure failure) {
    summary_.stoppedAt = name;
    summary_.failure = std::move(failure);
    end(RunSummary::End::stopped);
}

QCoro::Task<> UploadRun::execute() {
    QPointer<UploadRun> self(this);
    summary_ = {};
    completed_ = 0;
    sentShare_ = 0;
    pace_ = TimeLeftEstimator();

    std::vector<std::filesystem::path> list;
    if (given_) {
        list = *given_;
    } else {
        try {
            list = listPhotos(folder_);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            std::fprintf(stderr, "upload run: cannot list %s: %s\n",
                         fromPath(folder_).toUtf8().constData(),
                         whatOf(error).toUtf8().constData());
            stop({}, failureOf(RunFailure::Step::listing, fromPath(folder_), error));
            co_return;
        }
    }
    waiting_.insert(waiting_.begin(), list.begin(), list.end());
    summary_.total = int(waiting_.size());
    workFolder_ = std::make_shared<WorkFolder>(folder_, cacheRoot_);
    const std::shared_ptr<const service::EventModel> event = event_;

    while (true) {
        topUp();
        if (ahead_.empty())
            break;
        Ahead current = std::move(ahead_.front());
        ahead_.pop_front();
        co_await current.job.done;
        if (!self)
            co_return;
        const QString name = fileNameOf(current.source);

        PreparedPhoto prepared;
        RunFailure::Step step = RunFailure::Step::preparing;
        std::filesystem::path workFile;
        std::exception_ptr failure;
        try {
            prepared = current.job.take();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && prepared.skip) {
            summary_.skipped.push_back({name, *prepared.skip});
            emit photoSkipped(name, *prepared.skip);
            if (!self)
                co_return;
            continue;
        }
        if (!failure && cancelCheck_ && cancelCheck_()) {
            co_await recorded();
            if (self)
                end(RunSummary::End::cancelled);
            co_return;
        }
        if (!failure && prepared.alreadyUploaded) {
            ++summary_.alreadyUploaded;
            emit photoAlreadyUploaded(name);
            if (!self)
                co_return;
            continue;
        }
        if (!failure && sendDecision_ && !sendDecision_(current.source)) {
            ++summary_.passedOver;
            emit photoPassedOver(name);
            if (!self)
                co_return;
            continue;
        }

        if (!failure) {
            try {
                step = RunFailure::Step::writing;
                const std::shared_ptr<WorkFolder> folder = workFolder_;
                const auto expectedLength = std::int64_t(prepared.jpeg.size());
                auto writing =
                    writeWorkFileOnWorker(folder, current.source, std::move(prepared.jpeg));
                co_await writing.done;
                workFile = writing.take();
                if (!self) {
                    removeQuietly(workFile);
                    co_return;
                }

                step = RunFailure::Step::measuring;
                auto measuring = fileLengthOnWorker(workFile);
                co_await measuring.done;
                const std::int64_t length = measuring.take();
                if (!self) {
                    removeQuietly(workFile);
                    co_return;
                }

                const QString fileName = fileNameOf(workFile);
                emit sending(fileName);
                if (!self) {
                    removeQuietly(workFile);
                    co_return;
                }

                step = RunFailure::Step::sending;
                if (!event)
                    throw std::runtime_error("no event was chosen");
                // The body made ahead names what the work file was expected to be; it is used
                // only when that is what the measuring found.
                QByteArray body;
                if (!prepared.body.isEmpty() && length == expectedLength &&
                    fileName == fileNameOf(current.source)) {
                    body = std::move(prepared.body);
                } else {
                    prepared.body.clear();
                    auto composing =
                        prepared.base64.empty()
                            ? uploadBodyOfFileOnWorker(event->EtkinlikId, event->EtkinlikDizini,
                                                       fileName.toStdString(), workFile)
                            : uploadBodyOnWorker(event->EtkinlikId, event->EtkinlikDizini,
                                                 fileName.toStdString(), length,
                                                 std::move(prepared.base64));
                    co_await composing.done;
                    body = composing.take();
                    if (!self) {
                        removeQuietly(workFile);
                        co_return;
                    }
                }
                co_await recorded();
                if (!self) {
                    removeQuietly(workFile);
                    co_return;
                }
                const std::optional<service::PhotoUploadResponse> sent =
                    co_await send(std::move(body), fileName);
                if (!self) {
                    removeQuietly(workFile);
                    co_return;
                }
                sentShare_ = 0;
                if (!sent) {
                    removeQuietly(workFile);
                    end(RunSummary::End::cancelled);
                    co_return;
                }
                const service::PhotoUploadResponse& response = *sent;
                if (response.BasariDurumu && journal_) {
                    // Committed while the next photo's work file is written; the next request
                    // and the run's end wait for it, so a crash can only ever lose the photo
                    // that was on its way.
                    recording_ = recordAcceptedOnWorker(
                        journal_, journalScope_,
                        journal::AcceptedUpload{prepared.fingerprint, prepared.sha256,
                                                response.KayitNo});
                }
                emit answered(PhotoAnswer{current.source, fileName, length, response});
                if (!self) {
                    removeQuietly(workFile);
                    co_return;
                }

                step = RunFailure::Step::removing;
                auto removing = removeFileOnWorker(workFile);
                co_await removing.done;
                removing.take();
                workFile.clear();
                if (!self)
                    co_return;
                if (response.BasariDurumu)
                    ++summary_.accepted;
                else
                    summary_.refused.push_back({fileName, QString::fromStdString(response.Mesaj)});
            } catch (...) {
                failure = std::current_exception();
            }
        }

        if (failure) {
            QString path;
            if (step == RunFailure::Step::writing && workFolder_)
                path = fromPath(workFolder_->target(current.source));
            else if (step == RunFailure::Step::measuring || step == RunFailure::Step::removing)
                path = fromPath(workFile);
            removeQuietly(workFile);
            std::fprintf(stderr, "upload run: stopped at %s: %s\n", name.toUtf8().constData(),
                         whatOf(failure).toUtf8().constData());
            co_await recorded();
            if (self)
                stop(name, failureOf(step, path, failure));
            co_return;
        }

        ++completed_;
        pace_.photoDone(TimeLeftEstimator::Clock::now());
        emit photoDone(completed_);
        if (!self)
            co_return;
        if (stopAfter_ > 0 && completed_ >= stopAfter_)
            break;
    }
    co_await recorded();
    if (self)
        end(RunSummary::End::finished);
}

} // namespace snapvane::upload
