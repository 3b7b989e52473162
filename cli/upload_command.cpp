// snapvane-cli upload --event ID FOLDER: the app's upload run without a window. The same run
// class as the screen's does the work, so listing, preparation, "out", requests and deletes and
// the end summary are the app's.
#include "cli_support.h"
#include "command_registry.h"
#include "invocation.h"
#include "service_session.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"
#include "app/settings/preference_store.h"
#include "app/shell/localization.h"
#include "app/upload/journal_access.h"
#include "app/upload/photo_listing.h"
#include "app/upload/run_texts.h"
#include "app/upload/upload_run.h"
#include "app/upload/watch_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace snapvane;

// 128 + SIGINT, as shells report a program stopped by Ctrl-C.
constexpr int exitCancelled = 130;

// Ctrl-C reaches the event loop through a pipe: the handler itself may only write a byte. The
// second Ctrl-C leaves at once, for a run stuck in a long request.
int interruptPipe[2] = {-1, -1};
std::atomic<int> interrupts{0};

void onInterrupt(int) {
    if (interrupts.fetch_add(1) >= 1)
        ::_exit(exitCancelled);
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(interruptPipe[1], &byte, 1);
    errno = saved;
}

bool installInterruptHandler() {
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGTERM (a service manager, kill) ends a watch as Ctrl-C does.
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

int terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void writeErr(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString text(const char* key) {
    const QString name = QLatin1String(key);
    return shell::Localization::current() ? shell::Localization::current()->translate(name) : name;
}

// Progress of one run on stderr: a bar redrawn in place on a terminal, plain lines otherwise.
struct Progress {
    Progress(const upload::UploadRun& run, int total, bool terminal)
        : run(run), total(total), terminal(terminal) {}

    const upload::UploadRun& run;
    int total = 0;
    bool terminal = false;
    int done = 0; // requests completed in this run
    qint64 bytesDone = 0;
    QString current;
    QString timeLeft;
    QElapsedTimer clock;
    bool barShown = false;

    void started() {
        clock.start();
        redraw();
    }

    void sending(const QString& name) {
        current = name;
        if (terminal)
            redraw();
        else
            writeErr(QStringLiteral("sending %1/%2 %3\n").arg(done + 1).arg(total).arg(name));
    }

    void answered(const upload::PhotoAnswer& answer) {
        bytesDone += answer.length;
        if (answer.response.BasariDurumu)
            return;
        const QString message = QString::fromStdString(answer.response.Mesaj);
        if (terminal) {
            clearBar();
            writeErr(QStringLiteral("refused %1: %2\n").arg(answer.name, message));
            redraw();
        } else {
            writeErr(QStringLiteral("refused %1/%2 %3: %4\n")
                         .arg(done + 1)
                         .arg(total)
                         .arg(answer.name, message));
        }
    }

    void completed(int count, bool refused) {
        done = count;
        timeLeft = upload::timeLeftText(run.timeLeft(total - done), text);
        if (terminal)
            redraw();
        else if (!refused)
            writeErr(QStringLiteral("uploaded %1/%2 %3%4\n")
                         .arg(done)
                         .arg(total)
                         .arg(current, timeLeft.isEmpty() ? QString()
                                                          : QStringLiteral(" (%1)").arg(timeLeft)));
    }

    void skipped(const QString& name, const upload::PhotoSkip& skip) {
        const QString line =
            QStringLiteral("skipped %1: %2\n").arg(name, upload::skipReasonText(skip, text));
        clearBar();
        writeErr(line);
        redraw();
    }

    // Speed in photos per second when photos take over a second each is unreadable, so the
    // slower unit switches to seconds per photo.
    QString speed(double seconds) const {
        if (done == 0 || seconds <= 0)
            return QStringLiteral("-");
        const double perSecond = done / seconds;
        const QString photos = perSecond >= 1
                                   ? QStringLiteral("%1 photos/s").arg(perSecond, 0, 'f', 1)
                                   : QStringLiteral("%1 s/photo").arg(1 / perSecond, 0, 'f', 1);
        return QStringLiteral("%1, %2 MB/s").arg(photos).arg(bytesDone / 1e6 / seconds, 0, 'f', 1);
    }

    void redraw() {
        if (!terminal)
            return;
        const double seconds = clock.isValid() ? clock.elapsed() / 1000.0 : 0;
        const QString tail =
            QStringLiteral(" %1/%2  %3  %4  ")
                .arg(done)
                .arg(total)
                .arg(speed(seconds), timeLeft.isEmpty() ? QStringLiteral("--") : timeLeft);
        const int columns = terminalColumns();
        const int barWidth = std::clamp(columns / 4, 10, 30);
        const int filled = total > 0 ? barWidth * done / total : 0;
        QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                       QString(barWidth - filled, QLatin1Char('.')) + QLatin1Char(']') + tail;
        // The name takes what is left, shortened from the front so the distinctive end stays.
        const int room = columns - 1 - int(line.size());
        if (room > 3) {
            QString name = current;
            if (name.size() > room)
                name = QStringLiteral("...") + name.right(room - 3);
            line += name;
        }
        writeErr(QStringLiteral("\r") + line.left(columns - 1) + QStringLiteral("\x1b[K"));
        barShown = true;
    }

    void clearBar() {
        if (barShown)
            writeErr(QStringLiteral("\r\x1b[K"));
        barShown = false;
    }
};

// The app's texts when a language can be chosen; the run's own messages then read as on screen.
void chooseLanguage() {
    static std::unique_ptr<shell::Localization> localization;
    try {
        localization = service::blockingWait(shell::Localization::initialize(
            settings::PreferenceStore::instance(),
            QLocale::system().name().section(QLatin1Char('_'), 0, 0)));
        shell::Localization::setCurrent(localization.get());
    } catch (const std::exception&) {
        // Without it the run's messages show their text keys; the upload itself is unaffected.
    }
}

int run(const cli::Invocation& invocation) {
    if (!invocation.isSet(QStringLiteral("event")))
        return invocation.usageError(QStringLiteral("--event ID is required"));
    bool number = false;
    const qint64 eventId = invocation.value(QStringLiteral("event")).toLongLong(&number);
    if (!number)
        return invocation.usageError(
            QStringLiteral("--event needs an event's number (see snapvane-cli events), not '%1'")
                .arg(invocation.value(QStringLiteral("event"))));
    QString folder = invocation.arguments().first();
    if (!QFileInfo(folder).isDir()) {
        cli::printError(QStringLiteral("not a folder: %1").arg(folder));
        return cli::exitFailure;
    }
    folder = QFileInfo(folder).absoluteFilePath();
    if (const int status = cli::connectService(invocation.serviceOptions()); status != cli::exitOk)
        return status;

    const std::optional<std::vector<service::EventModel>> fetched = cli::fetchEventsOrReport();
    if (!fetched)
        return cli::exitFailure;
    const std::vector<service::EventModel>& events = *fetched;
    const auto found = std::find_if(events.begin(), events.end(),
                                    [&](const auto& event) { return event.EtkinlikId == eventId; });
    if (found == events.end()) {
        cli::printError(
            QStringLiteral("no event %1 in this account (snapvane-cli events lists them)")
                .arg(eventId));
        return cli::exitFailure;
    }

    chooseLanguage();
    std::vector<std::filesystem::path> photos;
    try {
        photos = upload::listPhotos(upload::toPath(folder));
    } catch (const std::filesystem::filesystem_error& error) {
        cli::printError(upload::failureText({upload::RunFailure::Step::listing, folder,
                                             QString::fromStdString(error.code().message())},
                                            text));
        return cli::exitFailure;
    }
    const bool watching = invocation.isSet(QStringLiteral("watch"));
    if (photos.empty() && !watching) {
        cli::printError(QStringLiteral("no photos in %1").arg(folder));
        return cli::exitOk;
    }

    upload::UploadRun run(std::make_shared<const service::EventModel>(*found),
                          upload::toPath(folder));
    run.setPhotos(photos);
    bool cancelAsked = false;
    run.setCancelCheck([&cancelAsked] { return cancelAsked; });

    // Every run records what the service accepts; --skip-uploaded also reads it.
    const std::shared_ptr<upload::UploadJournal> journal = upload::sharedUploadJournal();
    const upload::JournalScope scope =
        service::blockingWait(upload::currentJournalScope(found->EtkinlikId));
    run.setJournal(journal, scope);
    QSet<QString> lookingUploaded;
    if (invocation.isSet(QStringLiteral("skip-uploaded"))) {
        auto uploaded = std::make_shared<upload::UploadedPhotos>(journal->uploaded(scope));
        for (const std::filesystem::path& photo : photos)
            if (uploaded->looksUploaded(photo))
                lookingUploaded.insert(upload::fromPath(photo.filename()));
        run.setAlreadyUploaded(std::move(uploaded));
        if (!lookingUploaded.isEmpty())
            writeErr(QStringLiteral("%1 of %2 photos were uploaded before; their bytes are "
                                    "compared as their turn comes\n")
                         .arg(lookingUploaded.size())
                         .arg(photos.size()));
    }

    Progress progress(run, int(photos.size()) - int(lookingUploaded.size()),
                      ::isatty(STDERR_FILENO) == 1);
    // A photo that only looked uploaded joins the count when its bytes turn out to differ.
    QObject::connect(&run, &upload::UploadRun::sending, &run, [&](const QString& name) {
        if (lookingUploaded.remove(name))
            ++progress.total;
    });
    bool lastRefused = false;
    QObject::connect(&run, &upload::UploadRun::sending, &run,
                     [&](const QString& name) { progress.sending(name); });
    QObject::connect(&run, &upload::UploadRun::answered, &run,
                     [&](const upload::PhotoAnswer& answer) {
                         lastRefused = !answer.response.BasariDurumu;
                         progress.answered(answer);
                     });
    QObject::connect(&run, &upload::UploadRun::photoDone, &run,
                     [&](int completed) { progress.completed(completed, lastRefused); });
    QObject::connect(
        &run, &upload::UploadRun::photoSkipped, &run,
        [&](const QString& name, const upload::PhotoSkip& skip) { progress.skipped(name, skip); });
    QTimer ticker; // keeps the elapsed time and speed moving while one photo takes long
    QObject::connect(&ticker, &QTimer::timeout, &run, [&] { progress.redraw(); });
    if (progress.terminal)
        ticker.start(500);

    // Ctrl-C cancels the run; once watching, it stops the watch instead.
    std::function<void()> interrupted = [&] {
        if (cancelAsked)
            return;
        cancelAsked = true;
        progress.clearBar();
        writeErr(QStringLiteral("cancelling after the current photo (Ctrl-C again to quit)\n"));
        progress.redraw();
    };
    std::unique_ptr<QSocketNotifier> interruptNotifier;
    if (installInterruptHandler()) {
        interruptNotifier =
            std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(interruptNotifier.get(), &QSocketNotifier::activated, &run, [&] {
            char byte;
            while (::read(interruptPipe[0], &byte, 1) > 0) {
            }
            interrupted();
        });
    }

    // With both streams on one terminal, the raw answers would land inside the bar's line: they
    // pass through a pipe instead and are written above the bar.
    int answerPipe[2] = {-1, -1};
    int terminalOut = -1;
    std::unique_ptr<QSocketNotifier> answerNotifier;
    const auto relayAnswers = [&] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(answerPipe[0], buffer, sizeof buffer)) > 0) {
            progress.clearBar();
            for (ssize_t at = 0; at < got;) {
                const ssize_t put = ::write(terminalOut, buffer + at, std::size_t(got - at));
                if (put <= 0)
                    break;
                at += put;
            }
            progress.redraw();
        }
    };
    if (progress.terminal && ::isatty(STDOUT_FILENO) == 1 && ::pipe2(answerPipe, O_CLOEXEC) == 0) {
        // Only the reading end may not block; the run's writes must never be dropped.
        ::fcntl(answerPipe[0], F_SETFL, O_NONBLOCK);
        std::fflush(stdout);
        terminalOut = ::dup(STDOUT_FILENO);
        ::dup2(answerPipe[1], STDOUT_FILENO);
        answerNotifier = std::make_unique<QSocketNotifier>(answerPipe[0], QSocketNotifier::Read);
        QObject::connect(answerNotifier.get(), &QSocketNotifier::activated, &run, relayAnswers);
    }

    QEventLoop loop;
    bool finished = photos.empty();
    QObject::connect(&run, &upload::UploadRun::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    if (!photos.empty()) {
        progress.started();
        run.start();
    }
    if (!finished)
        loop.exec();
    ticker.stop();
    if (terminalOut >= 0) {
        std::fflush(stdout);
        relayAnswers();
        ::dup2(terminalOut, STDOUT_FILENO);
    }
    progress.clearBar();
    if (!watching)
        ::signal(SIGINT, SIG_DFL);

    // The same summary line as the screen's end report, then the lists.
    const upload::RunSummary& summary = run.summary();
    if (!photos.empty())
        writeErr(QStringLiteral("%1 (\"%2\")\n")
                     .arg(upload::summaryLine(summary, text),
                          QString::fromStdString(found->EtkinlikBaslik)));
    if (!summary.refused.empty()) {
        writeErr(QStringLiteral("%1 %2\n")
                     .arg(text("uploadView.refusedPhotos"))
                     .arg(summary.refused.size()));
        for (const auto& refusal : summary.refused)
            writeErr(QStringLiteral("  %1: %2\n").arg(refusal.name, refusal.message));
    }
    if (!summary.skipped.empty()) {
        writeErr(QStringLiteral("%1 %2\n")
                     .arg(text("uploadView.skippedPhotos"))
                     .arg(summary.skipped.size()));
        for (const auto& skipped : summary.skipped)
            writeErr(QStringLiteral("  %1: %2\n")
                         .arg(skipped.name, upload::skipReasonText(skipped.skip, text)));
    }
    switch (summary.end) {
    case upload::RunSummary::End::stopped:
        return cli::exitFailure;
    case upload::RunSummary::End::cancelled:
        return exitCancelled;
    case upload::RunSummary::End::finished:
        break;
    }
    bool refused = !summary.refused.empty();
    if (watching && !cancelAsked) {
        // The run's photos are known; from here on each new one is told in a line of its own.
        upload::WatchSession watch(std::make_shared<const service::EventModel>(*found), folder);
        QStringList known;
        for (const std::filesystem::path& photo : photos)
            known << upload::fromPath(photo);
        watch.setKnown(known);
        watch.setJournal(upload::sharedUploadJournal(),
                         service::blockingWait(upload::currentJournalScope(found->EtkinlikId)));
        QObject::connect(
            &watch, &upload::WatchSession::photoAnswered, &watch,
            [&](const upload::PhotoAnswer& answer) {
                if (answer.response.BasariDurumu) {
                    writeErr(QStringLiteral("sent %1\n").arg(answer.name));
                } else {
                    refused = true;
                    writeErr(QStringLiteral("refused %1: %2\n")
                                 .arg(answer.name, QString::fromStdString(answer.response.Mesaj)));
                }
            });
        QObject::connect(&watch, &upload::WatchSession::photoSkipped, &watch,
                         [&](const QString& name, const upload::PhotoSkip& skip) {
                             writeErr(QStringLiteral("skipped %1: %2\n")
                                          .arg(name, upload::skipReasonText(skip, text)));
                         });
        QObject::connect(
            &watch, &upload::WatchSession::notAPhoto, &watch, [&](const QString& path) {
                writeErr(QStringLiteral("skipped %1: %2\n")
                             .arg(QFileInfo(path).fileName(), upload::skipReasonText({}, text)));
            });
        QObject::connect(&watch, &upload::WatchSession::photoFailed, &watch,
                         [&](const QString& name, const upload::RunFailure& failure) {
                             writeErr(QStringLiteral("not sent %1: %2\n")
                                          .arg(name, upload::failureText(failure, text)));
                         });
        QObject::connect(&watch, &upload::WatchSession::photoVanished, &watch,
                         [&](const QString& path) {
                             writeErr(QStringLiteral("gone before it was sent: %1\n")
                                          .arg(QFileInfo(path).fileName()));
                         });
        QObject::connect(&watch, &upload::WatchSession::reachabilityChanged, &watch, [&] {
            if (watch.unreachableSince().isValid() && watch.nextAttempt().isValid())
                writeErr(
                    QStringLiteral("the service cannot be reached since %1; next try at %2\n")
                        .arg(watch.unreachableSince().time().toString(QStringLiteral("HH:mm:ss")),
                             watch.nextAttempt().time().toString(QStringLiteral("HH:mm:ss"))));
        });
        QObject::connect(
            &watch, &upload::WatchSession::folderReadableChanged, &watch,
            [&](bool readable, const QString& reason) {
                writeErr(readable ? QStringLiteral("the folder can be read again\n")
                                  : QStringLiteral("the folder cannot be read: %1\n").arg(reason));
            });
        QEventLoop watchLoop;
        QObject::connect(&watch, &upload::WatchSession::stopped, &watchLoop, &QEventLoop::quit);
        interrupts = 0;
        interrupted = [&] {
            if (watch.isStopping())
                return;
            writeErr(
                QStringLiteral("stopping after the photo being sent (Ctrl-C again to quit)\n"));
            watch.stop();
        };
        writeErr(QStringLiteral("watching %1 for new photos (Ctrl-C to stop)\n").arg(folder));
        watch.start();
        if (!watch.isStopped())
            watchLoop.exec();
        writeErr(QStringLiteral("watched: %1 sent, %2 refused\n")
                     .arg(watch.accepted())
                     .arg(watch.refused()));
    }
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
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
