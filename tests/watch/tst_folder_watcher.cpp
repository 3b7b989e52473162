// The folder watcher on the real file system and the real clock: photos copied in, written
// slowly, renamed from temporary names, deleted before they settled, text under a photo's name,
// subfolders; each photo is reported once, never before its last byte, never before it was
// quiet for the settle time.
#include "app/watch/folder_watcher.h"

#include "imaging_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace snapvane::watch;
namespace fixtures = snapvane::imaging::testing;
using namespace std::chrono_literals;

namespace {

// The seed picks the pixels, so two seeds give two different photos and a mix-up of contents shows
// in a byte comparison. The returned array is a deep copy, because the encoded vector ends with
// this function.
QByteArray photoBytes(int seed, int width = 640, int height = 480) {
    const std::vector<std::uint8_t> jpeg =
        fixtures::encodeJpeg(fixtures::photoPixels(width, height, std::uint32_t(seed)));
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
}

// WriteOnly empties an existing file first, which the replaced photo relies on. The file is closed
// when the function returns, so the caller notes the time after the bytes have left Qt's buffer.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The time is read from the scene's own clock, the same one that stamps Written, so the two can be
// subtracted.
struct Arrival {
    QString name;
    qint64 atMs = 0;
    QByteArray bytes; // the file's content when it was reported
};

// Runs a script against a watched folder and remembers what the watcher reported and what was
// last written under each name, and when.
class Scene {
  public:
    explicit Scene(const QString& folder) : folder_(folder) { clock_.start(); }

    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    // Call it before the watcher starts, or early signals are missed. The connections have no
    // context object and last as long as the watcher, so the scene must stay alive while events
    // are still being processed.
    void attach(FolderWatcher& watcher) {
        QObject::connect(&watcher, &FolderWatcher::photoArrived, [this](const QString& file) {
            // The content is read inside the signal, so it is what a receiver would find at that
            // very moment. If the file cannot be opened the bytes stay empty, and checkArrivals
            // fails on the comparison.
            QFile read(file);
            read.open(QIODevice::ReadOnly);
            arrivals << Arrival{QFileInfo(file).fileName(), clock_.elapsed(), read.readAll()};
        });
        QObject::connect(&watcher, &FolderWatcher::notAPhoto,
                         [this](const QString& file) { notPhotos << QFileInfo(file).fileName(); });
    }

    // One step; see the script columns of the table.
    void run(const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString& step = words[0];
        if (step == QLatin1String("photo")) {
            // The seed grows with each photo step, so writing the same name twice gives different
            // bytes and a report of the first version would be caught.
            put(words[1], photoBytes(++seed_));
        } else if (step == QLatin1String("text")) {
            put(words[1], QByteArray("no photo in here, only words\n"));
        } else if (step == QLatin1String("slow")) {
            // A big photo in chunks with the given pause between them, as a slow copy writes.
            const QByteArray bytes = photoBytes(++seed_, 1600, 1200);
            const int chunks = words[2].toInt();
            const int pauseMs = words[3].toInt();
            QFile file(path(words[1]));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Rounded up so that no remainder needs an extra chunk: 101 bytes in 2 chunks gives
            // (101 + 1) / 2 = 51, written as 51 and 50.
            const qsizetype chunk = (bytes.size() + chunks - 1) / chunks;
            for (qsizetype at = 0; at < bytes.size(); at += chunk) {
                QCOMPARE(file.write(bytes.mid(at, chunk)), qMin(chunk, bytes.size() - at));
                // Without the flush a chunk could stay in QFile's buffer, and the watcher would
                // see neither the growth nor the pauses of a slow copy.
                QVERIFY(file.flush());
                // The whole photo is noted as expected after each chunk, not the part written so
                // far. A report between two chunks then fails the byte comparison, while the time
                // moves on with the newest chunk.
                changed(words[1], bytes);
                // There is no pause after the last chunk: 11 chunks with 500 ms between them take
                // 10 pauses, or 5 s.
                if (at + chunk < bytes.size())
                    QTest::qWait(pauseMs);
            }
        } else if (step == QLatin1String("rename")) {
            QVERIFY(QFile::rename(path(words[1]), path(words[2])));
            // The content moves to the new name, but the time is that of the rename, so the settle
            // time is counted from there. Passing a reference into the map is fine, since std::map
            // keeps its elements in place when changed() inserts another.
            changed(words[2], last_[words[1]].bytes);
        } else if (step == QLatin1String("delete")) {
            QVERIFY(QFile::remove(path(words[1])));
            // Once forgotten, a name that is still reported fails in checkArrivals, unless a later
            // step wrote it again.
            last_.erase(words[1]);
        } else if (step == QLatin1String("mkdir")) {
            QVERIFY(QDir(folder_).mkpath(words[1]));
        } else if (step == QLatin1String("wait")) {
            QTest::qWait(words[1].toInt());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + line));
        }
    }

    void put(const QString& name, const QByteArray& bytes) {
        QVERIFY(writeAll(path(name), bytes));
        changed(name, bytes);
    }

    // Each reported photo: reported after its last change plus the settle time, and whole.
    void checkArrivals() const {
        for (const Arrival& arrival : arrivals) {
            const auto last = last_.find(arrival.name);
            QVERIFY2(last != last_.end(),
                     qPrintable(arrival.name + QStringLiteral(" was never written")));
            QVERIFY2(
                arrival.bytes == last->second.bytes,
                qPrintable(arrival.name + QStringLiteral(" was reported before its last byte")));
            QVERIFY2(arrival.atMs - last->second.atMs >= 2000,
                     qPrintable(QStringLiteral("%1 reported %2 ms after its last change")
                                    .arg(arrival.name)
                                    .arg(arrival.atMs - last->second.atMs)));
        }
    }

    // Names are sorted because photos may be reported in another order than they were written, so
    // the expected lists have to be in sorted order too. Repeated names are kept, which makes a
    // second report of a photo fail the comparison.
    QStringList arrivedNames() const {
        QStringList names;
        for (const Arrival& arrival : arrivals)
            names << arrival.name;
        names.sort();
        return names;
    }

    QList<Arrival> arrivals;
    QStringList notPhotos;

  private:
    struct Written {
        QByteArray bytes;
        qint64 atMs = 0;
    };
    void changed(const QString& name, const QByteArray& bytes) {
        last_[name] = Written{bytes, clock_.elapsed()};
    }

    QString folder_;
    QElapsedTimer clock_;
    std::map<QString, Written> last_;
    int seed_ = 0;
};

} // namespace

class TestFolderWatcher : public QObject {
    Q_OBJECT
  private slots:
    void arrivals_data();
    void arrivals();
    void periodicLookWithoutNotifications();
    void folderRemovedAndMadeAgain();
    void stoppedWatcherReportsNothing();
};

void TestFolderWatcher::arrivals_data() {
    // known: photos in the folder before watching starts, already on the screen.
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("arrived");
    QTest::addColumn<QStringList>("notPhotos");

    QTest::newRow("photos copied in one by one")
        << QStringList{}
        << QStringList{"photo a.jpg", "wait 700", "photo b.JPG", "wait 700", "photo c.jpeg"}
        << QStringList{"a.jpg", "b.JPG", "c.jpeg"} << QStringList{};
    QTest::newRow("written slowly in chunks over 5 s")
        << QStringList{} << QStringList{"slow big.jpg 11 500"} << QStringList{"big.jpg"}
        << QStringList{};
    // The first half lies still for 4500 ms, longer than the 2000 ms checked here, so it is judged
    // and told as no photo. The second half changes the file and it is judged anew, which is why
    // the name is expected in both lists.
    QTest::newRow("writer pauses longer than the settle time")
        << QStringList{} << QStringList{"slow paused.jpg 2 4500"} << QStringList{"paused.jpg"}
        << QStringList{"paused.jpg"};
    // The temporary file is quiet for 3000 ms and would have settled by then, so it is the name
    // that holds it back until the rename.
    QTest::newRow("renamed from x.tmp to x.jpg")
        << QStringList{} << QStringList{"photo x.tmp", "wait 3000", "rename x.tmp x.jpg"}
        << QStringList{"x.jpg"} << QStringList{};
    QTest::newRow("temporary names wait")
        << QStringList{}
        << QStringList{"photo ~a.jpg", "photo .b.jpg", "photo c.jpg.part", "photo d.JPG.tmp",
                       "wait 1000"}
        << QStringList{} << QStringList{};
    // The real photo beside the text shows that a file judged as no photo does not hold up the
    // others.
    QTest::newRow("text file named .jpg")
        << QStringList{} << QStringList{"text notes.jpg", "photo real.jpg"}
        << QStringList{"real.jpg"} << QStringList{"notes.jpg"};
    QTest::newRow("deleted before it settled")
        << QStringList{} << QStringList{"photo gone.jpg", "wait 1000", "delete gone.jpg"}
        << QStringList{} << QStringList{};
    // The first folder carries a photo's name, so the name alone must not make it a candidate. The
    // photo inside the other folder shows that the look does not go down a level.
    QTest::newRow("subfolders are not photos")
        << QStringList{}
        << QStringList{"mkdir folder.jpg", "mkdir sub", "photo sub/inner.jpg", "wait 500",
                       "photo after.jpg"}
        << QStringList{"after.jpg"} << QStringList{};
    QTest::newRow("photos on the screen are not new")
        << QStringList{"k1.jpg", "k2.jpg"} << QStringList{"photo n.jpg"} << QStringList{"n.jpg"}
        << QStringList{};
    // The pause between the two steps gives the watcher time to see the file gone. The new photo
    // also differs in content from the known one, whose seed starts at 1000.
    QTest::newRow("a photo on the screen deleted and put back is new")
        << QStringList{"k.jpg"} << QStringList{"delete k.jpg", "wait 500", "photo k.jpg"}
        << QStringList{"k.jpg"} << QStringList{};
    // The second write comes 1200 ms after the first, before that one could settle, so the wait
    // starts again and one report with the second content is expected.
    QTest::newRow("replaced while settling")
        << QStringList{} << QStringList{"photo r.jpg", "wait 1200", "photo r.jpg"}
        << QStringList{"r.jpg"} << QStringList{};
}

// Known photos are written and marked before start(), otherwise the first listing would take them
// for arrivals. The scene is made before the watcher and so outlives it.
void TestFolderWatcher::arrivals() {
    QFETCH(QStringList, known);
    QFETCH(QStringList, script);
    QFETCH(QStringList, arrived);
    QFETCH(QStringList, notPhotos);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Scene scene(dir.path());
    QStringList knownPaths;
    for (const QString& name : known) {
        scene.put(name, photoBytes(1000 + int(knownPaths.size())));
        knownPaths << scene.path(name);
    }

    FolderWatcher watcher(dir.path());
    watcher.markKnown(knownPaths);
    scene.attach(watcher);
    watcher.start();
    for (const QString& line : script) {
        scene.run(line);
        if (QTest::currentTestFailed())
            return;
    }
    // Long enough for the last change to settle and be checked, on a busy machine too.
    QTRY_COMPARE_WITH_TIMEOUT(scene.arrivedNames(), arrived, 15000);
    // A second report or a wrong one would come late, so the list is compared again after more
    // than a settle time. For rows that expect nothing the wait above ends at once, and this pause
    // is the real test.
    QTest::qWait(3500);
    QCOMPARE(scene.arrivedNames(), arrived);
    scene.checkArrivals();
    QStringList judged = scene.notPhotos;
    judged.sort();
    QCOMPARE(judged, notPhotos);
    QVERIFY(watcher.folderReadable());
}

void TestFolderWatcher::periodicLookWithoutNotifications() {
    // As on a network folder or past the watch limit: only the periodic look finds the photo.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FolderWatcher::Timing timing;
    timing.notifications = false;
    FolderWatcher watcher(dir.path(), timing);
    Scene scene(dir.path());
    scene.attach(watcher);
    watcher.start();
    // The pause lets the first look at the empty folder pass, so the photo has to be found by a
    // later one. The interval keeps its default here, hence the long timeout below.
    QTest::qWait(300);
    scene.put(QStringLiteral("late.jpg"), photoBytes(7));
    QTRY_COMPARE_WITH_TIMEOUT(scene.arrivedNames(), QStringList{"late.jpg"}, 25000);
    scene.checkArrivals();
}

void TestFolderWatcher::folderRemovedAndMadeAgain() {
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // The watched folder lies inside the temporary one, so it can be removed and made again under
    // the same path.
    const QString folder = parent.filePath(QStringLiteral("card"));
    QVERIFY(QDir().mkpath(folder));
    FolderWatcher::Timing timing;
    // A look each second lets both the loss and the return of the folder be noticed within the 5 s
    // limits below.
    timing.relist = 1000ms;
    FolderWatcher watcher(folder, timing);
    QSignalSpy readable(&watcher, &FolderWatcher::folderReadableChanged);
    Scene scene(folder);
    scene.attach(watcher);
    watcher.start();
    QTest::qWait(300);

    QVERIFY(QDir(folder).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.folderReadable(), 5000);
    QCOMPARE(readable.size(), 1);
    QCOMPARE(readable.at(0).at(0).toBool(), false);
    QVERIFY(!readable.at(0).at(1).toString().isEmpty());

    QVERIFY(QDir().mkpath(folder));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.folderReadable(), 5000);
    // Once the folder is back, its notification is back too: a photo needs no periodic look.
    QTest::qWait(200);
    scene.put(QStringLiteral("back.jpg"), photoBytes(9));
    QTRY_COMPARE_WITH_TIMEOUT(scene.arrivedNames(), QStringList{"back.jpg"}, 10000);
    scene.checkArrivals();
    // One signal for the loss and one for the return: the looks in between and after must not
    // repeat the state.
    QCOMPARE(readable.size(), 2);
}

void TestFolderWatcher::stoppedWatcherReportsNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FolderWatcher watcher(dir.path());
    Scene scene(dir.path());
    scene.attach(watcher);
    watcher.start();
    scene.put(QStringLiteral("before.jpg"), photoBytes(3));
    QTest::qWait(500);
    // Stopped while the first photo is still settling: neither it nor a later one is reported.
    watcher.stop();
    scene.put(QStringLiteral("after.jpg"), photoBytes(4));
    // Twice the settle time of 2000 ms, so both photos would have been reported by now had the
    // watcher still been running.
    QTest::qWait(4000);
    QVERIFY(scene.arrivals.isEmpty());
    QVERIFY(!watcher.isRunning());
}

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folder_watcher.moc"
