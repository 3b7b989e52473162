// snapvane-cli upload --event ID FOLDER: the app's upload run without a window. The same run
// class as the screen's does the work, so listing, preparation, "out", requests and deletes and
// the end summary are the app's.
#include "answer_relay.h"
#include "cli_support.h"
#include "command_registry.h"
#include "interrupt_handler.h"
#include "invocation.h"
#include "service_session.h"
#include "upload_progress.h"

#include "app/journal/uploaded_photos.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_model.h"
#include "app/upload/journal_access.h"
#include "app/upload/photo_listing.h"
#include "app/upload/run_texts.h"
#include "app/upload/upload_run.h"
#include "app/watch/watch_session.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {

using namespace snapvane;
using cli::appText;
using cli::writeError;

// The event named by --event among the account's events; nullopt after telling why not.
std::optional<service::EventModel> chosenEvent(const cli::Invocation& invocation, int& status) {
    status = cli::exitFailure;
    bool number = false;
    const qint64 eventId = invocation.value(QStringLiteral("event")).toLongLong(&number);
    if (!number) {
        status = invocation.usageError(
            QStringLiteral("--event needs an event's number (see snapvane-cli events), not '%1'")
                .arg(invocation.value(QStringLiteral("event"))));
        return std::nullopt;
    }
    const std::optional<std::vector<service::EventModel>> events = cli::fetchEventsOrReport();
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
    return *found;
}

// The summary line as the screen's end report shows it, then the refused and skipped lists.
void printReport(const upload::RunSummary& summary, const service::EventModel& event) {
    writeError(QStringLiteral("%1 (\"%2\")\n")
                   .arg(upload::summaryLine(summary, appText),
                        QString::fromStdString(event.EtkinlikBaslik)));
    if (!summary.refused.empty()) {
        writeError(QStringLiteral("%1 %2\n")
                       .arg(appText("uploadView.refusedPhotos"))
                       .arg(summary.refused.size()));
        for (const auto& refusal : summary.refused)
            writeError(QStringLiteral("  %1: %2\n").arg(refusal.name, refusal.message));
    }
    if (!summary.skipped.empty()) {
        writeError(QStringLiteral("%1 %2\n")
                       .arg(appText("uploadView.skippedPhotos"))
                       .arg(summary.skipped.size()));
        for (const auto& skipped : summary.skipped)
            writeError(QStringLiteral("  %1: %2\n")
                           .arg(skipped.name, upload::skipReasonText(skipped.skip, appText)));
    }
}

// Sends `photos` in one run with a progress line; Ctrl-C cancels after the current photo.
// With `skipUploaded`, photos the journal holds as accepted are passed over.
upload::RunSummary uploadPhotos(const service::EventModel& event, const QString& folder,
                                const std::vector<std::filesystem::path>& photos, bool skipUploaded,
                                cli::InterruptHandler& interrupts, bool& cancelAsked) {
    upload::UploadRun run(std::make_shared<const service::EventModel>(event),
                          upload::toPath(folder));
    run.setPhotos(photos);
    run.setCancelCheck([&cancelAsked] { return cancelAsked; });

    // Every run records what the service accepts; --skip-uploaded also reads it.
    const std::shared_ptr<journal::UploadJournal> journal = upload::sharedUploadJournal();
    const journal::JournalScope scope =
        service::blockingWait(upload::currentJournalScope(event.EtkinlikId));
    run.setJournal(journal, scope);
    QSet<QString> lookingUploaded;
    if (skipUploaded) {
        auto uploaded = std::make_shared<journal::UploadedPhotos>(journal->uploaded(scope));
        for (const std::filesystem::path& photo : photos)
            if (uploaded->looksUploaded(photo))
                lookingUploaded.insert(upload::fromPath(photo.filename()));
        run.setAlreadyUploaded(std::move(uploaded));
        if (!lookingUploaded.isEmpty())
            writeError(QStringLiteral("%1 of %2 photos were uploaded before; their bytes are "
                                      "compared as their turn comes\n")
                           .arg(lookingUploaded.size())
                           .arg(photos.size()));
    }

    cli::UploadProgress progress(run, int(photos.size()) - int(lookingUploaded.size()),
                                 ::isatty(STDERR_FILENO) == 1);
    QObject::connect(&run, &upload::UploadRun::sending, &run, [&](const QString& name) {
        if (lookingUploaded.remove(name))
            progress.addToTotal();
        progress.sending(name);
    });
    bool lastRefused = false;
    QObject::connect(&run, &upload::UploadRun::answered, &run,
                     [&](const upload::PhotoAnswer& answer) {
                         lastRefused = !answer.response.BasariDurumu;
                         progress.answered(answer);
                     });
    QObject::connect(&run, &upload::UploadRun::photoDone, &run,
                     [&](int completed) { progress.completed(completed, lastRefused); });
    QObject::connect(
        &run, &upload::UploadRun::photoSkipped, &run,
        [&](const QString& name, const imaging::PhotoSkip& skip) { progress.skipped(name, skip); });
    QTimer ticker; // keeps the elapsed time and speed moving while one photo takes long
    QObject::connect(&ticker, &QTimer::timeout, &run, [&] { progress.redraw(); });
    if (progress.terminal())
        ticker.start(500);

    const QMetaObject::Connection onInterrupt =
        QObject::connect(&interrupts, &cli::InterruptHandler::interrupted, &run, [&] {
            if (cancelAsked)
                return;
            cancelAsked = true;
            progress.clearBar();
            writeError(
                QStringLiteral("cancelling after the current photo (Ctrl-C again to quit)\n"));
            progress.redraw();
        });
    std::optional<cli::AnswerRelay> relay;
    if (progress.terminal())
        relay.emplace([&] { progress.clearBar(); }, [&] { progress.redraw(); });

    QEventLoop loop;
    bool finished = false;
    QObject::connect(&run, &upload::UploadRun::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    progress.started();
    run.start();
    if (!finished)
        loop.exec();
    ticker.stop();
    if (relay)
        relay->finish();
    progress.clearBar();
    QObject::disconnect(onInterrupt);
    return run.summary();
}

// Keep watching: one line per new photo until Ctrl-C or SIGTERM. True when a photo was refused.
bool watchFolder(const service::EventModel& event, const QString& folder,
                 const std::vector<std::filesystem::path>& known,
                 cli::InterruptHandler& interrupts) {
    bool refused = false;
    watch::WatchSession watch(std::make_shared<const service::EventModel>(event), folder);
    QStringList knownPaths;
    for (const std::filesystem::path& photo : known)
        knownPaths << upload::fromPath(photo);
    watch.setKnown(knownPaths);
    watch.setJournal(upload::sharedUploadJournal(),
                     service::blockingWait(upload::currentJournalScope(event.EtkinlikId)));
    QObject::connect(&watch, &watch::WatchSession::photoAnswered, &watch,
                     [&](const upload::PhotoAnswer& answer) {
                         if (answer.response.BasariDurumu) {
                             writeError(QStringLiteral("sent %1\n").arg(answer.name));
                             return;
                         }
                         refused = true;
                         writeError(
                             QStringLiteral("refused %1: %2\n")
                                 .arg(answer.name, QString::fromStdString(answer.response.Mesaj)));
                     });
    QObject::connect(&watch, &watch::WatchSession::photoSkipped, &watch,
                     [&](const QString& name, const imaging::PhotoSkip& skip) {
                         writeError(QStringLiteral("skipped %1: %2\n")
                                        .arg(name, upload::skipReasonText(skip, appText)));
                     });
    QObject::connect(&watch, &watch::WatchSession::notAPhoto, &watch, [&](const QString& path) {
        writeError(QStringLiteral("skipped %1: %2\n")
                       .arg(QFileInfo(path).fileName(), upload::skipReasonText({}, appText)));
    });
    QObject::connect(&watch, &watch::WatchSession::photoFailed, &watch,
                     [&](const QString& name, const upload::RunFailure& failure) {
                         writeError(QStringLiteral("not sent %1: %2\n")
                                        .arg(name, upload::failureText(failure, appText)));
                     });
    QObject::connect(&watch, &watch::WatchSession::photoVanished, &watch, [&](const QString& path) {
        writeError(QStringLiteral("gone before it was sent: %1\n").arg(QFileInfo(path).fileName()));
    });
    QObject::connect(&watch, &watch::WatchSession::reachabilityChanged, &watch, [&] {
        if (watch.unreachableSince().isValid() && watch.nextAttempt().isValid())
            writeError(
                QStringLiteral("the service cannot be reached since %1; next try at %2\n")
                    .arg(watch.unreachableSince().time().toString(QStringLiteral("HH:mm:ss")),
                         watch.nextAttempt().time().toString(QStringLiteral("HH:mm:ss"))));
    });
    QObject::connect(
        &watch, &watch::WatchSession::folderReadableChanged, &watch,
        [&](bool readable, const QString& reason) {
            writeError(readable ? QStringLiteral("the folder can be read again\n")
                                : QStringLiteral("the folder cannot be read: %1\n").arg(reason));
        });
    QEventLoop watchLoop;
    QObject::connect(&watch, &watch::WatchSession::stopped, &watchLoop, &QEventLoop::quit);
    interrupts.rearm();
    QObject::connect(&interrupts, &cli::InterruptHandler::interrupted, &watch, [&] {
        if (watch.isStopping())
            return;
        writeError(QStringLiteral("stopping after the photo being sent (Ctrl-C again to quit)\n"));
        watch.stop();
    });
    writeError(QStringLiteral("watching %1 for new photos (Ctrl-C to stop)\n").arg(folder));
    watch.start();
    if (!watch.isStopped())
        watchLoop.exec();
    writeError(QStringLiteral("watched: %1 sent, %2 refused\n")
                   .arg(watch.accepted())
                   .arg(watch.refused()));
    return refused;
}

int run(const cli::Invocation& invocation) {
    if (!invocation.isSet(QStringLiteral("event")))
        return invocation.usageError(QStringLiteral("--event ID is required"));
    QString folder = invocation.arguments().first();
    if (!QFileInfo(folder).isDir()) {
        cli::printError(QStringLiteral("not a folder: %1").arg(folder));
        return cli::exitFailure;
    }
    folder = QFileInfo(folder).absoluteFilePath();
    if (const int status = cli::connectService(invocation.serviceOptions()); status != cli::exitOk)
        return status;
    int status = cli::exitFailure;
    const std::optional<service::EventModel> event = chosenEvent(invocation, status);
    if (!event)
        return status;

    cli::chooseAppLanguage();
    std::vector<std::filesystem::path> photos;
    try {
        photos = upload::listPhotos(upload::toPath(folder));
    } catch (const std::filesystem::filesystem_error& error) {
        cli::printError(upload::failureText({upload::RunFailure::Step::listing, folder,
                                             QString::fromStdString(error.code().message())},
                                            appText));
        return cli::exitFailure;
    }
    const bool watching = invocation.isSet(QStringLiteral("watch"));
    if (photos.empty() && !watching) {
        cli::printError(QStringLiteral("no photos in %1").arg(folder));
        return cli::exitOk;
    }

    cli::InterruptHandler interrupts;
    bool cancelAsked = false;
    bool refused = false;
    if (!photos.empty()) {
        const upload::RunSummary summary =
            uploadPhotos(*event, folder, photos, invocation.isSet(QStringLiteral("skip-uploaded")),
                         interrupts, cancelAsked);
        if (!watching)
            interrupts.restoreDefaults(/*keepTerminate=*/true);
        printReport(summary, *event);
        switch (summary.end) {
        case upload::RunSummary::End::stopped:
            return cli::exitFailure;
        case upload::RunSummary::End::cancelled:
            return cli::InterruptHandler::exitCancelled;
        case upload::RunSummary::End::finished:
            break;
        }
        refused = !summary.refused.empty();
    }
    // The run's photos are known; from here on each new one is told in a line of its own.
    if (watching && !cancelAsked)
        refused = watchFolder(*event, folder, photos, interrupts) || refused;
    return refused ? cli::exitSomeRefused : cli::exitOk;
}

const cli::CommandRegistration registration{{
    .name = QStringLiteral("upload"),
    .summary = QStringLiteral("Upload a folder's photos to an event, as the app does."),
    .details =
        QStringLiteral("Progress goes to stderr, the service's answers to stdout.\n"
                       "Ctrl-C stops after the current photo; a second Ctrl-C leaves at once.\n"
                       "With --watch, the upload is followed by watching the folder; Ctrl-C or\n"
                       "SIGTERM then ends watching after the photo being sent, with exit code 0\n"
                       "(5 when the service refused a photo)."),
    .synopsis = QStringLiteral("--event ID [options] FOLDER"),
    .arguments = {{QStringLiteral("FOLDER"), QStringLiteral("The folder of JPEG photos.")}},
    .options = {{QStringLiteral("event"),
                 QStringLiteral("The event's id, as snapvane-cli events lists it (required)."),
                 QStringLiteral("ID")},
                {QStringLiteral("skip-uploaded"),
                 QStringLiteral("Leave out the photos the service already accepted for this event "
                                "and account, as the upload journal records them (same name, size, "
                                "time and bytes).")},
                {QStringLiteral("watch"),
                 QStringLiteral("Then keep watching the folder and send each new photo as it "
                                "arrives, one line per photo, until Ctrl-C or SIGTERM.")}},
    .usesService = true,
    .run = run,
}};

} // namespace
