/*
 * Carries a photo's request through to an answer, a verdict by count or a cancel.
 * sendUntilSettled() marks the photo in the journal, passes it to send() and gives a lost one to
 * settle(), whose verdict ends the loop or starts another round. Both sides of the comparison rest
 * on countBasis_ plus acceptedSinceCount_, so a count has to be known before a photo goes out.
 * settleEarlierRuns() applies the same test to a mark found in the journal. The run may be
 * destroyed while a coroutine is suspended; RunGone then unwinds the callers before a member is
 * touched.
 */
#include "app/upload/upload_run.h"

// The run's requests and the link: a photo's request tried again while the link is down, and a
// photo lost on its way settled by the event's photo count, also after a run that was killed.

#include "app/service/request_error.h"
#include "app/upload/run_turn_errors.h"
#include "app/upload/upload_logging.h"

#include <QPointer>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>

namespace snapvane::upload {

// `body` is a reference held across suspensions, so the caller's bytes must outlive this
// coroutine; sendUntilSettled() keeps them in its own frame. A failed request ends in StepFailed,
// in `lost`, or in a pause and another round.
QCoro::Task<UploadRun::Delivery> UploadRun::send(const QByteArray& body, QString fileName) {
    const QPointer<UploadRun> self(this);
    while (true) {
        try {
            PhotoUploader::BodyProgress onSent = [self, fileName](qint64 sent, qint64 total) {
                // A total of zero or less gives no share and must not reach the division.
                if (!self || total <= 0)
                    return;
                self->sentShare_ = double(sent) / double(total);
                emit self->sendProgress(fileName, sent, total);
            };
            service::PhotoUploadResponse response =
                co_await uploader_->upload(body, std::move(onSent));
            if (!self)
                throw RunGone{};
            linkReached();
            co_return Delivery{Delivery::Kind::answered, std::move(response)};
        } catch (const RunGone&) {
            // Passed on untouched; the catch-all below would otherwise turn it into StepFailed.
            throw;
        } catch (const service::RequestError& error) {
            if (!self)
                throw RunGone{};
            // Each kind of error has its own switch: retryLink_ for a request that never left,
            // settleLost_ for one that did. With only settleLost_ on, a connection that cannot be
            // opened ends the step, while a lost request still goes to settle().
            if (error.neverLeft() ? !retryLink_ : !settleLost_) {
                // A request that did go out keeps its mark, because the photo may have arrived.
                if (error.neverLeft())
                    forgetMarkNeverSent();
                throw StepFailed{RunFailure::Step::sending, {}, std::current_exception()};
            }
            if (!error.neverLeft()) {
                qCWarning(lcUpload, "upload run: %s lost on its way: %s", qUtf8Printable(fileName),
                          error.what());
                co_return Delivery{Delivery::Kind::lost, {}};
            }
            qCWarning(lcUpload, "upload run: %s; trying again later", error.what());
        } catch (...) {
            if (!self)
                throw RunGone{};
            throw StepFailed{RunFailure::Step::sending, {}, std::current_exception()};
        }
        // The wait stands after the handlers because C++ allows no co_await inside a catch block.
        if (!co_await waitForLink()) {
            forgetMarkNeverSent();
            co_return Delivery{Delivery::Kind::cancelled, {}};
        }
    }
}

// `settlement` is written only after a request was lost. It then tells why a photo stays in doubt,
// or that an acceptance came from the count and not from an answer.
QCoro::Task<UploadRun::Delivery> UploadRun::sendUntilSettled(QByteArray body, QString fileName,
                                                             const PreparedPhoto& prepared,
                                                             Settlement& settlement) {
    const QPointer<UploadRun> self(this);
    while (true) {
        // Marked before every attempt, so that a run killed during the request leaves
        // settleEarlierRuns() something to settle.
        co_await markOnItsWay(prepared);
        if (!self)
            throw RunGone{};
        Delivery delivery = co_await send(body, fileName);
        if (delivery.kind != Delivery::Kind::lost)
            co_return delivery;
        settlement = co_await settle(fileName);
        if (!self)
            throw RunGone{};
        switch (settlement.kind) {
        case Settlement::Kind::notArrived:
            // Not a second copy: the service's count shows it holds none.
            qCWarning(lcUpload, "upload run: %s did not arrive; sending it again",
                      qUtf8Printable(fileName));
            continue;
        case Settlement::Kind::arrived:
            qCWarning(lcUpload, "upload run: %s arrived, as the event's count shows",
                      qUtf8Printable(fileName));
            co_return Delivery{Delivery::Kind::answered, service::PhotoUploadResponse{true, {}, 0}};
        case Settlement::Kind::inDoubt:
            co_return delivery;
        case Settlement::Kind::cancelled:
            // The mark is left alone here: whether the photo arrived is still unknown.
            co_return Delivery{Delivery::Kind::cancelled, {}};
        }
    }
}

// Asks the service how many photos the event holds once the link is back, and compares with
// what it held before the photo went out.
QCoro::Task<UploadRun::Settlement> UploadRun::settle(const QString& fileName) {
    const QPointer<UploadRun> self(this);
    using Why = RunSummary::InDoubt::Why;
    uploader_->dropConnections();
    // Worked out before the loop, since the count read below overwrites both parts. With a basis
    // of 40 and 3 photos accepted since, 43 is expected: reading 43 means not arrived, 44 arrived,
    // and 42 or 45 leaves the photo in doubt.
    const std::optional<std::int64_t> expected =
        countBasis_ ? std::optional(*countBasis_ + acceptedSinceCount_) : std::nullopt;
    while (true) {
        if (!co_await waitForLink())
            co_return Settlement{Settlement::Kind::cancelled, Why::notAsked};
        try {
            const std::int64_t count = co_await uploader_->storedPhotos(event_->EtkinlikId);
            if (!self)
                throw RunGone{};
            // The new basis serves the photos that follow, whatever the verdict on this one. If
            // this photo arrived, the count already includes it.
            countBasis_ = count;
            acceptedSinceCount_ = 0;
            // A photo not stored goes again with the link still counted as down, so that a
            // service that keeps losing it is tried after ever longer pauses.
            if (count != expected)
                linkReached();
            if (!expected) {
                qCWarning(lcUpload, "upload run: %s stays in doubt: no earlier count",
                          qUtf8Printable(fileName));
                co_return Settlement{Settlement::Kind::inDoubt, Why::countUnreadable};
            }
            if (count == *expected)
                co_return Settlement{Settlement::Kind::notArrived, {}};
            if (count == *expected + 1 && !othersUploading_)
                co_return Settlement{Settlement::Kind::arrived, {}};
            // From here on growth by one no longer counts as arrival, while an unchanged count is
            // still taken as not arrived.
            othersUploading_ = true;
            qCWarning(lcUpload, "upload run: %s stays in doubt: the count is %lld, expected %lld",
                      qUtf8Printable(fileName), static_cast<long long>(count),
                      static_cast<long long>(*expected));
            co_return Settlement{Settlement::Kind::inDoubt, Why::countMoved};
        } catch (const RunGone&) {
            throw;
        } catch (const service::RequestError& error) {
            if (!self)
                throw RunGone{};
            // Both kinds of RequestError lead to another wait and another question, whatever
            // retryLink_ says.
            if (!error.neverLeft()) {
                qCWarning(lcUpload, "upload run: the count was lost on its way: %s; asking again",
                          error.what());
                uploader_->dropConnections();
            }
        } catch (const std::exception& error) {
            if (!self)
                throw RunGone{};
            qCWarning(lcUpload, "upload run: %s stays in doubt: the count cannot be read: %s",
                      qUtf8Printable(fileName), error.what());
            // The old basis is given up, and countDue_ makes readCountIfDue() ask for a fresh one.
            countBasis_.reset();
            countDue_ = true;
            linkReached();
            co_return Settlement{Settlement::Kind::inDoubt, Why::countUnreadable};
        }
    }
}

QCoro::Task<> UploadRun::markOnItsWay(const PreparedPhoto& prepared) {
    if (!journal_)
        co_return;
    journal::PhotoMark mark{prepared.fingerprint, prepared.sha256, std::nullopt, false};
    // Without a basis the mark carries no count, and a later run can then only leave the photo in
    // doubt.
    if (countBasis_)
        mark.countBefore = *countBasis_ + acceptedSinceCount_;
    // Copied before `mark` is moved into the job; forgetMarkNeverSent() needs the name to find the
    // mark.
    marked_ = mark.file.name;
    WorkerJob<bool> marking = journalOnWorker(
        journal_, [scope = journalScope_, mark = std::move(mark)](journal::UploadJournal& j) {
            return j.markOnItsWay(scope, mark);
        });
    // No member is used after this wait, so the caller checks whether the run still exists.
    co_await marking.done;
}

void UploadRun::forgetMarkNeverSent() {
    if (journal_ && !marked_.empty())
        journal_->forgetMark(journalScope_, marked_);
    // Emptied so that a second call does nothing.
    marked_.clear();
}

// Compares with countBasis_ alone, without acceptedSinceCount_, so it belongs before this run's
// first accepted photo.
QCoro::Task<bool> UploadRun::settleEarlierRuns() {
    earlierDoubts_.clear();
    if (!journal_ || !settleLost_ || !event_)
        co_return true;
    const QPointer<UploadRun> self(this);
    std::vector<journal::PhotoMark> marks = journal_->marks(journalScope_);
    const auto onItsWay = std::find_if(marks.begin(), marks.end(),
                                       [](const journal::PhotoMark& m) { return !m.inDoubt; });
    if (onItsWay != marks.end()) {
        if (!co_await readCountIfDue())
            co_return false;
        if (!self)
            throw RunGone{};
        const journal::PhotoMark mark = *onItsWay;
        const QString name = QString::fromStdString(mark.file.name);
        // With 40 noted before the photo went out, a count of 40 now drops the mark and 41 records
        // the photo as accepted.
        if (countBasis_ && mark.countBefore && *countBasis_ == *mark.countBefore) {
            qCWarning(lcUpload, "upload run: %s, on its way when the last run ended, did not "
                                "arrive", qUtf8Printable(name));
            journal_->forgetMark(journalScope_, mark.file.name);
        } else if (countBasis_ && mark.countBefore && *countBasis_ == *mark.countBefore + 1) {
            qCWarning(lcUpload, "upload run: %s, on its way when the last run ended, arrived",
                      qUtf8Printable(name));
            journal_->recordAccepted(journalScope_,
                                     journal::AcceptedUpload{mark.file, mark.sha256, 0});
            summary_.settledByCount.push_back(name);
            if (alreadyUploaded_) {
                // The set is shared and const, so a copy is extended and swapped in; other holders
                // keep seeing the old one.
                auto uploaded = std::make_shared<journal::UploadedPhotos>(*alreadyUploaded_);
                uploaded->add(mark.file, mark.sha256);
                alreadyUploaded_ = std::move(uploaded);
            }
        } else if (!countBasis_) {
            // Not settled this time: passed over, and asked about again by the next run.
            qCWarning(lcUpload, "upload run: %s, on its way when the last run ended, waits for "
                                "the event's count", qUtf8Printable(name));
            // Changes only the local copy, which puts the photo among earlierDoubts_ below; the
            // journal still has it as on its way.
            onItsWay->inDoubt = true;
        } else {
            // Also reached when the mark carries no earlier count, as there is nothing to compare.
            qCWarning(lcUpload, "upload run: %s, on its way when the last run ended, stays in "
                                "doubt", qUtf8Printable(name));
            journal_->markInDoubt(journalScope_, mark.file.name);
            onItsWay->inDoubt = true;
        }
    }
    // A photo settled above still has inDoubt false and so stays out of the list.
    for (const journal::PhotoMark& mark : marks)
        if (mark.inDoubt)
            earlierDoubts_.push_back(mark.file);
    co_return true;
}

// True means the run may go on, not that a count was read; countBasis_ tells that.
QCoro::Task<bool> UploadRun::readCountIfDue() {
    if (!settleLost_ || !countDue_ || !event_)
        co_return true;
    const QPointer<UploadRun> self(this);
    // Cleared before asking, so a failure does not repeat the question before each photo; the
    // handler below sets it again where asking later makes sense.
    countDue_ = false;
    while (true) {
        try {
            const std::int64_t count = co_await uploader_->storedPhotos(event_->EtkinlikId);
            if (!self)
                throw RunGone{};
            linkReached();
            countBasis_ = count;
            acceptedSinceCount_ = 0;
            co_return true;
        } catch (const RunGone&) {
            throw;
        } catch (const service::RequestError& error) {
            if (!self)
                throw RunGone{};
            if (!error.neverLeft() || !retryLink_) {
                // A run that stops at a link that is down does not wait here either: its first
                // request finds the link as it is, and the next run asks again.
                countDue_ = error.neverLeft();
                qCWarning(lcUpload, "upload run: the event's count cannot be read: %s",
                          error.what());
                co_return true;
            }
        } catch (const std::exception& error) {
            if (!self)
                throw RunGone{};
            // Nothing to compare with then: a photo lost on its way stays in doubt.
            qCWarning(lcUpload, "upload run: the event's count cannot be read: %s", error.what());
            co_return true;
        }
        if (!co_await waitForLink())
            co_return false;
    }
}

void UploadRun::linkReached() {
    // Requests that succeed while the link is up emit no signal.
    if (link_.down()) {
        link_.reached();
        emit linkWaitChanged();
    }
}

// Each call counts as one more failure of the link, and link_ answers with the length of the
// pause.
QCoro::Task<bool> UploadRun::waitForLink() {
    const QPointer<UploadRun> self(this);
    const std::chrono::milliseconds pause = link_.failed(QDateTime::currentDateTime());
    // The timer belongs to this wait, so that it still ends if the run goes away meanwhile.
    const auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    // The member holds only a weak pointer; the coroutine's frame owns the timer.
    linkWaitTimer_ = timer;
    timer->start(pause);
    emit linkWaitChanged();
    co_await *timer;
    if (!self)
        throw RunGone{};
    linkWaitTimer_.reset();
    // Asked once the pause is over, however it ended, and before the link is shown as being tried
    // again.
    if (cancelCheck_ && cancelCheck_())
        co_return false;
    link_.retrying();
    emit linkWaitChanged();
    co_return true;
}

} // namespace snapvane::upload
