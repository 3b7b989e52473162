// The Qt-free rules of watching a folder: which names may arrive, when a file has settled (a
// scripted clock and folder), which files decode to their end, and the retry pauses.
#include "app/upload/retry_backoff.h"
#include "app/watch/arrival_rules.h"
#include "app/watch/arrival_tracker.h"

#include "imaging_fixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace snapvane::watch;
using namespace std::chrono_literals;

// Checks the folder-watching rules and the upload retry pauses without a real clock or a watched
// folder. Qt Test pairs a slot with the slot of the same name ending in _data, runs the body once
// per row, and hands over the columns through QFETCH. The tracker rows are small scripts that one
// interpreter replays against a fresh ArrivalTracker, so timing comes from numbers in the text and
// nothing sleeps. The decoding cases do touch the disk, in a temporary directory. The slots share
// no state, so they can run in any order or alone.
class TestArrivalRules : public QObject {
    Q_OBJECT
  private slots:
    void arrivalName_data();
    void arrivalName();
    void tracker_data();
    void tracker();
    void decodesCompletely_data();
    void decodesCompletely();
    void decodingAVanishedFileThrows();
    void retryPauses();
};

void TestArrivalRules::arrivalName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("arrives");
    QTest::newRow("jpg") << "IMG_0001.jpg" << true;
    QTest::newRow("JPEG") << "a.JPEG" << true;
    // A name without a dot is judged as if it were all extension, so plain "jpg" is expected to
    // arrive.
    QTest::newRow("whole name as extension") << "jpg" << true;
    QTest::newRow("non-ASCII") << "Düğün_ş.jpg" << true;
    QTest::newRow("png is no photo name") << "a.png" << false;
    QTest::newRow("tmp") << "x.tmp" << false;
    QTest::newRow("TMP in capitals") << "x.TMP" << false;
    // The last extension decides: "x.jpg.part" is refused although it contains ".jpg", while
    // "x.tmp.jpg" further down is accepted.
    QTest::newRow("jpg.part") << "x.jpg.part" << false;
    QTest::newRow("jpg.tmp") << "x.jpg.tmp" << false;
    QTest::newRow("tilde prefix") << "~x.jpg" << false;
    QTest::newRow("dot file") << ".x.jpg" << false;
    QTest::newRow("tilde inside is fine") << "x~1.jpg" << true;
    QTest::newRow("tmp inside is fine") << "x.tmp.jpg" << true;
    QTest::newRow("part inside is fine") << "party.jpg" << true;
    QTest::newRow("empty") << "" << false;
}

void TestArrivalRules::arrivalName() {
    QFETCH(QString, name);
    QFETCH(bool, arrives);
    QCOMPARE(isArrivalName(name.toStdString()), arrives);
}

// A script of looks at a folder on a made-up clock, one step a line:
//   known NAME                 the file was on the screen already
//   folder MS [NAME:SIZE[:MTIME]...]   a complete look at time MS
//   file MS NAME:SIZE[:MTIME]  a look at one file; NAME:- when it is gone
//   take MS -> [NAME,...]      what has settled at time MS (handed out now)
//   accept NAME -> true|false  the decode check passed (with the signature handed out)
//   reject NAME                the decode check failed
//   waiting -> [NAME,...]      the files still waiting to settle
void TestArrivalRules::tracker_data() {
    QTest::addColumn<QStringList>("script");
    QTest::newRow("settles after two quiet seconds")
        << QStringList{"folder 0 a.jpg:10", "take 1999 ->", "take 2000 -> a.jpg", "waiting ->"};
    // The change at 1500 moves the settling time from 2000 to 1500 + 2000 = 3500, so a take at
    // 3499 must still be empty.
    QTest::newRow("growth starts the wait again")
        << QStringList{"folder 0 a.jpg:10", "file 1500 a.jpg:20", "take 2000 ->",
                       "take 3499 ->",      "waiting -> a.jpg",   "take 3500 -> a.jpg"};
    // The size stays 10 and only the modification time goes from 1 to 2, which proves that both
    // parts of the signature count.
    QTest::newRow("a new time alone starts the wait again") << QStringList{
        "folder 0 a.jpg:10:1", "folder 1500 a.jpg:10:2", "take 3000 ->", "take 3500 -> a.jpg"};
    QTest::newRow("the same look again changes nothing") << QStringList{
        "folder 0 a.jpg:10", "folder 1000 a.jpg:10", "file 1900 a.jpg:10", "take 2000 -> a.jpg"};
    // The empty take at 5000 shows that a file out for checking is not handed out twice. Once
    // accepted it is known by name, so even the new size 99 at 7000 does not bring it back.
    QTest::newRow("handed out once, then known") << QStringList{
        "folder 0 a.jpg:10",    "take 2000 -> a.jpg", "take 5000 ->",  "accept a.jpg -> true",
        "folder 6000 a.jpg:10", "file 7000 a.jpg:99", "take 20000 ->", "waiting ->"};
    QTest::newRow("files on the screen are not new")
        << QStringList{"known a.jpg", "folder 0 a.jpg:10 b.jpg:10", "take 2000 -> b.jpg"};
    // "folder 100" lists no files, and because a folder look is complete, a missing name is
    // forgotten. The file's return at 200 therefore starts a new wait that ends at 2200.
    QTest::newRow("a known file that leaves and comes back is new") << QStringList{
        "known a.jpg",         "folder 0 a.jpg:10", "folder 100",        "take 2100 ->",
        "folder 200 a.jpg:10", "take 2199 ->",      "take 2200 -> a.jpg"};
    QTest::newRow("deleted before it settled")
        << QStringList{"folder 0 a.jpg:10", "folder 1000", "take 3000 ->", "waiting ->"};
    QTest::newRow("gone in a look at the file")
        << QStringList{"folder 0 a.jpg:10 b.jpg:10", "file 1000 a.jpg:-", "take 3000 -> b.jpg"};
    // After a reject the same signature must not start another wait, or a broken file would be
    // decoded over and over. The new size at 9000 makes it a candidate again, due at 11000.
    QTest::newRow("not a photo waits for a change") << QStringList{
        "folder 0 a.jpg:10",   "take 2000 -> a.jpg",  "reject a.jpg",       "folder 3000 a.jpg:10",
        "take 9000 ->",        "waiting ->",          "file 9000 a.jpg:20", "take 10999 ->",
        "take 11000 -> a.jpg", "accept a.jpg -> true"};
    // The signature handed out says size 10 but the tracker has since seen 20, so accept must
    // refuse: the bytes that were checked are no longer the file's. The wait runs from the change,
    // 2100 + 2000 = 4100.
    QTest::newRow("changed while being checked") << QStringList{
        "folder 0 a.jpg:10", "take 2000 -> a.jpg", "file 2100 a.jpg:20",  "accept a.jpg -> false",
        "take 4099 ->",      "take 4100 -> a.jpg", "accept a.jpg -> true"};
    // The file is back at 2200 with the same signature, yet it has to settle anew until 4200,
    // because its disappearance ended the earlier arrival.
    QTest::newRow("deleted while being checked")
        << QStringList{"folder 0 a.jpg:10",     "take 2000 -> a.jpg",   "folder 2100",
                       "accept a.jpg -> false", "folder 2200 a.jpg:10", "take 4200 -> a.jpg"};
    QTest::newRow("several files settle on their own clocks")
        << QStringList{"folder 0 a.jpg:10", "folder 1000 a.jpg:10 b.jpg:10",
                       "waiting -> a.jpg,b.jpg", "take 2000 -> a.jpg", "take 3000 -> b.jpg"};
}

namespace {

std::filesystem::path pathOf(const QString& name) {
    return std::filesystem::path("/watched") / name.toStdString();
}

FolderEntry entryOf(const QString& description) {
    const QStringList parts = description.split(QLatin1Char(':'));
    FolderEntry entry{pathOf(parts[0]), {}};
    entry.signature.size = parts.value(1).toULongLong();
    // Without an MTIME the time is a fixed 1 second, so repeated looks at the same NAME:SIZE give
    // equal signatures and do not restart the wait.
    entry.signature.modified = std::filesystem::file_time_type(
        std::chrono::seconds(parts.size() > 2 ? parts[2].toLongLong() : 1));
    return entry;
}

QStringList namesOf(const std::vector<std::filesystem::path>& paths) {
    QStringList names;
    for (const std::filesystem::path& path : paths)
        names << QString::fromStdString(path.filename().string());
    // Sorting makes the comparison independent of the order the tracker returns, so scripts must
    // list expected names in sorted order, as in "a.jpg,b.jpg".
    names.sort();
    return names;
}

} // namespace

void TestArrivalRules::tracker() {
    QFETCH(QStringList, script);
    ArrivalTracker tracker;
    const ArrivalTracker::Clock::time_point start{};
    // Keeps the signature from the latest take of a name, so that accept and reject pass what was
    // seen then and not what the script has reported since.
    std::map<QString, FileSignature> handedOut;
    for (const QString& line : script) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString& step = words[0];
        // Takes the text after the arrow. Skipping empty parts turns "take 1999 ->" into an empty
        // list, meaning that nothing may have settled, instead of a list with one empty name.
        const QStringList expected = line.contains(QStringLiteral("->"))
                                         ? line.section(QStringLiteral("->"), 1)
                                               .trimmed()
                                               .split(QLatin1Char(','), Qt::SkipEmptyParts)
                                         : QStringList();
        // A lambda because the second word is a time only in some steps; in "accept a.jpg -> true"
        // it is a name. It is called only in the branches that have a time.
        const auto at = [&] { return start + std::chrono::milliseconds(words[1].toLongLong()); };
        if (step == QLatin1String("known")) {
            tracker.markKnown(pathOf(words[1]));
        } else if (step == QLatin1String("folder")) {
            std::vector<FolderEntry> entries;
            for (const QString& description : words.mid(2))
                entries.push_back(entryOf(description));
            tracker.observeFolder(entries, at());
        } else if (step == QLatin1String("file")) {
            const FolderEntry entry = entryOf(words[2]);
            // The "-" does not parse as a number and would leave size 0, so a vanished file is
            // recognised here and passed as nullopt, distinct from an empty file.
            const bool gone = words[2].endsWith(QLatin1String(":-"));
            tracker.observeFile(entry.path,
                                gone ? std::nullopt : std::optional<FileSignature>(entry.signature),
                                at());
        } else if (step == QLatin1String("take")) {
            std::vector<std::filesystem::path> paths;
            for (const FolderEntry& settled : tracker.takeSettled(at())) {
                paths.push_back(settled.path);
                handedOut[QString::fromStdString(settled.path.filename().string())] =
                    settled.signature;
            }
            QVERIFY2(namesOf(paths) == expected, qPrintable(line));
        } else if (step == QLatin1String("accept")) {
            // Stops a script that accepts a name it never took; the operator[] below would
            // otherwise insert a default signature and test with that.
            QVERIFY2(handedOut.contains(words[1]), qPrintable(line));
            const bool accepted = tracker.accept(pathOf(words[1]), handedOut[words[1]]);
            QVERIFY2(accepted == (expected.value(0) == QLatin1String("true")), qPrintable(line));
            // Accepting and becoming known must go together: a refused accept has to leave the
            // name unknown so that the file can settle again.
            QVERIFY2(tracker.isKnown(pathOf(words[1])) == accepted, qPrintable(line));
        } else if (step == QLatin1String("reject")) {
            QVERIFY2(handedOut.contains(words[1]), qPrintable(line));
            tracker.reject(pathOf(words[1]), handedOut[words[1]]);
        } else if (step == QLatin1String("waiting")) {
            QVERIFY2(namesOf(tracker.waiting()) == expected, qPrintable(line));
            QCOMPARE(tracker.isWaiting(), !expected.isEmpty());
        } else {
            // Fails on a misspelt step, which would otherwise be skipped and let the row pass
            // without testing it.
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + line));
        }
    }
}

void TestArrivalRules::decodesCompletely_data() {
    using namespace snapvane::imaging::testing;
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("decodes");
    // Passes the length explicitly, since image data contains zero bytes that would end a C string
    // early.
    const auto bytes = [](const std::vector<std::uint8_t>& data) {
        return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    };
    const QByteArray jpeg = bytes(encodeJpeg(photoPixels(640, 480, 3)));
    const QByteArray progressive =
        bytes(encodeJpeg(photoPixels(640, 480, 4), JpegOptions{.progressive = true}));
    const QByteArray png = bytes(encodePng(photoPixels(320, 240, 5)));
    QTest::newRow("whole JPEG") << jpeg << true;
    QTest::newRow("JPEG with bytes after its end") << jpeg + QByteArray(300, '\0') << true;
    QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2) << false;
    // A JPEG stream ends with a two-byte end marker, so this row has all the picture data and
    // lacks only the proof that the file is finished.
    QTest::newRow("JPEG without its last two bytes") << jpeg.left(jpeg.size() - 2) << false;
    QTest::newRow("JPEG header only") << jpeg.left(600) << false;
    QTest::newRow("progressive JPEG") << progressive << true;
    // The early scans of a progressive JPEG already cover the whole picture coarsely, so a file
    // cut at three quarters can look complete and must still be refused.
    QTest::newRow("progressive JPEG cut short")
        << progressive.left(progressive.size() * 3 / 4) << false;
    QTest::newRow("whole PNG") << png << true;
    QTest::newRow("PNG cut short") << png.left(png.size() - 40) << false;
    QTest::newRow("text") << QByteArray("these are not the photos you are looking for\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("JPEG start marker only") << QByteArray("\xFF\xD8", 2) << false;
}

void TestArrivalRules::decodesCompletely() {
    QFETCH(QByteArray, content);
    QFETCH(bool, decodes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name is x.jpg for every row, the PNG ones included, so the expected result depends on
    // the content and not on the extension.
    const std::filesystem::path file = dir.filePath(QStringLiteral("x.jpg")).toStdString();
    snapvane::imaging::testing::writeFile(
        file, std::vector<std::uint8_t>(content.begin(), content.end()));
    QCOMPARE(snapvane::watch::decodesCompletely(file), decodes);
}

// A missing file is reported by an exception, whereas an empty or damaged one gives false, so a
// caller can tell "gone" from "not a photo".
void TestArrivalRules::decodingAVanishedFileThrows() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(
        std::system_error,
        snapvane::watch::decodesCompletely(dir.filePath(QStringLiteral("gone.jpg")).toStdString()));
}

void TestArrivalRules::retryPauses() {
    snapvane::upload::RetryBackoff backoff;
    QList<qint64> pauses;
    for (int i = 0; i < 8; ++i)
        pauses << backoff.nextPause().count();
    // The pause doubles from 5000 up to 80000; the next doubling would give 160000 and is held at
    // 120000, where it stays for further calls.
    QCOMPARE(pauses, (QList<qint64>{5000, 10000, 20000, 40000, 80000, 120000, 120000, 120000}));
    backoff.reset();
    // Two calls after the reset show that the doubling itself starts over, not just the first
    // pause.
    QCOMPARE(backoff.nextPause().count(), 5000);
    QCOMPARE(backoff.nextPause().count(), 10000);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestArrivalRules)
#include "tst_arrival_rules.moc"
