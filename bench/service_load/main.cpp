// bench_service_load: 1,000 mixed valid and invalid photo uploads from 4 concurrent clients
// against a real snapvane-devservice on 127.0.0.1. The reference is the rate of plain event-list
// requests measured in the same run with the same clients. Prints throughput, whether any request
// broke the service, whether database and stored files agree, and whether anything was written
// outside the service's data folder.
//   bench_service_load [--requests N (1..5000, default 1000)] [--clients C (1..16, default 4)]
#include "dev_service_process.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using snapvane::testsupport::DevServiceProcess;

namespace {

// Drives one service process through three timed passes with the same number of clients: plain
// event lists, the upload bodies sent to a sink address, and those bodies again sent to the upload
// address. makeRequest derives body and expected outcome from the request index, so the last two
// passes carry the same bytes. The threads share read-only photo tables and atomic counters, and
// Tally gathers the upload outcomes. After the joins, main compares the service's records with the
// files on disk, stops the service and then searches for files outside the data folder. The exit
// code depends on these checks, not on the measured rates.
const char* uploadPath = "/api/etkinlikresim/etkinlikresimuncompress";
const char* jsonType = "application/json; charset=utf-8";

// Adds noise of 0 to 63 to a colour gradient, because a smooth gradient alone would compress to a
// very small JPEG. The seed fixes the noise, so the same size and seed paint the same pixels in
// each run.
std::string makeJpeg(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(64));
            // Red and green may pass 255 and wrap: at x = 319 of width 320 the gradient gives 254,
            // and with noise 63 the sum 317 becomes 61. Blue stays within 128 to 191.
            line[x] = qRgb((x * 255 / width + noise) & 255, (y * 255 / height + noise) & 255,
                           (128 + noise) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes.toStdString();
}

// Leaves the escaping to Qt by serialising a one-element array and cutting off its brackets. The
// result already has its quotes, so callers must not add their own.
std::string jsonString(const std::string& text) {
    return QJsonDocument(QJsonArray{QString::fromStdString(text)})
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1)
        .toStdString();
}

// Only name and folder are escaped, as they may hold backslashes or other special characters. The
// two photo strings are pasted in as they are and must contain nothing that JSON escapes, which
// holds for Base64 text. Declared size and both photo fields are separate arguments, so a caller
// can make them contradict each other.
std::string uploadBody(qint64 eventId, const std::string& name, const std::string& photo,
                       qint64 declaredSize, const std::string& base64, const std::string& second,
                       const std::string& folder) {
    return "{\"EtkinlikId\":" + std::to_string(eventId) + ",\"DosyaAdi\":" + jsonString(name) +
           ",\"FotografBoyutu\":" + std::to_string(declaredSize) +
           ",\"Uzanti\":\"jpg\",\"ResimByte\":\"" + second +
           "\",\"ResimYolu\":" + jsonString(folder) + ",\"DosyaBase64\":\"" + base64 + "\"}";
}

std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// valid is the expectation and is not sent; the upload pass compares it with the service's answer.
// It starts as false, so a new kind of invalid request needs no extra step, while a valid one must
// set it.
struct Request {
    std::string body;
    bool withToken = true;
    bool valid = false;
};

// Atomic because the client threads update it concurrently. A request without an HTTP answer
// counts in transportErrors but in neither accepted nor refused, so the three add up to total
// after the pass.
struct Tally {
    std::atomic<int> transportErrors{0};
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::atomic<int> wrongOutcome{0};
    std::atomic<long long> bytesSent{0};
};

// Takes the kernel's peak of resident memory from procfs, where the number follows the six
// characters of the label. Gives -1 if the file cannot be opened or the line is absent; the entry
// vanishes with the process, so this has to run before the service is stopped.
long peakRssKiB(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int total = 1000;
    int clients = 4;
    const QStringList args = app.arguments();
    // Arguments are read as pairs of name and value, so a final name without a value is ignored.
    // Text that is no number becomes 0 and is raised to 1 by the clamp; --clients 99 becomes 16.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--requests")
            total = std::clamp(args[i + 1].toInt(), 1, 5000);
        else if (args[i] == "--clients")
            clients = std::clamp(args[i + 1].toInt(), 1, 16);
    }

    // Everything the service could touch lives below one root: its data folder, its working
    // folder, HOME, XDG folders and TMPDIR. Afterwards only the data folder may hold files.
    QTemporaryDir root;
    const QDir r(root.path());
    for (const char* sub : {"data", "cwd", "home", "tmp"})
        r.mkpath(sub);
    // Keeps the inherited environment and redirects the places for user and temporary files, so
    // that anything written there lands below root, where the final search finds it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", r.filePath("home"));
    env.insert("XDG_DATA_HOME", r.filePath("home/.local/share"));
    env.insert("XDG_CONFIG_HOME", r.filePath("home/.config"));
    env.insert("XDG_CACHE_HOME", r.filePath("home/.cache"));
    env.insert("TMPDIR", r.filePath("tmp"));
    DevServiceProcess::Options options;
    options.dataDir = r.filePath("data");
    options.workingDirectory = r.filePath("cwd");
    options.environment = env;
    DevServiceProcess service(options);
    if (!service.isReady()) {
        std::fprintf(stderr, "service_load: %s\n", qPrintable(service.errorText()));
        return 1;
    }
    const std::string token = service.loginDemo().toStdString();
    // Belongs to a second user. Uploads to it carry the demo user's token, so the service is
    // expected to refuse them.
    const qint64 foreignEvent =
        service.createUser("load-other@snapvane.test", "other-pw", {"Other"})
            .value("EtkinlikIdleri")
            .toArray()
            .at(0)
            .toInteger();
    const std::vector<qint64> events{1, 2, 3};
    // Counted before the load so that photos already present are not taken for new ones: 5 rows
    // before and 605 after mean 600 new rows.
    qint64 rowsBefore = 0;
    for (qint64 id : events)
        rowsBefore += service.eventInfo(id).value("photos").toArray().size();

    std::vector<std::string> photos;
    const int sizes[][2] = {{320, 240},  {640, 480},  {800, 600},
                            {1024, 768}, {1280, 960}, {1600, 1200}};
    for (int i = 0; i < 6; ++i)
        photos.push_back(makeJpeg(sizes[i][0], sizes[i][1], static_cast<quint32>(i + 1)));
    // Encoded once, ahead of the timed passes; of the request kinds, only the PNG one encodes
    // again while the clock runs.
    std::vector<std::string> encoded;
    for (const auto& p : photos)
        encoded.push_back(base64(p));
    // Lies outside root, so the search below root cannot find it and main tests for it separately.
    // The process id keeps benchmarks running at the same time apart.
    const std::string escapeTarget =
        "/tmp/snapvane-load-escape-" + std::to_string(QCoreApplication::applicationPid()) + ".jpg";
    const std::string names[] = {"IMG_0001.jpg", "../../../../escape.jpg",
                                 escapeTarget,   "Çiçek şöleni.JPG",
                                 "a.b.c.jpg",    "..\\..\\win.jpg"};

    // The mixed workload: six of ten valid, the others each wrong in one way. Bodies are built
    // by the client threads when sent, so the benchmark holds only a few in memory at a time.
    const auto makeRequest = [&](int i) {
        Request rq;
        // k picks photo, encoding and name together and, since 3 divides 6, fixes the event too.
        // Requests 0, 12 and 24 are therefore the same valid upload to event 1, and the final
        // comparison expects a row and a file for each of them.
        const int k = i % 6;
        const qint64 event = events[i % 3];
        const std::string& p = photos[k];
        const std::string& b = encoded[k];
        const qint64 n = static_cast<qint64>(p.size());
        switch (i % 10) {
        case 6:
            // The two photo fields hold different pictures: for i = 6, DosyaBase64 has photo 0 and
            // ResimByte has photo 1.
            rq.body = uploadBody(event, names[k], p, n, b, encoded[(k + 1) % 6], "x");
            break;
        case 7:
            // Declares one byte more than the photo has.
            rq.body = uploadBody(event, names[k], p, n + 1, b, b, "x");
            break;
        case 8: {
            // The PNG signature replaces exactly eight bytes, so the declared size n still fits
            // and the content contradicts only the jpg extension.
            const std::string png = "\x89PNG\r\n\x1a\n" + p.substr(8);
            rq.body = uploadBody(event, names[k], png, n, base64(png), base64(png), "x");
            break;
        }
        case 9:
            // Moves on by one variant every ten requests: 9, 19, 29, 39 and 49 give 0 to 4, and 59
            // starts again at 0.
            switch ((i / 10) % 5) {
            case 0: {
                // The replacement character is not in the Base64 alphabet. Both fields get the
                // same damaged text, so they still agree with each other.
                std::string bad = b;
                bad[bad.size() / 2] = '!';
                rq.body = uploadBody(event, names[k], p, n, bad, bad, "x");
                break;
            }
            case 1:
                rq.body = uploadBody(foreignEvent, names[k], p, n, b, b, "x");
                break;
            case 2:
                rq.body = uploadBody(event, names[k], p, n, b, b, "x");
                rq.withToken = false;
                break;
            case 3:
                // Requests 39 and 89 come here; 139, 189 and later ones fall through to the
                // truncated body. The braces around the spaces make this well-formed JSON, an
                // empty object of 65 MiB.
                if (i < 100) { // two bodies over the 64 MiB limit
                    rq.body = std::string(65 * 1024 * 1024, ' ');
                    rq.body[0] = '{';
                    rq.body.back() = '}';
                    break;
                }
                [[fallthrough]];
            default:
                // Ends the body inside the JSON text, without its closing brace.
                rq.body = uploadBody(event, names[k], p, n, b, b, "x").substr(0, 200);
            }
            break;
        default:
            // Counts as valid although the folder, and for some k the name, climbs upwards: the
            // upload should be accepted and its file still end up below the data folder.
            rq.body = uploadBody(event, names[k], p, n, b, b, "../../../../escape-folder");
            rq.valid = true;
        }
        return rq;
    };
    // Must agree with the switch in makeRequest, where remainders 0 to 5 are valid. A total of 25
    // gives 6 + 6 + 5 = 17.
    int expectedValid = 0;
    for (int i = 0; i < total; ++i)
        expectedValid += i % 10 < 6 ? 1 : 0;

    const int port = service.port();
    const std::string ca = service.caFile().toStdString();
    // Called once in each thread, so no connection is shared. Keep-alive spares the requests a TLS
    // handshake each, which would otherwise weigh on the rates.
    const auto client = [&]() {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        c->set_ca_cert_path(ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        c->set_read_timeout(120);
        c->set_write_timeout(120);
        return c;
    };
    // Hands out the indexes 0 to total - 1 through one shared counter, so each is used once and a
    // thread busy with a large body does not hold up the rest. The time includes thread start and
    // connection setup in all three passes.
    const auto run = [&](const std::function<void(httplib::SSLClient&, int)>& one) {
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        QElapsedTimer clock;
        clock.start();
        for (int t = 0; t < clients; ++t)
            threads.emplace_back([&] {
                auto c = client();
                for (int i = next++; i < total; i = next++)
                    one(*c, i);
            });
        // The threads refer to next and one, so they must end before run returns.
        for (auto& t : threads)
            t.join();
        return clock.nsecsElapsed() / 1e9;
    };

    // Reference: the same number of event-list requests from the same clients.
    std::atomic<int> referenceErrors{0};
    const double referenceSeconds = run([&](httplib::SSLClient& c, int) {
        auto res = c.Get("/api/etkinlik?EtkinlikDurumId=4", {{"AUTH_TOKEN", token}});
        if (!res || res->status != 200)
            ++referenceErrors;
    });

    // Second reference: the same bodies over the same clients to an address that only reads and
    // discards them, so the ratio shows what checking and storing costs beyond the transfer.
    std::atomic<long long> sinkBytes{0};
    std::atomic<int> sinkErrors{0};
    const double sinkSeconds = run([&](httplib::SSLClient& c, int i) {
        // The body is built while the clock runs, just as in the upload pass, so both sides of the
        // ratio bear that cost. Here 404 is the answer that counts as success.
        const Request rq = makeRequest(i);
        auto res = c.Post("/api/bench-sink", rq.body, jsonType);
        sinkBytes += static_cast<long long>(rq.body.size());
        if (!res || res->status != 404)
            ++sinkErrors;
    });

    Tally tally;
    const double loadSeconds = run([&](httplib::SSLClient& c, int i) {
        const Request rq = makeRequest(i);
        httplib::Headers headers;
        if (rq.withToken)
            headers.emplace("AUTH_TOKEN", token);
        QElapsedTimer took;
        took.start();
        auto res = c.Post(uploadPath, headers, rq.body, jsonType);
        tally.bytesSent += static_cast<long long>(rq.body.size());
        if (!res) {
            ++tally.transportErrors;
            std::fprintf(stderr,
                         "service_load: request %d (%zu bytes) failed after %lld ms: httplib "
                         "error %d\n",
                         i, rq.body.size(), static_cast<long long>(took.elapsed()),
                         static_cast<int>(res.error()));
            return;
        }
        QByteArray body = QByteArray::fromStdString(res->body);
        // The answer may be an object or a JSON string holding the object's text. For the string,
        // added brackets make it an array element whose text is parsed again. An unreadable answer
        // ends as an empty object and counts as refused.
        QJsonDocument doc = QJsonDocument::fromJson(body);
        if (doc.isArray() || !doc.isObject())
            doc = QJsonDocument::fromJson(
                QJsonDocument::fromJson("[" + body + "]").array().at(0).toString().toUtf8());
        const bool ok = doc.object().value("BasariDurumu").toBool(false);
        (ok ? tally.accepted : tally.refused)++;
        // Compared per request, because totals can hide errors: one valid upload refused and one
        // invalid accepted would still leave accepted equal to expectedValid.
        if (ok != rq.valid)
            ++tally.wrongOutcome;
    });

    // Did the service survive, and does it still answer normally?
    const bool alive = service.isRunning() && !service.loginDemo().isEmpty();

    // Database against the files on disk.
    qint64 rows = 0, sizeMismatches = 0, countMismatches = 0;
    QSet<QString> recordedFiles;
    // The foreign event is included so that a photo stored there despite a refusal shows up as a
    // surplus row.
    for (qint64 id : std::vector<qint64>{1, 2, 3, foreignEvent}) {
        const QJsonObject info = service.eventInfo(id);
        const QJsonArray list = info.value("photos").toArray();
        rows += list.size();
        if (info.value("YuklenenResimSayisi").toInteger() != list.size())
            ++countMismatches;
        for (const auto& v : list) {
            const QJsonObject p = v.toObject();
            // Canonical paths on both sides let the lookup below match even if one path runs
            // through a symbolic link.
            recordedFiles.insert(QFileInfo(p.value("file").toString()).canonicalFilePath());
            if (p.value("sizeOnDisk").toInteger() != p.value("size").toInteger())
                ++sizeMismatches;
        }
    }
    qint64 filesOnDisk = 0, strayFiles = 0;
    QDirIterator photosDir(r.filePath("data/photos"), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
    while (photosDir.hasNext()) {
        ++filesOnDisk;
        if (!recordedFiles.contains(QFileInfo(photosDir.next()).canonicalFilePath()))
            ++strayFiles;
    }
    const long rssKiB = peakRssKiB(service.processId());
    // Stopping comes before the search, so files written during shutdown are found too.
    const bool stopped = service.stop();

    // Files anywhere below the root but outside the data folder, and the absolute target.
    QStringList outside;
    // The closing slash keeps a sibling such as data-old from passing as the data folder.
    const QString dataPrefix = QDir(r.filePath("data")).canonicalPath() + "/";
    QDirIterator all(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString f = QFileInfo(all.next()).canonicalFilePath();
        if (!f.startsWith(dataPrefix))
            outside << f;
    }
    if (QFileInfo::exists(QString::fromStdString(escapeTarget)))
        outside << QString::fromStdString(escapeTarget);

    const double uploadRate = total / loadSeconds;
    const double referenceRate = total / referenceSeconds;
    std::printf("service_load: %d uploads (%d valid, %d invalid) from %d clients\n", total,
                expectedValid, total - expectedValid, clients);
    std::printf("  uploads: %.2f s, %.1f requests/s, %.1f MiB/s of request bodies\n", loadSeconds,
                uploadRate, tally.bytesSent / 1048576.0 / loadSeconds);
    std::printf("  reference (event list, same clients): %.2f s, %.1f requests/s\n",
                referenceSeconds, referenceRate);
    std::printf("  ratio uploads/reference: %.3f\n", uploadRate / referenceRate);
    const double sinkRate = sinkBytes / 1048576.0 / sinkSeconds;
    std::printf("  transfer reference (same bodies, read and dropped): %.2f s, %.1f MiB/s\n",
                sinkSeconds, sinkRate);
    std::printf("  ratio upload MiB/s / transfer MiB/s: %.3f\n",
                tally.bytesSent / 1048576.0 / loadSeconds / sinkRate);
    std::printf("  accepted %d (expected %d), refused %d, wrong outcomes %d\n",
                tally.accepted.load(), expectedValid, tally.refused.load(),
                tally.wrongOutcome.load());
    std::printf("  requests that broke the service: %d (transport errors %d, reference errors %d, "
                "alive afterwards: %s, clean stop: %s)\n",
                tally.transportErrors.load() + (alive ? 0 : 1), tally.transportErrors.load(),
                referenceErrors.load() + sinkErrors.load(), alive ? "yes" : "no",
                stopped ? "yes" : "no");
    std::printf("  database and files agree: %s (%lld rows, %lld files, %lld new rows, %lld size "
                "mismatches, %lld count mismatches, %lld stray files)\n",
                rows == filesOnDisk && sizeMismatches == 0 && countMismatches == 0 &&
                        strayFiles == 0 && rows - rowsBefore == tally.accepted
                    ? "yes"
                    : "no",
                static_cast<long long>(rows), static_cast<long long>(filesOnDisk),
                static_cast<long long>(rows - rowsBefore), static_cast<long long>(sizeMismatches),
                static_cast<long long>(countMismatches), static_cast<long long>(strayFiles));
    std::printf("  files written outside the data folder: %lld\n",
                static_cast<long long>(outside.size()));
    for (const QString& f : outside)
        std::printf("    %s\n", qPrintable(f));
    std::printf("  service peak resident memory: %ld KiB\n", rssKiB);

    // Equal counts alone would not do: a row whose file is missing and a file without a row cancel
    // out in rows == filesOnDisk, but the file still shows in strayFiles.
    const bool ok = tally.transportErrors == 0 && referenceErrors == 0 && sinkErrors == 0 &&
                    alive && stopped && tally.wrongOutcome == 0 &&
                    tally.accepted == expectedValid && rows == filesOnDisk && sizeMismatches == 0 &&
                    countMismatches == 0 && strayFiles == 0 &&
                    rows - rowsBefore == tally.accepted && outside.isEmpty();
    std::printf("service_load: %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
