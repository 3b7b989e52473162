// Venue soak: snapvane-cli upload of camera photos to a fresh event of a local dev service through
// a relay shaped like venue Wi-Fi (60 ms round trip, 20 Mbit/s up), while the link goes down,
// stalls, and the upload itself is killed with kill -9 and started again, on a schedule. Every
// upload that ends by itself before all photos are stored is started again the same way
// (--skip-uploaded), so the soak always runs to the end. Prints the schedule as it happens, then
// the photos the service stored once, twice or more, and not at all, the runs that ended by
// themselves, the restarts after the kill, the wall time, and the link's floor (bytes sent /
// uplink rate) with wall / floor.
// Usage: bench_venue_soak [--photos N] [--scale S] [--cache DIR]
// (defaults: 120 photos, scale 1, BUILD_DIR/bench-cache/venue_soak; run inside a session with a
// keyring, see run.sh)
#include "dev_service_process.h"
#include "shaping_relay.h"

#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"

#include "camera_photos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace snapvane;
using Relay = benchsupport::ShapingRelay;

namespace {

// Flushes each line so that the progress shows as it happens even when stdout is a pipe or a file;
// the photo generator takes this function as its progress callback too.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Options {
    int photos = 120;
    // Multiplies the times of the schedule and nothing else: at 0.5 the kill planned for 150 s
    // comes at 75 s, while the link's rates, the 1 s retry pause and the 3 s restart pause stay as
    // they are.
    double scale = 1.0;
    fs::path cache = fs::path(SNAPVANE_BUILD_DIR) / "bench-cache" / "venue_soak";
};

// Reads the arguments as name and value pairs, the index moving on twice per turn. An unknown
// name, or a last name with no value after it, makes the whole parse fail and main prints the
// usage.
bool parse(const QStringList& args, Options& options) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size())
            return false;
        const QString value = args[++i];
        if (arg == QLatin1String("--photos"))
            options.photos = value.toInt();
        else if (arg == QLatin1String("--scale"))
            options.scale = value.toDouble();
        else if (arg == QLatin1String("--cache"))
            options.cache = value.toStdString();
        else
            return false;
    }
    return options.photos > 0 && options.scale > 0;
}

// The token of an account, logged in over the service's own API.
QString logIn(testsupport::DevServiceProcess& service, const QString& email,
              const QString& password) {
    const QJsonObject doc{{"eposta", email}, {"sifre", password}};
    const auto answer =
        service.send("POST", "api/kullanici/login", QJsonDocument(doc).toJson(QJsonDocument::Compact),
                     {{"Content-Type", "application/json; charset=utf-8"}});
    // QJsonDocument reads an object or an array at the top level, not a bare string. A wrapped
    // record is therefore put in brackets, taken out as element 0 and its text parsed a second
    // time.
    QJsonDocument parsed = QJsonDocument::fromJson(answer.body);
    // The record may come as its JSON text or wrapped in a JSON string.
    if (!parsed.isObject())
        parsed = QJsonDocument::fromJson(
            QJsonDocument::fromJson("[" + answer.body + "]").array().at(0).toString().toUtf8());
    // A refused login or an unreadable answer ends here as an empty string, which main checks for
    // before going on.
    return parsed.object().value("Token").toString();
}

// How often the service stored each photo name of the event.
std::map<QString, int> storedNames(testsupport::DevServiceProcess& service, qint64 eventId) {
    // A name that was not stored has no entry, and a name seen twice counts 2; an answer without
    // photos gives an empty map.
    std::map<QString, int> names;
    for (const QJsonValue photo : service.eventInfo(eventId)["photos"].toArray())
        ++names[photo["DosyaAdi"].toString()];
    return names;
}

// Picks the one line of a run's error log worth showing in the schedule's output; empty when the
// log cannot be opened or holds nothing.
QString lastLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Progress lines end in carriage returns.
    const QStringList lines = QString::fromUtf8(file.readAll())
                                  .split(QRegularExpression(QStringLiteral("[\r\n]")),
                                         Qt::SkipEmptyParts);
    // The end report's summary, else the last thing said.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].startsWith(QLatin1String("Uploaded ")))
            return lines[i].trimmed();
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

// Sets up the account, the event and the relay, then lets the event loop drive everything: the
// timers of the schedule disturb the link or the upload, and the finished signal decides whether
// to start again. Exit codes: 0 all photos stored, 1 set-up failure or exception, 2 wrong usage, 3
// soak ended with photos missing.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QCoreApplication::setApplicationName(QStringLiteral("snapvane"));
    Options options;
    if (!parse(app.arguments().mid(1), options)) {
        std::fprintf(stderr, "usage: bench_venue_soak [--photos N] [--scale S] [--cache DIR]\n");
        return 2;
    }
    constexpr double upMbit = 20, downMbit = 20;
    constexpr int rttMs = 60;

    try {
        const std::vector<fs::path> all = benchsupport::ensureTurnedCameraPhotos(
            options.cache / "photos-24mp", options.photos, say);
        const fs::path folder = options.cache / ("folder-" + std::to_string(options.photos));
        // Emptied first so that the upload finds just this soak's photos. The entries are hard
        // links, so removing them leaves the photo set itself in place; both folders lie under the
        // cache because hard links cannot cross file systems.
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::uintmax_t sourceBytes = 0;
        for (const fs::path& photo : all) {
            fs::create_hard_link(photo, folder / photo.filename());
            sourceBytes += fs::file_size(photo);
        }
        const fs::path logs = options.cache / "runs";
        // Run numbers start from 1 each time, so logs left by a longer earlier soak would
        // otherwise mix with the new ones.
        fs::remove_all(logs);
        fs::create_directories(logs);

        testsupport::DevServiceProcess service;
        if (!service.isReady()) {
            say("dev service did not start: " + service.errorText().toStdString());
            return 1;
        }
        const QString email = QStringLiteral("venue@snapvane.test");
        const QString password = QStringLiteral("venue-soak-password");
        const QJsonArray created =
            service.createUser(email, password, {QStringLiteral("Venue soak")})["EtkinlikIdleri"]
                .toArray();
        const QString token = logIn(service, email, password);
        if (created.isEmpty() || token.isEmpty()) {
            say("could not make the soak's account and event");
            return 1;
        }
        const qint64 eventId = created.first().toInteger();
        // The upload's arguments carry no login, so the token has to be saved before the first run
        // starts.
        service::blockingWait(settings::CacheManager::instance().saveToken(token));

        // The delay is half the round trip: 60 * 500 = 30,000 microseconds, or 30 ms. The rates go
        // in as bits per second.
        Relay relay({upMbit * 1e6, downMbit * 1e6, std::chrono::microseconds(rttMs * 500), 0},
                    service.port());
        // Just the uploads get the relay's address. The soak's own questions go through the
        // service object, so they still work while the link is down.
        const QString relayBase = QStringLiteral("https://127.0.0.1:%1/api/").arg(relay.port());
        const QStringList firstArgs{QStringLiteral("upload"),
                                    QStringLiteral("--event"),
                                    QString::number(eventId),
                                    QString::fromStdString(folder.string()),
                                    QStringLiteral("--service-url"),
                                    relayBase,
                                    QStringLiteral("--ca-file"),
                                    service.caFile()};
        // The first run meets an empty event; each later one has to pass over what earlier runs
        // stored.
        const QStringList resumeArgs = firstArgs + QStringList{QStringLiteral("--skip-uploaded")};
        std::printf("photos: %d of 24 MP (%.1f MB on average) in %s; event %lld; link %d ms round "
                    "trip, %.0f Mbit/s up, %.0f down; scale %.2f\n",
                    options.photos, double(sourceBytes) / options.photos / 1e6,
                    folder.c_str(), static_cast<long long>(eventId), rttMs, upMbit, downMbit,
                    options.scale);

        QElapsedTimer clock;
        const auto now = [&] { return clock.elapsed() / 1000.0; };
        // Stamps a line with the seconds since the first start, so it must not be called before
        // the clock is started.
        const auto note = [&](const std::string& what) {
            std::printf("  %7.1f s  %s\n", now(), what.c_str());
            std::fflush(stdout);
        };

        QEventLoop loop;
        // One process object serves every run in turn, which is why each later start first checks
        // that it is not running.
        QProcess upload;
        // The number of the current run; it also names that run's log files, so it changes only in
        // start.
        int runs = 0;
        int endedByThemselves = 0;
        int killRestarts = 0;
        // Set just before the SIGKILL and cleared by the finished handler, which tells the planned
        // kill from a run that ended by itself.
        bool killed = false;
        // Becomes true only when the service has all photos; it stays false when the soak gives
        // up.
        bool done = false;
        // Asks the service instead of relying on the upload's exit code. A photo stored twice
        // passes here; the final count reports it.
        const auto allStored = [&] {
            const auto names = storedNames(service, eventId);
            for (const fs::path& photo : all)
                if (!names.count(QString::fromStdString(photo.filename().string())))
                    return false;
            return true;
        };
        // The counter goes up first, so that the log names set here match those the finished
        // handler builds from it. The redirections must be set before the process starts to apply
        // to it.
        const auto start = [&](bool resume) {
            ++runs;
            const std::string stem = (logs / ("run-" + std::to_string(runs))).string();
            upload.setStandardOutputFile(QString::fromStdString(stem + ".out"));
            upload.setStandardErrorFile(QString::fromStdString(stem + ".err"));
            upload.start(QStringLiteral(SNAPVANE_BUILD_DIR "/bin/snapvane-cli"),
                         resume ? resumeArgs : firstArgs);
            note("upload run " + std::to_string(runs) + " started" +
                 (resume ? " with --skip-uploaded" : ""));
        };
        QObject::connect(&upload, &QProcess::finished, &loop,
                         [&](int exitCode, QProcess::ExitStatus status) {
            const QString err = QString::fromStdString(
                (logs / ("run-" + std::to_string(runs) + ".err")).string());
            // No restart from here: the kill step has its own timer for that, and the run is not
            // counted among those that ended by themselves.
            if (killed) {
                killed = false;
                note("upload run " + std::to_string(runs) + " killed (kill -9)");
                return;
            }
            const bool complete = allStored();
            note("upload run " + std::to_string(runs) + " ended by itself, exit " +
                 std::to_string(status == QProcess::NormalExit ? exitCode : -1) +
                 (complete ? ", all photos stored" : ", photos missing") + ": " +
                 lastLine(err).toStdString());
            if (complete) {
                done = true;
                loop.quit();
                return;
            }
            ++endedByThemselves;
            // A soak that cannot finish must still end.
            if (runs >= 200) {
                note("giving up after 200 runs");
                loop.quit();
                return;
            }
            // A second's pause keeps an upload that fails at once from being restarted in a tight
            // loop. The state is checked again after it, because another timer may have started a
            // run in the meantime.
            QTimer::singleShot(1000, &loop, [&] {
                if (!done && upload.state() == QProcess::NotRunning)
                    start(true);
            });
        });

        // The schedule, in seconds from the first start at scale 1.
        struct Step {
            // Seconds before scaling; the times in the labels are likewise those at scale 1.
            double at;
            std::string what;
            std::function<void()> act;
        };
        // The mode is captured by value, since the parameter is gone by the time the step runs.
        const auto mode = [&](Relay::Mode m) { return [&relay, m] { relay.setMode(m); }; };
        // Each outage has its own step that opens the link again, and the kill falls while the
        // link is open. At scale 1 the link is down or stalled for 30 + 40 + 60 = 130 s in all.
        const std::vector<Step> schedule{
            {20, "link down (30 s)", mode(Relay::Mode::down)},
            {50, "link back", mode(Relay::Mode::forward)},
            {80, "link stalls (40 s)", mode(Relay::Mode::stall)},
            {120, "link back", mode(Relay::Mode::forward)},
            {150, "kill -9 of the upload, started again 3 s later",
             [&] {
                 // The kill can fall in the pause between two runs; the pending retry then starts
                 // the next one.
                 if (upload.state() == QProcess::NotRunning) {
                     note("  (no upload was running to kill)");
                     return;
                 }
                 killed = true;
                 ::kill(pid_t(upload.processId()), SIGKILL);
                 // Three seconds whatever the scale: a person starting it again.
                 QTimer::singleShot(3000, &loop, [&] {
                     if (done)
                         return;
                     // Still set after three seconds means the end of the killed process has not
                     // been handled yet. Waiting here delivers the finished signal, whose handler
                     // clears the flag, before the object is used again.
                     if (killed)
                         upload.waitForFinished(10000);
                     // A run started meanwhile (after one that ended by itself) goes on instead.
                     if (upload.state() != QProcess::NotRunning) {
                         note("  (an upload is running already)");
                         return;
                     }
                     ++killRestarts;
                     note("upload started again after the kill");
                     start(true);
                 });
             }},
            {180, "link down (60 s)", mode(Relay::Mode::down)},
            {240, "link back", mode(Relay::Mode::forward)},
        };
        std::vector<bool> happened(schedule.size(), false);
        say("schedule (s from the start): ");
        for (const Step& step : schedule)
            std::printf("  %7.1f s  %s\n", step.at * options.scale, step.what.c_str());
        // The counts and the clock both start with the first upload, so that wall time and floor
        // cover the same stretch; the clock comes before start because start prints a stamped
        // line.
        relay.resetCounts();
        clock.start();
        start(false);
        for (std::size_t i = 0; i < schedule.size(); ++i) {
            const Step& step = schedule[i];
            // All timers are set at once, measured from the start: 150 s at scale 0.5 becomes
            // 75,000 ms. The index is captured by value because the loop changes it, while the
            // schedule outlives the event loop.
            QTimer::singleShot(int(step.at * options.scale * 1000), &loop, [&, i] {
                if (done)
                    return;
                happened[i] = true;
                // Read before the step acts, as the kill step changes the state it reports.
                const bool sending = upload.state() != QProcess::NotRunning;
                note(schedule[i].what + (sending ? "" : " (no upload running)"));
                schedule[i].act();
            });
        }
        loop.exec();
        // Taken before the clean-up and the final count, which are not part of the soak.
        const double wall = now();
        relay.setMode(Relay::Mode::forward);
        // The counts below need an event that no upload is still adding to.
        if (upload.state() != QProcess::NotRunning) {
            upload.kill();
            upload.waitForFinished(-1);
        }

        for (std::size_t i = 0; i < schedule.size(); ++i)
            if (!happened[i])
                std::printf("  not reached before the end: %s at %.1f s\n",
                            schedule[i].what.c_str(), schedule[i].at * options.scale);
        const auto names = storedNames(service, eventId);
        int once = 0, twice = 0, more = 0, missing = 0;
        std::string doubled;
        for (const fs::path& photo : all) {
            const auto found = names.find(QString::fromStdString(photo.filename().string()));
            const int count = found == names.end() ? 0 : found->second;
            if (count > 1)
                doubled += " " + photo.filename().string() + " (" + std::to_string(count) + ")";
            // Each comparison adds 0 or 1 and exactly one of the four holds for a photo, so the
            // four figures add up to the number of photos.
            once += count == 1;
            twice += count == 2;
            more += count > 2;
            missing += count == 0;
        }
        // The time the uplink needs at its full rate for the bytes counted: 600 MB gives 600e6 * 8
        // / 20e6 = 240 s, and a wall time of 480 s would then print as 2.00. Outages and pauses
        // raise the ratio, not the floor.
        const double floor = relay.bytesUp() * 8.0 / (upMbit * 1e6);
        std::printf("\nphotos: %d; stored once %d, twice %d, more than twice %d, missing %d\n",
                    options.photos, once, twice, more, missing);
        if (!doubled.empty())
            std::printf("stored more than once:%s\n", doubled.c_str());
        // The completing run and the killed one are not in the second figure: a first run killed
        // and a second that finishes print as 2, 0 and 1.
        std::printf("upload runs: %d; ended by themselves before the end %d; restarts after the "
                    "kill %d\n",
                    runs, endedByThemselves, killRestarts);
        std::printf("link: %d connections, %d reset by going down, %.1f MB sent up\n",
                    relay.connections(), relay.resets(), relay.bytesUp() / 1e6);
        std::printf("wall %.1f s; floor %.1f s (bytes sent / %.0f Mbit/s); wall / floor %.2f\n",
                    wall, floor, upMbit, wall / floor);
        std::printf("logs of each run: %s\n", logs.c_str());
        std::fflush(stdout);
        // Photos stored more than once are reported above but do not change the exit code.
        return done && missing == 0 ? 0 : 3;
    } catch (const std::exception& error) {
        say(std::string("failed: ") + error.what());
        return 1;
    }
}
