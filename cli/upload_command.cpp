// snapvane-cli upload --event ID FOLDER: the app's upload without a window. The upload screen's
// own session does the work, so listing, resuming, preparation, "out", requests and deletes,
// Keep watching and the end report are the app's.
#include "answer_relay.h"
#include "cli_support.h"
#include "command_registry.h"
#include "interrupt_handler.h"
#include "invocation.h"
#include "service_session.h"
#include "upload_progress.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_model.h"
#include "app/session/upload_session.h"
#include "app/upload/run_texts.h"
#include "app/upload/upload_run.h"
#include "app/watch/watch_session.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace {

using namespace snapvane;
using cli::appText;
using cli::writeError;

// The event named by --event among the account's events; nullopt after telling why not.
std::optional<service::EventModel> chosenEvent(const cli::Invocation& invocation, int& status) {
    // Set first for the one failure below that sets no code of its own, an event id missing from
    // the list; the other two overwrite it through usageError() and fetchEventsOrReport().
    status = cli::exitFailure;
    bool number = false;
    // The flag turns false for empty text, for trailing letters as in "12a" and for a number too
    // large for 64 bits, so all of these end in the usage error before the service is asked.
    const qint64 eventId = invocation.value(QStringLiteral("event")).toLongLong(&number);
    if (!number) {
        status = invocation.usageError(
            QStringLiteral("--event needs an event's number (see snapvane-cli events), not '%1'")
                .arg(invocation.value(QStringLiteral("event"))));
        return std::nullopt;
    }
    // Nothing is sent before the event is known: a service that cannot be reached is waited for.
    const std::optional<std::vector<service::EventModel>> events =
        cli::fetchEventsOrReport(/*waitForLink=*/true, status);
    // By now the failure has been reported and status filled by the call above, so the caller only
    // has to return it.
    if (!events)
        return std::nullopt;
    const auto found = std::find_if(events->begin(), events->end(),
                                    [&](const auto& event) { return event.EtkinlikId == eventId; });
    if (found == events->end()) {
        cli::printError(
            QStringLiteral("no event %1 in this account (snapvane-cli events lists them)")
                .arg(eventId));
        return std::nullopt;
    }
    // A copy, because the list it was found in ends with this function.
    return *found;
}

// The summary line as the screen's end report shows it, then the refused and skipped photos.
void printReport(const upload::RunReport& report, const service::EventModel& event) {
    writeError(QStringLiteral("%1 (\"%2\")\n")
                   .arg(report.summary, QString::fromStdString(event.EtkinlikBaslik)));
    // An empty list prints nothing, not even its heading, so a run without trouble ends with the
    // summary line alone. The count in the heading is the number of lines that follow it.
    const auto printRows = [](const char* heading,
                              const std::vector<upload::RunReport::Row>& rows) {
        if (rows.empty())
            return;
        writeError(QStringLiteral("%1 %2\n").arg(appText(heading)).arg(rows.size()));
        for (const upload::RunReport::Row& row : rows)
            writeError(QStringLiteral("  %1: %2\n").arg(row.name, row.detail));
    };
    printRows("uploadView.refusedPhotos", report.refused);
    printRows("uploadView.skippedPhotos", report.skipped);
    printRows("uploadView.settledPhotos", report.settled);
    printRows("uploadView.inDoubtPhotos", report.inDoubt);
    // Stands between the two lists so that the hint follows directly on the photos it is about.
    if (!report.inDoubt.empty())
        writeError(QStringLiteral("--send-in-doubt sends them again.\n"));
    printRows("uploadView.duplicatePhotos", report.duplicates);
}

// Waits for the journal's answer about the listed photos, which the session asks for itself.
void awaitResumeCount(session::UploadSession& session, bool& counted) {
    // The flag is set by a connection that run() makes before the folder is handed over. If the
    // signal has already come, a loop started now would wait for a second one.
    if (counted)
        return;
    QEventLoop loop;
    QObject::connect(&session, &session::UploadSession::resumeCounted, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sends the session's photos in one run with a progress line; Ctrl-C cancels after the current
// photo. With `skipUploaded`, photos the journal holds as accepted are passed over, as Upload
// remaining does on the screen.
upload::RunSummary uploadPhotos(session::UploadSession& session, bool skipUploaded,
                                bool sendInDoubt, cli::InterruptHandler& interrupts) {
    // Taken before the run starts: it is the total of a run that sends everything, and the "of"
    // figure in the line about earlier uploads.
    const int listed = session.photos()->count();
    // Also with nothing uploaded yet: a photo on its way when a run before was killed is
    // settled, and photos left in doubt are not sent without --send-in-doubt.
    const bool remaining = skipUploaded || sendInDoubt;
    if (remaining && session.alreadyUploadedCount() > 0)
        writeError(QStringLiteral("%1 of %2 photos were uploaded before; their bytes are "
                                  "compared as their turn comes\n")
                       .arg(session.alreadyUploadedCount())
                       .arg(listed));

    // The bar must count only what this run will send. If 100 photos are listed and
    // remainingCount() gives 60, a run of the remaining photos starts at 0/60 and a full run at
    // 0/100.
    std::unique_ptr<cli::UploadProgress> progress = std::make_unique<cli::UploadProgress>(
        *session.progress(), remaining ? session.remainingCount() : listed,
        ::isatty(STDERR_FILENO) == 1);
    // Filled on a terminal only, where a bar can be in the way of other output. It is declared
    // after the progress object and so destroyed before it, which its two callbacks need because
    // they use that object.
    std::optional<cli::AnswerRelay> relay;
    QTimer ticker; // keeps the elapsed time and speed moving while one photo takes long
    // Every connection below ends with this function: the session and its run outlive it.
    QObject scope;
    // A photo that only looked uploaded joins the count when its bytes turn out to differ; the
    // session counts it.
    QObject::connect(session.progress(), &session::SendProgress::uploadsLeftChanged, &scope,
                     [&] { progress->setTotal(session.progress()->runTotal()); });
    QObject::connect(&session, &session::UploadSession::photoSending, &scope,
                     [&](const QString& name) { progress->sending(name); });
    // Carries the verdict on a photo from photoAnswered or photoInDoubt to photoCompleted, which
    // brings only a count. Without it, plain output would follow a "refused" line with an
    // "uploaded" line for the same photo.
    bool lastRefused = false;
    QObject::connect(&session, &session::UploadSession::photoAnswered, &scope,
                     [&](const upload::PhotoAnswer& answer) {
                         // Assigned on each answer, not only on a refusal, so that an accepted
                         // photo clears what the one before it left behind.
                         lastRefused = !answer.response.BasariDurumu;
                         progress->answered(answer);
                     });
    QObject::connect(&session, &session::UploadSession::photoCompleted, &scope,
                     [&](int count) { progress->completed(count, lastRefused); });
    // A line is written only when a next try is scheduled; a change of the wait without one passes
    // silently.
    QObject::connect(&session, &session::UploadSession::linkWaitChanged, &scope, [&] {
        if (session.link().nextTry().isValid())
            progress->linkWait(session.statusText());
    });
    // The name is ignored because the bar shows the one given by photoSending.
    QObject::connect(
        &session, &session::UploadSession::sendProgress, &scope,
        [&](const QString&, qint64 sent, qint64 total) { progress->sent(sent, total); });
    QObject::connect(
        &session, &session::UploadSession::photoSkipped, &scope,
        [&](const QString& name, const QString& reason) { progress->skipped(name, reason); });
    QObject::connect(&session, &session::UploadSession::photoInDoubt, &scope,
                     [&](const upload::RunSummary::InDoubt& doubt) {
                         // Its own line says it; it is not "uploaded".
                         lastRefused = true;
                         // linkWait() serves here as a plain line writer: it takes the bar away,
                         // writes the text and draws the bar again.
                         progress->linkWait(QStringLiteral("in doubt %1: %2").arg(
                             doubt.name, upload::RunReport::doubtText(doubt.why, appText)));
                     });
    // A duplicate is told like any skipped photo, with the name it was uploaded under as the
    // reason.
    QObject::connect(&session, &session::UploadSession::photoDuplicate, &scope,
                     [&](const QString& name, const QString& uploadedAs) {
                         progress->skipped(name, upload::uploadedAsText(uploadedAs, appText));
                     });
    // Only the first interrupt acts, since cancelRequested() stays true while the current photo
    // finishes. The bar has to go before the message and come back after it, or the message would
    // be written into the bar's line.
    QObject::connect(&interrupts, &cli::InterruptHandler::interrupted, &scope, [&] {
        if (session.cancelRequested() || !progress)
            return;
        session.setCancelRequested(true);
        progress->clearBar();
        writeError(QStringLiteral("cancelling after the current photo (Ctrl-C again to quit)\n"));
        progress->redraw();
    });

    QEventLoop loop;
    // The run may end inside startRun() or sendAgain(), before the loop below is entered. A quit()
    // sent to a loop that is not running has no effect, so this flag is what keeps exec() from
    // waiting for an end that has passed.
    bool ended = false;
    QObject::connect(&session, &session::UploadSession::runEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // Without a terminal redraw() does nothing, so neither the timer nor the relay is needed
    // there.
    if (progress->terminal()) {
        QObject::connect(&ticker, &QTimer::timeout, &scope, [&] { progress->redraw(); });
        ticker.start(500);
        // The first callback clears the line before other output, the second draws the bar again
        // after it.
        relay.emplace([&] { progress->clearBar(); }, [&] { progress->redraw(); });
    }
    // Starts the clock that the speed is worked out from, so it comes directly before the run and
    // leaves out the time spent listing and counting.
    progress->started();
    // With --send-in-doubt the session's sendAgain() chooses the photos, and --skip-uploaded makes
    // no further difference. Otherwise "remaining" is true just when --skip-uploaded was given.
    if (sendInDoubt)
        session.sendAgain();
    else
        session.startRun(remaining);
    // A run that is neither under way nor over did not begin, and the loop below would then wait
    // for a runEnded that has no run to come from.
    if (!session.progress()->uploading() && !ended)
        throw std::logic_error("the upload run did not start");
    if (!ended)
        loop.exec();
    // The order matters: the timer and the relay can both draw the bar again, so they are stopped
    // before it is cleared for the last time. Otherwise the report would start on a line that
    // still holds a bar.
    ticker.stop();
    if (relay)
        relay->finish();
    progress->clearBar();
    return session.lastSummary();
}

// Keep watching: one line per new photo until Ctrl-C or SIGTERM. True when a photo was refused.
bool watchFolder(session::UploadSession& session, cli::InterruptHandler& interrupts) {
    // Only photoAnswered changes these three. Skipped, duplicate and failed photos get their line
    // but enter neither the closing tally nor the result.
    bool refused = false;
    int sent = 0;
    // Starts at zero for the watching alone; refusals of the run before are held by run() and
    // printed by printReport().
    int refusedCount = 0;
    // The session's run is over: each photo it or watching sends from here on is told in a line.
    QObject::connect(&session, &session::UploadSession::photoAnswered, &session,
                     [&](const upload::PhotoAnswer& answer) {
                         // A transfer that worked can still be a refusal: the verdict is in the
                         // answer's BasariDurumu, and the service's own reason in Mesaj.
                         if (answer.response.BasariDurumu) {
                             ++sent;
                             writeError(QStringLiteral("sent %1\n").arg(answer.name));
                             return;
                         }
                         refused = true;
                         ++refusedCount;
                         writeError(
                             QStringLiteral("refused %1: %2\n")
                                 .arg(answer.name, QString::fromStdString(answer.response.Mesaj)));
                     });
    QObject::connect(&session, &session::UploadSession::photoSkipped, &session,
                     [](const QString& name, const QString& reason) {
                         writeError(QStringLiteral("skipped %1: %2\n").arg(name, reason));
                     });
    QObject::connect(&session, &session::UploadSession::photoInDoubt, &session,
                     [](const upload::RunSummary::InDoubt& doubt) {
                         writeError(QStringLiteral("in doubt %1: %2\n")
                                        .arg(doubt.name, upload::RunReport::doubtText(
                                                             doubt.why, appText)));
                     });
    QObject::connect(&session, &session::UploadSession::photoDuplicate, &session,
                     [](const QString& name, const QString& uploadedAs) {
                         writeError(QStringLiteral("skipped %1: %2\n")
                                        .arg(name, upload::uploadedAsText(uploadedAs, appText)));
                     });
    // No answer from the service lies behind this line, which is why it says "not sent" and not
    // "refused".
    QObject::connect(&session, &session::UploadSession::photoFailed, &session,
                     [](const QString& name, const upload::RunFailure& failure) {
                         writeError(QStringLiteral("not sent %1: %2\n")
                                        .arg(name, upload::failureText(failure, appText)));
                     });
    // The signal gives the whole path; the line shows the file name alone, as the lines for the
    // other photos do.
    QObject::connect(
        &session, &session::UploadSession::photoVanished, &session, [](const QString& path) {
            writeError(
                QStringLiteral("gone before it was sent: %1\n").arg(QFileInfo(path).fileName()));
        });
    // Both conditions are needed for a useful line: the link is down and the time of the next try
    // is known. The link coming back is not announced.
    QObject::connect(&session, &session::UploadSession::linkWaitChanged, &session, [&session] {
        if (session.link().down() && session.link().nextTry().isValid())
            writeError(session.statusText() + u'\n');
    });
    QObject::connect(
        &session, &session::UploadSession::watchFolderReadableChanged, &session,
        [](bool readable, const QString& reason) {
            writeError(readable ? QStringLiteral("the folder can be read again\n")
                                : QStringLiteral("the folder cannot be read: %1\n").arg(reason));
        });
    // Ended by the session and not by the interrupt itself, so the photo being sent can finish
    // first.
    QEventLoop watchLoop;
    QObject::connect(&session, &session::UploadSession::watchStopped, &watchLoop,
                     &QEventLoop::quit);
    // This is the handler that served the upload run. The run's own slot is gone with
    // uploadPhotos(), so an interrupt now reaches only the slot connected below.
    interrupts.rearm();
    QObject::connect(&interrupts, &cli::InterruptHandler::interrupted, &session, [&] {
        // After the first interrupt keepWatching() is false, so the message and the stop happen
        // once.
        if (!session.keepWatching())
            return;
        writeError(QStringLiteral("stopping after the photo being sent (Ctrl-C again to quit)\n"));
        session.setKeepWatching(false);
    });
    writeError(
        QStringLiteral("watching %1 for new photos (Ctrl-C to stop)\n").arg(session.folder()));
    // Comes after all the connections, so that whatever the session reports while it starts to
    // watch already gets its line.
    session.setKeepWatching(true);
    // The loop ends only through watchStopped, so it is entered only when there is a watch session
    // that can stop.
    if (session.watchSession())
        watchLoop.exec();
    writeError(QStringLiteral("watched: %1 sent, %2 refused\n").arg(sent).arg(refusedCount));
    return refused;
}

// Goes from local checks to the service and then to the photos: a missing --event or a path that
// is no folder fails before any connection is made, and the event is known before the folder is
// listed. Results are told through exit codes: failure for what could not start or was stopped, a
// code of its own for a cancelled run, exitSomeRefused for a run that ended with refused or
// in-doubt photos.
int run(const cli::Invocation& invocation) {
    if (!invocation.isSet(QStringLiteral("event")))
        return invocation.usageError(QStringLiteral("--event ID is required"));
    // first() needs a list that is not empty; FOLDER is declared as this command's argument in the
    // registration below.
    QString folder = invocation.arguments().first();
    // False for a path that does not exist as well as for a file, and true for a link to a folder.
    if (!QFileInfo(folder).isDir()) {
        cli::printError(QStringLiteral("not a folder: %1").arg(folder));
        return cli::exitFailure;
    }
    // From here on the session and the messages use the full path, which no longer depends on the
    // directory the command was started in.
    folder = QFileInfo(folder).absoluteFilePath();
    if (const int status = cli::connectService(invocation.serviceOptions()); status != cli::exitOk)
        return status;
    // Before the event list: a wait for the service is told in the user's language too.
    cli::chooseAppLanguage();
    // Overwritten by chosenEvent(), which leaves in it the code that goes with the message it has
    // printed.
    int status = cli::exitFailure;
    const std::optional<service::EventModel> event = chosenEvent(invocation, status);
    if (!event)
        return status;

    session::UploadSession session(appText);
    // The session shares ownership of a copy of its own; the local event stays here for the title
    // in the report.
    session.setEvent(std::make_shared<const service::EventModel>(*event));
    session.setSendDuplicates(invocation.isSet(QStringLiteral("send-duplicates")));
    // Connected before useFolder(), because the count may be reported as soon as the session has a
    // folder. awaitResumeCount() relies on this flag to know that it was.
    bool counted = false;
    QObject::connect(&session, &session::UploadSession::resumeCounted, &session,
                     [&counted] { counted = true; });
    if (const std::optional<upload::RunFailure> failure = session.useFolder(folder)) {
        cli::printError(upload::failureText(*failure, appText));
        return cli::exitFailure;
    }
    const bool watching = invocation.isSet(QStringLiteral("watch"));
    // An empty folder is told but is no failure, so a script that runs over many folders goes on.
    // With --watch it is a normal start, as the photos may still arrive.
    if (session.photos()->count() == 0 && !watching) {
        cli::printError(QStringLiteral("no photos in %1").arg(folder));
        return cli::exitOk;
    }
    // The journal's scope and what it holds are known before anything is sent.
    awaitResumeCount(session, counted);

    // One handler serves both the run and the watching after it, so it lives here and not in
    // either function.
    cli::InterruptHandler interrupts;
    bool refused = false;
    if (session.photos()->count() > 0) {
        const upload::RunSummary summary =
            uploadPhotos(session, invocation.isSet(QStringLiteral("skip-uploaded")),
                         invocation.isSet(QStringLiteral("send-in-doubt")), interrupts);
        // With --watch the handler stays in place, since watchFolder() rearms it and listens to it
        // again.
        if (!watching)
            interrupts.restoreDefaults(/*keepTerminate=*/true);
        // Printed before the end of the run is looked at, so a stopped or cancelled run also tells
        // which photos were refused or left in doubt.
        printReport(session.report(), *event);
        // A stopped or cancelled run returns here, so --watch starts watching only after a run
        // that finished.
        switch (summary.end) {
        case upload::RunSummary::End::stopped:
            return cli::exitFailure;
        case upload::RunSummary::End::cancelled:
            return cli::InterruptHandler::exitCancelled;
        case upload::RunSummary::End::finished:
            break;
        }
        // Not stored for sure: a script must know as it knows of a refusal.
        refused = !summary.refused.empty() || !summary.inDoubt.empty();
    }
    // The run's photos are known; from here on each new one is told in a line of its own.
    if (watching)
        refused = watchFolder(session, interrupts) || refused;
    // One refusal is enough, in the run or while watching. In the line above, watchFolder() has to
    // stand first: with "refused" in front, the || would skip the watching after a run with a
    // refusal.
    return refused ? cli::exitSomeRefused : cli::exitOk;
}

// The help text makes promises that the code above has to keep. The exit code 5 it names is what
// run() returns as exitSomeRefused, and the option names must match those that run() asks for, so
// change them together.
const cli::CommandRegistration registration{{
    .name = QStringLiteral("upload"),
    .summary = QStringLiteral("Upload a folder's photos to an event, as the app does."),
    .details =
        QStringLiteral("Progress goes to stderr, the service's answers to stdout.\n"
                       "Ctrl-C stops after the current photo; a second Ctrl-C leaves at once.\n"
                       "A service that cannot be reached at the start, or a photo whose\n"
                       "connection cannot be opened, is tried again after 5 s, 10 s, 20 s ...\n"
                       "up to 2 minutes, one line per wait; Ctrl-C stops the wait.\n"
                       "With --watch, the upload is followed by watching the folder; Ctrl-C or\n"
                       "SIGTERM then ends watching after the photo being sent, with exit code 0\n"
                       "(5 when the service refused a photo).\n"
                       "A photo whose connection is lost on its way is settled by the event's\n"
                       "photo count once the service can be reached: not stored, it is sent\n"
                       "again; stored, it counts as uploaded; anything else leaves it in doubt,\n"
                       "listed at the end and sent only with --send-in-doubt (exit code 5)."),
    .synopsis = QStringLiteral("--event ID [options] FOLDER"),
    .arguments = {{QStringLiteral("FOLDER"), QStringLiteral("The folder of JPEG photos.")}},
    .options = {{QStringLiteral("event"),
                 QStringLiteral("The event's id, as snapvane-cli events lists it (required)."),
                 QStringLiteral("ID")},
                {QStringLiteral("skip-uploaded"),
                 QStringLiteral("Leave out the photos the service already accepted for this event "
                                "and account, as the upload journal records them (same name, size, "
                                "time and bytes).")},
                {QStringLiteral("send-in-doubt"),
                 QStringLiteral("As --skip-uploaded, and also send the photos a run before left in "
                                "doubt: lost on their way, with the event's photo count unable to "
                                "tell whether the service stored them. They may arrive twice.")},
                {QStringLiteral("send-duplicates"),
                 QStringLiteral("Send photos whose bytes the service already accepted for this "
                                "event and account under another name (a card copied twice, the "
                                "same photo in two folders); without it they are skipped with "
                                "\"already uploaded as NAME\".")},
                {QStringLiteral("watch"),
                 QStringLiteral("Then keep watching the folder and send each new photo as it "
                                "arrives, one line per photo, until Ctrl-C or SIGTERM.")}},
    .usesService = true,
    .run = run,
}};

} // namespace
