/*
 * Drives an upload run as one coroutine: start() launches execute(), which builds the list, keeps
 * preparations going ahead on workers and takes the photos' turns one after another. A turn
 * decides whether to send, writes a work file, sends the request, journals the result and removes
 * the file. A failed step travels as StepFailed and becomes an outcome, which execute() hands to
 * end() or stop(). The run may be destroyed during a wait, so its members may be touched
 * afterwards only once a QPointer has shown that it still exists.
 */
#include "app/upload/upload_run.h"

#include "app/service/request_error.h"
#include "app/upload/photo_listing.h"
#include "app/upload/run_failure_of.h"
#include "app/upload/run_turn_errors.h"
#include "app/upload/upload_logging.h"
#include "app/upload/work_file.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <QCoroFuture>

#include <algorithm>

namespace snapvane::upload {

namespace {

// Preparation has a pool of its own: the short disk steps of a photo's turn go to the global
// pool and never queue behind the photos prepared ahead.
QThreadPool* preparationPool() {
    // The application owns the pool; QPointer turns null when it is destroyed with it, and the
    // next call makes a new one.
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

// Awaits a worker step of `run`'s turn; its failure becomes the turn's, at `step`.
template <typename T>
QCoro::Task<T> stepOf(QPointer<UploadRun> run, RunFailure::Step step, QString path,
                      WorkerJob<T>& job) {
    co_await job.done;
    // Checked before the result is taken, so that a destroyed run unwinds as RunGone even if the
    // step failed.
    if (!run)
        throw RunGone{};
    try {
        co_return job.take();
    } catch (...) {
        // The original exception is kept, because failureOf() sorts it by type later.
        throw StepFailed{step, std::move(path), std::current_exception()};
    }
}

} // namespace

// The cache location is read here and depends on the application's name, which must be set before
// a run is created.
UploadRun::UploadRun(std::shared_ptr<const service::EventModel> event, std::filesystem::path folder,
                     std::shared_ptr<PhotoUploader> uploader, QObject* parent)
    : QObject(parent), event_(std::move(event)), folder_(std::move(folder)),
      uploader_(std::move(uploader)),
      cacheRoot_(toPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))) {}

UploadRun::~UploadRun() = default;

// Eight cores give 9, a single core gives 2.
int UploadRun::defaultLookahead() {
    // One more than the cores: a large photo that takes longer than a request does not leave the
    // next turn waiting.
    return std::max(2, QThread::idealThreadCount() + 1);
}

// Replaces the folder listing, even when the list is empty: such a run does not read the folder.
void UploadRun::setPhotos(std::vector<std::filesystem::path> photos) {
    given_ = std::move(photos);
}

void UploadRun::appendPhotos(const std::vector<std::filesystem::path>& photos) {
    waiting_.insert(waiting_.end(), photos.begin(), photos.end());
    // Before a start the photos only wait here, and takeList() counts them with the rest; during a
    // run the total has to grow at once.
    if (running_)
        summary_.total += int(photos.size());
}

// Switches settling along with retrying, so it must be called before setSettleLostPhotos(), not
// after, when only settling is wanted.
void UploadRun::setLinkRetry(std::optional<RetryBackoff> pauses) {
    retryLink_ = pauses.has_value();
    settleLost_ = retryLink_;
    link_ = LinkState(pauses.value_or(RetryBackoff()));
}

// Turns on settling without touching retryLink_.
void UploadRun::setSettleLostPhotos(RetryBackoff pauses) {
    settleLost_ = true;
    link_ = LinkState(pauses);
}

// Taken as the count's basis at the next start; without one, execute() marks a count as due.
void UploadRun::setExpectedCount(std::optional<std::int64_t> count) {
    givenCount_ = count;
}

void UploadRun::start() {
    // A second start during a run does nothing.
    if (running_)
        return;
    running_ = true;
    // The pointer is a parameter, not a capture: the coroutine keeps its parameters, while the
    // captures would go with the temporary lambda.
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
        // Without an event no body can be made ahead; requestBody() then stops the run when a
        // photo is to be sent.
        if (event_)
            bodyEvent = BodyEvent{event_->EtkinlikId, event_->EtkinlikDizini};
        ahead_.push_back({source, prepareAheadOnWorker(preparationPool(), source, alreadyUploaded_,
                                                       std::move(bodyEvent))});
    }
}

void UploadRun::wakeLinkWait() {
    // The timer is held weakly, so outside a wait there is nothing to wake. Restarting it with 0
    // makes it fire on the next pass of the event loop instead of after the rest of the pause.
    if (const std::shared_ptr<QTimer> timer = linkWaitTimer_.lock())
        timer->start(0);
}

// False means that the run has already been reported as stopped and finished() emitted, so
// execute() only returns.
bool UploadRun::takeList() {
    std::vector<std::filesystem::path> list;
    if (given_) {
        list = *given_;
    } else {
        try {
            list = listPhotos(folder_);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qCWarning(lcUpload, "upload run: cannot list %s: %s", qUtf8Printable(fromPath(folder_)),
                      qUtf8Printable(whatOf(error)));
            stop({}, failureOf(RunFailure::Step::listing, fromPath(folder_), error));
            return false;
        }
    }
    // Listed photos go before those appended earlier, and the total covers both: 5 listed and 2
    // appended make 7.
    waiting_.insert(waiting_.begin(), list.begin(), list.end());
    summary_.total = int(waiting_.size());
    return true;
}

QCoro::Task<> UploadRun::execute() {
    // The object can be started again, so what the last run counted is cleared first.
    summary_ = {};
    acceptedInRun_.clear();
    completed_ = 0;
    sentShare_ = 0;
    pace_ = TimeLeftEstimator();
    countBasis_ = givenCount_;
    acceptedSinceCount_ = 0;
    countDue_ = !givenCount_;
    othersUploading_ = false;
    if (!takeList())
        co_return;
    const QPointer<UploadRun> alive(this);
    const bool settled = co_await settleEarlierRuns();
    if (!alive)
        co_return;
    // Nothing of this run's list has been sent yet; the run ends as cancelled.
    if (!settled) {
        end(RunSummary::End::cancelled);
        co_return;
    }
    // Shared, so that a turn can keep the folder while the run itself goes away.
    workFolder_ = std::make_shared<WorkFolder>(folder_, cacheRoot_);

    std::optional<TurnOutcome> ended;
    try {
        while (!ended) {
            // Refilled before each turn, which also picks up photos appended meanwhile.
            topUp();
            if (ahead_.empty())
                break;
            // Moved into this frame, because takeTurn() works on a reference across its waits and
            // ahead_ may vanish with the run.
            Ahead current = std::move(ahead_.front());
            ahead_.pop_front();
            TurnOutcome outcome = co_await takeTurn(current);
            if (outcome.kind == TurnOutcome::Kind::cancelled ||
                outcome.kind == TurnOutcome::Kind::failed) {
                ended = std::move(outcome);
            } else if (outcome.kind == TurnOutcome::Kind::answered ||
                       outcome.kind == TurnOutcome::Kind::inDoubt) {
                // Skipped, duplicate and passed-over photos do not count here: their quick turns
                // would make the pace look too fast, and they do not use up stopAfter_.
                ++completed_;
                pace_.photoDone(TimeLeftEstimator::Clock::now());
                emit photoDone(completed_);
                // Leaves `ended` empty, so reaching the limit counts as finished.
                if (stopAfter_ > 0 && completed_ >= stopAfter_)
                    break;
            }
        }
    } catch (const RunGone&) {
        // No member may be touched any more, and nobody is left to be told.
        co_return;
    }
    QPointer<UploadRun> self(this);
    // The last journal entry must be written before the end is announced.
    co_await recorded();
    if (!self)
        co_return;
    if (!ended)
        end(RunSummary::End::finished);
    else if (ended->kind == TurnOutcome::Kind::cancelled)
        end(RunSummary::End::cancelled);
    else
        stop(ended->name, std::move(ended->failure));
}

// Only StepFailed is turned into an outcome here; RunGone passes through to execute().
QCoro::Task<UploadRun::TurnOutcome> UploadRun::takeTurn(Ahead& current) {
    const QString name = fileNameOf(current.source);
    try {
        co_return co_await turnSteps(current, name);
    } catch (const StepFailed& failed) {
        qCWarning(lcUpload, "upload run: stopped at %s: %s", qUtf8Printable(name),
                  qUtf8Printable(whatOf(failed.error)));
        co_return TurnOutcome{TurnOutcome::Kind::failed, name,
                              failureOf(failed.step, failed.path, failed.error)};
    }
}

// Prepared, decided, written, measured, sent, recorded, answered, removed, counted: in this
// order, so that the folder and the service see one photo at a time.
QCoro::Task<UploadRun::TurnOutcome> UploadRun::turnSteps(Ahead& current, const QString& name) {
    const QPointer<UploadRun> self(this);
    PreparedPhoto prepared =
        co_await stepOf(self, RunFailure::Step::preparing, QString(), current.job);
    // Decided before the work file is written, so a photo that is not sent leaves the folder
    // untouched.
    if (const auto decided = decideBeforeSending(prepared, current.source, name))
        co_return TurnOutcome{*decided, name, {}};

    // A copy of its own keeps the folder alive should the run be destroyed during a wait.
    const std::shared_ptr<WorkFolder> folder = workFolder_;
    // Read before the bytes are moved into the writing job on the next line.
    const auto expectedLength = std::int64_t(prepared.jpeg.size());
    auto writing = writeWorkFileOnWorker(folder, current.source, std::move(prepared.jpeg));
    WorkFile file(co_await stepOf(self, RunFailure::Step::writing,
                                  fromPath(folder->target(current.source)), writing));
    auto measuring = fileLengthOnWorker(file.path());
    const std::int64_t length =
        co_await stepOf(self, RunFailure::Step::measuring, fromPath(file.path()), measuring);

    const QString fileName = fileNameOf(file.path());
    emit sending(fileName);
    // The body made ahead names what the work file was expected to be; it serves only when that
    // is what the measuring found.
    if (length != expectedLength || fileName != name)
        prepared.body.clear();
    QByteArray body = co_await requestBody(prepared, file.path(), length);
    // The previous photo's journal entry has to be complete before this request goes out.
    // recorded() does not report a destroyed run, hence the check after it.
    co_await recorded();
    if (!self)
        throw RunGone{};
    // A cancel at this point leaves no doubt, since this photo's request has not been sent.
    if (!co_await readCountIfDue())
        co_return TurnOutcome{TurnOutcome::Kind::cancelled, name, {}};
    Settlement settlement;
    // `settlement` is filled in by reference and tells below how a lost request was settled.
    Delivery delivery = co_await sendUntilSettled(std::move(body), fileName, prepared, settlement);
    sentShare_ = 0;
    if (delivery.kind == Delivery::Kind::cancelled) {
        // Cancelled while a lost request was being settled: the photo may have arrived, so it is
        // listed as in doubt. Any other cancel leaves no entry.
        if (settlement.kind == Settlement::Kind::cancelled) {
            summary_.inDoubt.push_back({fileName, RunSummary::InDoubt::Why::notAsked});
            emit photoInDoubt(summary_.inDoubt.back());
        }
        co_return TurnOutcome{TurnOutcome::Kind::cancelled, name, {}};
    }
    const bool inDoubt = delivery.kind == Delivery::Kind::lost;
    const service::PhotoUploadResponse& response = delivery.response;
    // Committed while the next photo's work file is written; the next request and the run's end
    // wait for it, so a crash can only ever lose the photo that was on its way.
    const std::string markName = prepared.fingerprint.name;
    marked_.clear();
    if (inDoubt) {
        summary_.inDoubt.push_back({fileName, settlement.why});
        emit photoInDoubt(summary_.inDoubt.back());
        // The journal job gets copies of scope and name, as it may still run when the turn and the
        // run are gone.
        if (journal_)
            recording_ = journalOnWorker(journal_, [scope = journalScope_, markName](auto& j) {
                return j.markInDoubt(scope, markName);
            });
    } else {
        // An accepted photo is recorded with its hash, a refused one has its mark taken back so
        // that it does not count as in doubt later.
        if (response.BasariDurumu && journal_) {
            recording_ = recordAcceptedOnWorker(
                journal_, journalScope_,
                journal::AcceptedUpload{prepared.fingerprint, prepared.sha256, response.KayitNo});
        } else if (journal_) {
            recording_ = journalOnWorker(journal_, [scope = journalScope_, markName](auto& j) {
                return j.forgetMark(scope, markName);
            });
        }
        // Remembered even without a journal, so that copies within this run are still found; the
        // first name stays.
        if (response.BasariDurumu)
            acceptedInRun_.emplace(prepared.sha256, name);
        emit answered(PhotoAnswer{current.source, fileName, length, response,
                                  settlement.kind == Settlement::Kind::arrived});
    }

    // The file goes for photos in doubt as well; only then does the turn end.
    auto removing = removeFileOnWorker(file.path());
    co_await stepOf(self, RunFailure::Step::removing, fromPath(file.path()), removing);
    // Released only once the removal has succeeded; a failed one leaves the turn through
    // StepFailed before this.
    file.release();
    if (inDoubt)
        co_return TurnOutcome{TurnOutcome::Kind::inDoubt, name, {}};
    if (settlement.kind == Settlement::Kind::arrived) {
        // Already in the count read while settling it.
        ++summary_.accepted;
        summary_.settledByCount.push_back(fileName);
    } else {
        // Only an answered photo adds to acceptedSinceCount_; adding a settled one would count it
        // twice.
        tally(response, fileName);
    }
    co_return TurnOutcome{TurnOutcome::Kind::answered, name, {}};
}

// An empty result means that the photo is to be sent. The order matters: a skip is reported even
// when the run is being cancelled, an earlier doubt is named before any other reason to pass over,
// and the send decision is asked last, only for photos that would really go out.
std::optional<UploadRun::TurnOutcome::Kind>
UploadRun::decideBeforeSending(const PreparedPhoto& prepared, const std::filesystem::path& source,
                               const QString& name) {
    if (prepared.skip) {
        summary_.skipped.push_back({name, *prepared.skip});
        emit photoSkipped(name, *prepared.skip);
        return TurnOutcome::Kind::skipped;
    }
    if (cancelCheck_ && cancelCheck_())
        return TurnOutcome::Kind::cancelled;
    // Left out when sendInDoubt_ asks for such photos to be sent again.
    if (alreadyUploaded_ && !sendInDoubt_ &&
        std::find(earlierDoubts_.begin(), earlierDoubts_.end(), prepared.fingerprint) !=
            earlierDoubts_.end()) {
        summary_.inDoubt.push_back({name, RunSummary::InDoubt::Why::earlierRun});
        emit photoInDoubt(summary_.inDoubt.back());
        return TurnOutcome::Kind::inDoubt;
    }
    if (prepared.alreadyUploaded) {
        ++summary_.alreadyUploaded;
        emit photoAlreadyUploaded(name);
        return TurnOutcome::Kind::alreadyUploaded;
    }
    if (const std::optional<QString> earlier = duplicateOf(prepared, name)) {
        summary_.duplicates.push_back({name, *earlier});
        emit photoDuplicate(name, *earlier);
        return TurnOutcome::Kind::duplicate;
    }
    if (sendDecision_ && !sendDecision_(source)) {
        ++summary_.passedOver;
        emit photoPassedOver(name);
        return TurnOutcome::Kind::passedOver;
    }
    return std::nullopt;
}

std::optional<QString> UploadRun::duplicateOf(const PreparedPhoto& prepared,
                                              const QString& name) const {
    // Without a hash there is nothing to compare, and photos lacking one must not match each
    // other.
    if (sendDuplicates_ || prepared.sha256.empty())
        return std::nullopt;
    if (accepted_)
        if (const auto earlier = accepted_->uploadedAs(prepared.sha256, name.toStdString()))
            return QString::fromStdString(*earlier);
    // A card copied twice into one folder: the second copy follows the first in the same run.
    const auto inRun = acceptedInRun_.find(prepared.sha256);
    // The same name is no copy. With A.jpg accepted, B.jpg with equal bytes returns A.jpg.
    if (inRun != acceptedInRun_.end() && inRun->second != name)
        return inRun->second;
    return std::nullopt;
}

// Uses the first source that is there: the body made ahead, the encoded bytes kept from the
// preparation, or the work file read again.
QCoro::Task<QByteArray> UploadRun::requestBody(PreparedPhoto& prepared,
                                               const std::filesystem::path& workFile,
                                               std::int64_t length) {
    if (!event_)
        throw StepFailed{RunFailure::Step::sending,
                         {},
                         std::make_exception_ptr(std::runtime_error("no event was chosen"))};
    if (!prepared.body.isEmpty())
        co_return std::move(prepared.body);
    const std::string fileName = workFile.filename().string();
    auto composing = prepared.base64.empty()
                         ? uploadBodyOfFileOnWorker(event_->EtkinlikId, event_->EtkinlikDizini,
                                                    fileName, workFile)
                         : uploadBodyOnWorker(event_->EtkinlikId, event_->EtkinlikDizini, fileName,
                                              length, std::move(prepared.base64));
    // Composing counts as part of sending, so its failure is reported under that step.
    co_return co_await stepOf(QPointer<UploadRun>(this), RunFailure::Step::sending, QString(),
                              composing);
}

void UploadRun::tally(const service::PhotoUploadResponse& response, const QString& fileName) {
    if (response.BasariDurumu) {
        ++summary_.accepted;
        ++acceptedSinceCount_;
    } else
        summary_.refused.push_back({fileName, QString::fromStdString(response.Mesaj)});
}

QCoro::Task<> UploadRun::recorded() {
    if (!recording_)
        co_return;
    // Only the job is kept across the wait: the run may be gone when it ends.
    const WorkerJob<bool> job = std::move(*recording_);
    // Emptied before the wait, since afterwards the member may no longer exist. Callers check for
    // the run themselves.
    recording_.reset();
    co_await job.done;
}

void UploadRun::end(RunSummary::End how) {
    summary_.end = how;
    linkWaitTimer_.reset();
    // Read before reached() changes it, so listeners are told only if the link was down, and then
    // find it up.
    const bool wasDown = link_.down();
    link_.reached();
    if (wasDown)
        emit linkWaitChanged();
    sentShare_ = 0;
    // Photos prepared ahead are dropped; a job still running finishes unobserved.
    ahead_.clear();
    waiting_.clear();
    workFolder_.reset();
    running_ = false;
    // Emitted last, with running_ already false, so that a slot can start the run again.
    emit finished();
}

void UploadRun::stop(const QString& name, RunFailure failure) {
    // Set before end(), whose finished() lets listeners read the summary. The name is empty when
    // the listing failed.
    summary_.stoppedAt = name;
    summary_.failure = std::move(failure);
    end(RunSummary::End::stopped);
}

} // namespace snapvane::upload
