// An upload run driven through a scripted uploader, without the service: the order of what the
// folder and the uploader see, answers and refusals, a link that cannot be opened waited out, a
// request lost on its way settled by the event's count (or stopping a run that does not wait for
// the link), an unreadable answer stopping the run, Cancel at each step, the journal holding an
// accepted photo before the next request, copies of an accepted photo under another name passed
// over, and no work file left behind.
#include "imaging_fixtures.h"
#include "scripted_uploader.h"

#include "app/journal/content_digest.h"
#include "app/journal/upload_journal.h"
#include "app/upload/upload_run.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace snapvane;
using Answer = testing::ScriptedUploader::Answer;
using End = upload::RunSummary::End;

using Count = testing::ScriptedUploader::Count;
using Why = upload::RunSummary::InDoubt::Why;

// addColumn and QFETCH carry these deques inside a QVariant, which needs the types known to Qt's
// metatype system. The macro specialises a template of the global namespace, so it has to stay
// outside the anonymous one below.
Q_DECLARE_METATYPE(std::deque<Answer>)
Q_DECLARE_METATYPE(std::deque<Count>)

namespace {

// True only when the file opened and every byte was taken; a short write gives false. An existing
// file of that name is replaced.
bool writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

std::shared_ptr<const service::EventModel> testEvent() {
    auto event = std::make_shared<service::EventModel>();
    event->EtkinlikId = 7;
    event->EtkinlikDizini = "etkinlik-7";
    return event;
}

// The 7 matches the event of testEvent(). makeRun() hands this same scope to the run, so the rows
// and marks the tests look up are the ones the run writes.
const journal::JournalScope scope{"https://photos.test/", "organiser@photos.test", 7};

} // namespace

// QTest calls init() before every test and every data row, so each starts with a new folder,
// uploader and journal. A test then writes photos, scripts the uploader, sets up a run and lets
// runToEnd() drive it. Afterwards it compares four views of the same run: its summary, its
// signals, the requests the uploader saw, and the journal. Hooks and scripts have to be set before
// runToEnd(), which starts the run.
class TestUploadRun : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void outcomes_data();
    void outcomes();
    void lostPhotoSettledByCount_data();
    void lostPhotoSettledByCount();
    void photoOnItsWayAtAKill_data();
    void photoOnItsWayAtAKill();
    void cancelAtEachStep_data();
    void cancelAtEachStep();
    void linkWaitEndsWhenTheLinkIsBack();
    void journalHoldsAPhotoBeforeTheNextGoesOut();
    void damagedPhotoIsSkipped();
    void sendDecisionAndAppendedPhotos();
    void copiesUnderAnotherName_data();
    void copiesUnderAnotherName();

  private:
    // Photos a.jpg, b.jpg, ... in a fresh folder.
    QStringList makePhotos(int count);
    // The bytes of the photo drawn from `seed`; photos of one seed are copies of each other.
    static std::vector<std::uint8_t> photoBytes(int seed);
    std::unique_ptr<upload::UploadRun> makeRun();
    // Runs to its end; false when it did not end in time.
    bool runToEnd(upload::UploadRun& run);
    QStringList workFilesLeft() const;

    std::unique_ptr<QTemporaryDir> dir_;
    // Shared with the run, which gets the same pointer from makeRun(). The tests keep using it
    // after the run has ended, to read what was requested and stored.
    std::shared_ptr<testing::ScriptedUploader> uploader_;
    std::shared_ptr<journal::UploadJournal> journal_;
};

void TestUploadRun::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // writeFile() does not create folders, so the photo folder has to exist before makePhotos() is
    // called.
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("photos")));
    uploader_ = std::make_shared<testing::ScriptedUploader>();
    journal_ = std::make_shared<journal::UploadJournal>(
        upload::toPath(dir_->filePath(QStringLiteral("journal.sqlite3"))));
}

// The seed is i + 1, so a.jpg has the bytes of seed 1, b.jpg those of seed 2, and so on. Different
// seeds matter: photos with equal bytes would be passed over as copies. If a write fails the list
// comes back empty, which callers catch by comparing its size.
QStringList TestUploadRun::makePhotos(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1.jpg").arg(QChar(u'a' + i));
        const auto jpeg = imaging::testing::encodeJpeg(
            imaging::testing::photoPixels(320, 240, std::uint32_t(i + 1)));
        if (!writeFile(dir_->filePath(QStringLiteral("photos/") + name), jpeg))
            return {};
        names << name;
    }
    return names;
}

std::vector<std::uint8_t> TestUploadRun::photoBytes(int seed) {
    return imaging::testing::encodeJpeg(
        imaging::testing::photoPixels(320, 240, std::uint32_t(seed)));
}

// Builds a run on the fixture's folder, uploader and journal without starting it, so a test can
// still change its settings. A second call within one test gives a run that finds what the first
// left in the journal.
std::unique_ptr<upload::UploadRun> TestUploadRun::makeRun() {
    auto run = std::make_unique<upload::UploadRun>(
        testEvent(), upload::toPath(dir_->filePath(QStringLiteral("photos"))), uploader_);
    run->setCacheRoot(upload::toPath(dir_->filePath(QStringLiteral("cache"))));
    run->setJournal(journal_, scope);
    // Pauses of 20 to 80 milliseconds let rows with a lost link go through several tries well
    // inside the limit of runToEnd().
    run->setLinkRetry(
        upload::RetryBackoff(std::chrono::milliseconds(20), std::chrono::milliseconds(80)));
    return run;
}

// The spy is connected before start() because the run may finish inside that call. wait() sees
// only signals that come after it begins, so the count is checked first; otherwise such a run
// would sit out the 20 seconds and be reported as not ended.
bool TestUploadRun::runToEnd(upload::UploadRun& run) {
    QSignalSpy finished(&run, &upload::UploadRun::finished);
    run.start();
    return finished.count() > 0 || finished.wait(20000);
}

// Looks in the "out" folder beside the photos and in each folder directly under the cache root. A
// folder that was never created lists nothing. The names are returned instead of a count so that a
// failed comparison shows which file stayed.
QStringList TestUploadRun::workFilesLeft() const {
    QStringList left = QDir(dir_->filePath(QStringLiteral("photos/out"))).entryList(QDir::Files);
    const QString cache = dir_->filePath(QStringLiteral("cache"));
    for (const QString& folder : QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        left << QDir(cache + u'/' + folder).entryList(QDir::Files);
    return left;
}

void TestUploadRun::outcomes_data() {
    QTest::addColumn<int>("photos");
    QTest::addColumn<std::deque<Answer>>("script");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("stoppedAt");
    QTest::addColumn<bool>("mayHaveArrived");
    QTest::addColumn<int>("failedStep");
    QTest::addColumn<bool>("waitsForLink");
    // Photos the journal still marks as on their way: one that may have reached the service.
    QTest::addColumn<int>("marked");
    // Stands in the failedStep column of rows that finish. outcomes() reads that column only when
    // the run stopped, so the value is not compared there.
    const int none = -1;
    const int sending = int(upload::RunFailure::Step::sending);
    const int answer = int(upload::RunFailure::Step::answer);

    // Scripted answers are used up one per request, and requests beyond the script are accepted.
    // An empty script therefore accepts all three photos, and the other rows list answers only up
    // to the last unusual one.
    QTest::newRow("all accepted") << 3 << std::deque<Answer>{} << int(End::finished) << 3 << 0
                                  << QStringList{"a.jpg", "b.jpg", "c.jpg"} << QString() << false
                                  << none << true << 0;
    QTest::newRow("one refused, the run goes on")
        << 3 << std::deque<Answer>{Answer::accept, Answer::refuse} << int(End::finished) << 2 << 1
        << QStringList{"a.jpg", "b.jpg", "c.jpg"} << QString() << false << none << true << 0;
    // Two requests for a.jpg never leave and the third is accepted, so four requests carry two
    // photos. The answered signal still comes once per photo, not per try.
    QTest::newRow("link down twice, the same photo again")
        << 2 << std::deque<Answer>{Answer::neverLeft, Answer::neverLeft} << int(End::finished) << 2
        << 0 << QStringList{"a.jpg", "a.jpg", "a.jpg", "b.jpg"} << QString() << false << none
        << true << 0;
    // The request for b.jpg may have reached the service, so its mark has to stay in the journal
    // for a later run to settle. c.jpg is not requested at all.
    QTest::newRow("not waiting for the link: lost on its way stops there, not sent again")
        << 3 << std::deque<Answer>{Answer::accept, Answer::mayHaveLeft} << int(End::stopped) << 1
        << 0 << QStringList{"a.jpg", "b.jpg"} << QStringLiteral("b.jpg") << true << sending
        << false << 1;
    // Here the request certainly did not leave, so there is nothing to settle later and the mark
    // must be gone.
    QTest::newRow("not waiting for the link: link down stops there, nothing marked")
        << 2 << std::deque<Answer>{Answer::neverLeft} << int(End::stopped) << 0 << 0
        << QStringList{"a.jpg"} << QStringLiteral("a.jpg") << false << sending << false << 0;
    // An answer came but could not be read, so mayHaveArrived is false. It is still unknown
    // whether the photo was taken, and its mark stays. Waiting for the link is on in this row and
    // does not keep the run going.
    QTest::newRow("unreadable answer stops the run")
        << 2 << std::deque<Answer>{Answer::unreadable} << int(End::stopped) << 0 << 0
        << QStringList{"a.jpg"} << QStringLiteral("a.jpg") << false << answer << true << 1;
}

void TestUploadRun::outcomes() {
    QFETCH(int, photos);
    QFETCH(std::deque<Answer>, script);
    QFETCH(int, end);
    QFETCH(int, accepted);
    QFETCH(int, refused);
    QFETCH(QStringList, requests);
    QFETCH(QString, stoppedAt);
    QFETCH(bool, mayHaveArrived);
    QFETCH(int, failedStep);
    QFETCH(bool, waitsForLink);
    QFETCH(int, marked);

    QCOMPARE(makePhotos(photos).size(), photos);
    uploader_->script(script);
    const auto run = makeRun();
    // Turns off the waiting that makeRun() switched on. With no retry set, a lost link stops the
    // run instead of pausing it.
    if (!waitsForLink)
        run->setLinkRetry(std::nullopt);
    QSignalSpy answered(run.get(), &upload::UploadRun::answered);
    QVERIFY(runToEnd(*run));

    const upload::RunSummary& summary = run->summary();
    QCOMPARE(int(summary.end), end);
    QCOMPARE(summary.total, photos);
    QCOMPARE(summary.accepted, accepted);
    QCOMPARE(int(summary.refused.size()), refused);
    QCOMPARE(uploader_->requests(), requests);
    QCOMPARE(summary.stoppedAt, stoppedAt);
    // A photo is answered when it is accepted or refused, once however often it was sent. The
    // photo at which a run stops is not counted.
    QCOMPARE(answered.count(), accepted + refused);
    if (end == int(End::stopped)) {
        QCOMPARE(int(summary.failure.step), failedStep);
        QCOMPARE(summary.failure.mayHaveArrived, mayHaveArrived);
        // An unreadable answer is told as such; the decoder's wording stays in the log.
        QCOMPARE(summary.failure.reason.isEmpty(),
                 failedStep == int(upload::RunFailure::Step::answer));
    }
    // Only accepted photos are in the journal; no work file is left on any path.
    QCOMPARE(int(journal_->uploaded(scope).size()), accepted);
    QCOMPARE(int(journal_->marks(scope).size()), marked);
    QCOMPARE(workFilesLeft(), QStringList());
    QVERIFY(!run->link().down());
}

void TestUploadRun::lostPhotoSettledByCount_data() {
    QTest::addColumn<int>("photos");
    QTest::addColumn<std::deque<Answer>>("script");
    QTest::addColumn<std::deque<Count>>("counts");
    // Photos another uploader stores in the event as request 1 arrives.
    QTest::addColumn<int>("elsewhere");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("settled");
    QTest::addColumn<QStringList>("inDoubt");
    QTest::addColumn<QList<int>>("why");
    // The event's photos at the service at the end: five from before, the others' and ours.
    QTest::addColumn<int>("stored");

    const QStringList abc{"a.jpg", "b.jpg", "c.jpg"};
    // Five photos from before and a.jpg make 6. After b.jpg is lost the count is still 6, so it
    // was not stored and goes out a second time. In the end 5 + 3 = 8.
    QTest::newRow("count unchanged: not stored, sent again")
        << 3 << std::deque<Answer>{Answer::accept, Answer::mayHaveLeft} << std::deque<Count>{} << 0
        << QStringList{"a.jpg", "b.jpg", "b.jpg", "c.jpg"} << QStringList() << QStringList()
        << QList<int>() << 8;
    // The count goes from 6 to 7, exactly the one photo that was on its way. b.jpg is taken as
    // accepted, and sending it again would store it twice.
    QTest::newRow("count grown by one: stored, not sent again")
        << 3 << std::deque<Answer>{Answer::accept, Answer::lostAfterStoring} << std::deque<Count>{}
        << 0 << abc << QStringList{"b.jpg"} << QStringList() << QList<int>() << 8;
    // The other uploader's photo and b.jpg together take the count from 6 to 8. Two more photos
    // cannot show whether ours is among them, so b.jpg is left in doubt. At the end 5 + 3 + 1 = 9.
    QTest::newRow("count grown otherwise: in doubt, the run goes on")
        << 3 << std::deque<Answer>{Answer::accept, Answer::lostAfterStoring} << std::deque<Count>{}
        << 1 << abc << QStringList() << QStringList{"b.jpg"} << QList<int>{int(Why::countMoved)}
        << 9;
    // The first count, read before any photo goes out, succeeds; the one asked for after b.jpg was
    // lost does not. b.jpg did not arrive, so 5 + 2 = 7 are stored, but the run cannot know that.
    QTest::newRow("count unreadable: in doubt, the run goes on")
        << 3 << std::deque<Answer>{Answer::accept, Answer::mayHaveLeft}
        << std::deque<Count>{Count::read, Count::unreadable} << 0 << abc << QStringList()
        << QStringList{"b.jpg"} << QList<int>{int(Why::countUnreadable)} << 7;
    // The count fails before a.jpg goes out, so a later one has nothing to be compared with. The
    // photo is in doubt even though the script lets any further count be read.
    QTest::newRow("no count before the photo went out: in doubt")
        << 3 << std::deque<Answer>{Answer::mayHaveLeft} << std::deque<Count>{Count::unreadable}
        << 0 << abc << QStringList() << QStringList{"a.jpg"}
        << QList<int>{int(Why::countUnreadable)} << 7;
    // A count request that does not leave is no answer about the photo, so the run asks again
    // until one is read. That third count after the loss is unchanged, and b.jpg is sent again.
    QTest::newRow("link still down when asking: asked again, then sent again")
        << 3 << std::deque<Answer>{Answer::accept, Answer::mayHaveLeft}
        << std::deque<Count>{Count::read, Count::neverLeft, Count::neverLeft} << 0
        << QStringList{"a.jpg", "b.jpg", "b.jpg", "c.jpg"} << QStringList() << QStringList()
        << QList<int>() << 8;
    // The count is 6 after a.jpg. b.jpg is lost unstored while two foreign photos arrive, giving
    // 8. c.jpg is stored but its answer lost, giving 9. That is a growth of one, yet it could
    // again be a foreign photo, so c.jpg stays in doubt too. d.jpg makes it 10.
    QTest::newRow("once another uploader was seen, a grown count proves nothing")
        << 4
        << std::deque<Answer>{Answer::accept, Answer::mayHaveLeft, Answer::lostAfterStoring}
        << std::deque<Count>{} << 2 << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}
        << QStringList() << QStringList{"b.jpg", "c.jpg"}
        << QList<int>{int(Why::countMoved), int(Why::countMoved)} << 10;
}

void TestUploadRun::lostPhotoSettledByCount() {
    QFETCH(int, photos);
    QFETCH(std::deque<Answer>, script);
    QFETCH(std::deque<Count>, counts);
    QFETCH(int, elsewhere);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, settled);
    QFETCH(QStringList, inDoubt);
    QFETCH(QList<int>, why);
    QFETCH(int, stored);

    QCOMPARE(makePhotos(photos).size(), photos);
    uploader_->script(script);
    uploader_->scriptCounts(counts);
    uploader_->storeElsewhere(5); // photos of the event from before
    // Requests are numbered from 0, so index 1 is the second one. The foreign photos arrive during
    // that request, between the counts taken before and after it.
    uploader_->onRequest([&](int index, const QString&) {
        if (index == 1)
            uploader_->storeElsewhere(elsewhere);
    });
    const auto run = makeRun();
    QSignalSpy answered(run.get(), &upload::UploadRun::answered);
    QSignalSpy doubted(run.get(), &upload::UploadRun::photoInDoubt);
    QVERIFY(runToEnd(*run));

    const upload::RunSummary& summary = run->summary();
    QCOMPARE(int(summary.end), int(End::finished));
    QCOMPARE(uploader_->requests(), requests);
    QCOMPARE(QStringList(summary.settledByCount.begin(), summary.settledByCount.end()), settled);
    QStringList doubtNames;
    QList<int> doubtWhy;
    for (const auto& doubt : summary.inDoubt) {
        doubtNames << doubt.name;
        doubtWhy << int(doubt.why);
    }
    QCOMPARE(doubtNames, inDoubt);
    QCOMPARE(doubtWhy, why);
    QCOMPARE(doubted.count(), int(inDoubt.size()));
    // Every photo not in doubt was accepted, once; the ones the count settled are in the journal
    // like the answered ones and say so.
    QCOMPARE(summary.accepted, photos - int(inDoubt.size()));
    QCOMPARE(answered.count(), summary.accepted);
    QStringList settledAnswers;
    for (const QList<QVariant>& signal : answered) {
        // A photo settled by the count must be reported with a successful response, although the
        // service's own answer was lost. Listeners can then treat it like the others;
        // settledByCount is what tells them apart.
        const auto answer = signal.at(0).value<upload::PhotoAnswer>();
        QVERIFY(answer.response.BasariDurumu);
        if (answer.settledByCount)
            settledAnswers << answer.name;
    }
    QCOMPARE(settledAnswers, settled);
    QCOMPARE(int(journal_->uploaded(scope).size()), summary.accepted);
    // No photo is stored twice.
    QCOMPARE(uploader_->stored(), std::int64_t(stored));
    QVERIFY(uploader_->connectionsDropped() >= 1);
    QCOMPARE(workFilesLeft(), QStringList());
    QVERIFY(!run->link().down());
}

void TestUploadRun::photoOnItsWayAtAKill_data() {
    // b.jpg was on its way when the run before was killed, with the event at 6 photos (five from
    // before and a.jpg); the next run passes over uploaded photos (Upload remaining).
    QTest::addColumn<bool>("markedInDoubt");
    QTest::addColumn<int>("storedAtStart");
    QTest::addColumn<std::deque<Count>>("counts");
    QTest::addColumn<bool>("sendInDoubt");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("settled");
    QTest::addColumn<QStringList>("inDoubt");

    // The mark was written with the count at 6, and 6 is what the service reports now. b.jpg did
    // not arrive before the kill, so it is sent before c.jpg.
    QTest::newRow("count unchanged: sent")
        << false << 6 << std::deque<Count>{} << false << QStringList{"b.jpg", "c.jpg"}
        << QStringList() << QStringList();
    QTest::newRow("count grown by one: recorded, not sent")
        << false << 7 << std::deque<Count>{} << false << QStringList{"c.jpg"}
        << QStringList{"b.jpg"} << QStringList();
    // Two more than the 6 in the mark: b.jpg may be one of them or neither. It is held back, since
    // sending it could store it twice.
    QTest::newRow("count grown otherwise: in doubt, not sent")
        << false << 8 << std::deque<Count>{} << false << QStringList{"c.jpg"} << QStringList()
        << QStringList{"b.jpg"};
    // Not asked again by a later run: once c.jpg went out, the count no longer tells of b.jpg.
    QTest::newRow("count unreadable: in doubt, not sent")
        << false << 7 << std::deque<Count>{Count::unreadable} << false << QStringList{"c.jpg"}
        << QStringList() << QStringList{"b.jpg"};
    QTest::newRow("link down at the start: waited out, then settled")
        << false << 7 << std::deque<Count>{Count::neverLeft, Count::neverLeft} << false
        << QStringList{"c.jpg"} << QStringList{"b.jpg"} << QStringList();
    // The count is 7, which would settle a fresh mark as stored. A mark already in doubt is not
    // judged by the count again, because photos sent since then may have moved it.
    QTest::newRow("left in doubt before: not sent")
        << true << 7 << std::deque<Count>{} << false << QStringList{"c.jpg"} << QStringList()
        << QStringList{"b.jpg"};
    // Same journal and count as the row before; only setSendInDoubt() differs. With it b.jpg goes
    // out like any unsent photo, and its mark is gone once it is accepted.
    QTest::newRow("left in doubt before, sent again on the person's word")
        << true << 7 << std::deque<Count>{} << true << QStringList{"b.jpg", "c.jpg"}
        << QStringList() << QStringList();
}

void TestUploadRun::photoOnItsWayAtAKill() {
    QFETCH(bool, markedInDoubt);
    QFETCH(int, storedAtStart);
    QFETCH(std::deque<Count>, counts);
    QFETCH(bool, sendInDoubt);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, settled);
    QFETCH(QStringList, inDoubt);

    QCOMPARE(makePhotos(3).size(), 3);
    const auto fileOf = [&](const char* name) {
        return upload::toPath(dir_->filePath(QStringLiteral("photos/") + QLatin1String(name)));
    };
    QVERIFY(journal_->recordAccepted(
        scope, {journal::PhotoFingerprint::of(fileOf("a.jpg")),
                journal::ContentDigest::ofFile(fileOf("a.jpg")), 1}));
    // Puts into the journal by hand what a killed run leaves behind: b.jpg marked as on its way,
    // with the event's count of 6 from before it went out. The run under test compares the
    // service's count with that 6.
    const journal::PhotoMark mark{journal::PhotoFingerprint::of(fileOf("b.jpg")),
                                  journal::ContentDigest::ofFile(fileOf("b.jpg")), 6, false};
    QVERIFY(journal_->markOnItsWay(scope, mark));
    if (markedInDoubt)
        QVERIFY(journal_->markInDoubt(scope, "b.jpg"));
    // The uploader is new and starts from nothing, so this number is the whole count of the event,
    // a.jpg included.
    uploader_->storeElsewhere(storedAtStart);
    uploader_->scriptCounts(counts);

    const auto run = makeRun();
    // Taken from the journal before the run starts, so it holds a.jpg only. That is why a.jpg
    // appears in none of the expected request lists.
    run->setAlreadyUploaded(
        std::make_shared<const journal::UploadedPhotos>(journal_->uploaded(scope)));
    run->setSendInDoubt(sendInDoubt);
    QVERIFY(runToEnd(*run));

    const upload::RunSummary& summary = run->summary();
    QCOMPARE(int(summary.end), int(End::finished));
    QCOMPARE(uploader_->requests(), requests);
    QCOMPARE(QStringList(summary.settledByCount.begin(), summary.settledByCount.end()), settled);
    QStringList doubtNames;
    for (const auto& doubt : summary.inDoubt)
        doubtNames << doubt.name;
    QCOMPARE(doubtNames, inDoubt);
    // a.jpg, c.jpg and b.jpg unless it stays in doubt; the mark stays only for a photo in doubt.
    QCOMPARE(int(journal_->uploaded(scope).size()), 3 - int(inDoubt.size()));
    const std::vector<journal::PhotoMark> marks = journal_->marks(scope);
    QCOMPARE(int(marks.size()), int(inDoubt.size()));
    for (const journal::PhotoMark& left : marks)
        QVERIFY(left.inDoubt);
    // A second run finds nothing more to settle and passes the photo in doubt over again.
    const int countsBefore = uploader_->countRequests();
    // Made without setSendInDoubt(), so a photo still in doubt has to be passed over. The uploader
    // is the same one and its list of requests keeps growing across runs; an unchanged list shows
    // that the second run sent nothing.
    const auto again = makeRun();
    again->setAlreadyUploaded(
        std::make_shared<const journal::UploadedPhotos>(journal_->uploaded(scope)));
    QVERIFY(runToEnd(*again));
    QCOMPARE(uploader_->requests(), requests);
    QCOMPARE(int(again->summary().inDoubt.size()), int(inDoubt.size()));
    // With nothing to send and no mark left to settle, the run has no use for the count and must
    // not ask for it.
    QCOMPARE(uploader_->countRequests(), countsBefore);
}

void TestUploadRun::cancelAtEachStep_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<std::deque<Answer>>("script");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("accepted");

    QTest::newRow("before the first photo")
        << "start" << std::deque<Answer>{} << QStringList{} << 0;
    // Cancel does not break off a photo on its way. b.jpg is finished and recorded, so 2 are
    // accepted, and the run ends before c.jpg.
    QTest::newRow("while the second photo is on its way")
        << "request 1" << std::deque<Answer>{} << QStringList{"a.jpg", "b.jpg"} << 2;
    // b.jpg never left and is not tried again after Cancel, so only a.jpg counts as accepted and
    // the mark for b.jpg has to be taken back.
    QTest::newRow("while waiting for the link")
        << "link wait" << std::deque<Answer>{Answer::accept, Answer::neverLeft}
        << QStringList{"a.jpg", "b.jpg"} << 1;
}

void TestUploadRun::cancelAtEachStep() {
    QFETCH(QString, when);
    QFETCH(std::deque<Answer>, script);
    QFETCH(QStringList, requests);
    QFETCH(int, accepted);

    // Four photos leave c.jpg and d.jpg unsent even at the latest point of Cancel, so the run
    // cannot simply reach its end by itself.
    QCOMPARE(makePhotos(4).size(), 4);
    uploader_->script(script);
    const auto run = makeRun();
    // A long first pause: only Cancel can end this wait in time.
    run->setLinkRetry(upload::RetryBackoff(std::chrono::minutes(10), std::chrono::minutes(10)));
    bool cancel = when == QLatin1String("start");
    // The run asks this check itself. The flag is captured by reference, so setting it later from
    // one of the two callbacks below takes effect at the next question.
    run->setCancelCheck([&cancel] { return cancel; });
    uploader_->onRequest([&](int index, const QString&) {
        if (when == QLatin1String("request 1") && index == 1)
            cancel = true;
    });
    // nextTry() is valid only while the run pauses, not while it is trying, so this picks the
    // moment inside the wait. Setting the flag alone would not be noticed for up to ten minutes;
    // wakeLinkWait() ends the pause so that the run looks at the check again.
    QObject::connect(run.get(), &upload::UploadRun::linkWaitChanged, run.get(), [&] {
        if (when == QLatin1String("link wait") && run->link().nextTry().isValid()) {
            cancel = true;
            run->wakeLinkWait();
        }
    });
    QVERIFY(runToEnd(*run));

    QCOMPARE(int(run->summary().end), int(End::cancelled));
    QCOMPARE(uploader_->requests(), requests);
    QCOMPARE(run->summary().accepted, accepted);
    QCOMPARE(int(journal_->uploaded(scope).size()), accepted);
    // Nothing of a cancelled photo left: no mark stays.
    QVERIFY(journal_->marks(scope).empty());
    QCOMPARE(workFilesLeft(), QStringList());
    QVERIFY(!run->link().down());
}

void TestUploadRun::linkWaitEndsWhenTheLinkIsBack() {
    QCOMPARE(makePhotos(1).size(), 1);
    uploader_->script({Answer::neverLeft, Answer::neverLeft});
    const auto run = makeRun();
    // Holds a copy of the link state at each change. The run keeps updating its own state, so
    // reading it after the end would show only the last one.
    QList<upload::LinkState> seen;
    QObject::connect(run.get(), &upload::UploadRun::linkWaitChanged, run.get(),
                     [&] { seen << run->link(); });
    QVERIFY(runToEnd(*run));

    QCOMPARE(run->summary().accepted, 1);
    // Down with a next try, trying, down again from the same moment, trying, up.
    QCOMPARE(seen.size(), 5);
    QVERIFY(seen[0].down() && seen[0].nextTry().isValid());
    QVERIFY(seen[1].down() && !seen[1].nextTry().isValid());
    // The second failure belongs to the same outage, so its start must not move; only the time of
    // the next try does.
    QCOMPARE(seen[2].since(), seen[0].since());
    QVERIFY(seen[2].nextTry() > seen[0].nextTry());
    QVERIFY(!seen[4].down());
}

void TestUploadRun::journalHoldsAPhotoBeforeTheNextGoesOut() {
    QCOMPARE(makePhotos(3).size(), 3);
    const auto run = makeRun();
    QList<int> recordedBefore;
    // Called as each request arrives, which is the moment that matters. If a photo were recorded
    // only after the next had gone out, the list would read 0, 0, 1 instead of 0, 1, 2.
    uploader_->onRequest(
        [&](int, const QString&) { recordedBefore << int(journal_->uploaded(scope).size()); });
    QVERIFY(runToEnd(*run));
    QCOMPARE(recordedBefore, (QList<int>{0, 1, 2}));
    QCOMPARE(int(journal_->uploaded(scope).size()), 3);
}

void TestUploadRun::damagedPhotoIsSkipped() {
    QCOMPARE(makePhotos(2).size(), 2);
    // In the listing order aa.jpg falls between a.jpg and b.jpg, so the run meets it midway and
    // has to carry on to b.jpg afterwards.
    QFile damaged(dir_->filePath(QStringLiteral("photos/aa.jpg")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("\xFF\xD8\xFF\xE0 not really a photo");
    // QFile buffers its writes. Closing it here puts the bytes into the file before the run reads
    // it.
    damaged.close();
    const auto run = makeRun();
    QSignalSpy skipped(run.get(), &upload::UploadRun::photoSkipped);
    QVERIFY(runToEnd(*run));

    QCOMPARE(int(run->summary().end), int(End::finished));
    QCOMPARE(uploader_->requests(), (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(skipped.count(), 1);
    QCOMPARE(skipped.first().first().toString(), QStringLiteral("aa.jpg"));
    QCOMPARE(int(run->summary().skipped.size()), 1);
}

void TestUploadRun::sendDecisionAndAppendedPhotos() {
    // The hooks the journal and the folder watcher build on: a photo declined at its turn is not
    // sent, and a photo appended while the run lasts goes after the listed ones.
    QCOMPARE(makePhotos(3).size(), 3);
    // A folder of its own keeps late.jpg out of the run's listing, so it can reach the run only
    // through appendPhotos().
    QTemporaryDir later;
    const auto late = imaging::testing::encodeJpeg(imaging::testing::photoPixels(200, 100, 9));
    QVERIFY(writeFile(later.filePath(QStringLiteral("late.jpg")), late));
    const auto run = makeRun();
    QStringList decided;
    // Asked once per photo when its turn comes; false passes it over. The decision takes the full
    // path, and the names it collects show the order of the turns, declined photo included.
    run->setSendDecision([&](const std::filesystem::path& source) {
        decided << upload::fromPath(source.filename());
        return source.filename() != "b.jpg";
    });
    run->appendPhotos({upload::toPath(later.filePath(QStringLiteral("late.jpg")))});
    QVERIFY(runToEnd(*run));

    QCOMPARE(decided, (QStringList{"a.jpg", "b.jpg", "c.jpg", "late.jpg"}));
    QCOMPARE(uploader_->requests(), (QStringList{"a.jpg", "c.jpg", "late.jpg"}));
    QCOMPARE(run->summary().passedOver, 1);
    QCOMPARE(run->summary().accepted, 3);
    // The total counts a declined photo as well: three accepted and one passed over.
    QCOMPARE(run->summary().total, 4);
}

void TestUploadRun::copiesUnderAnotherName_data() {
    // Photos and journal rows as "name:seed"; the same seed means the same bytes. A journal row
    // named like a photo of the folder takes that file's size and time.
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QStringList>("journalHolds");
    QTest::addColumn<bool>("remaining");
    QTest::addColumn<bool>("sendDuplicates");
    QTest::addColumn<std::deque<Answer>>("script");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("duplicates"); // "NAME as EARLIER"
    QTest::addColumn<int>("alreadyUploaded");

    const std::deque<Answer> acceptAll;
    // The journal is empty here, so the copies can only be recognised by what this same run has
    // had accepted. The copies sort after a.jpg and b.jpg and are each reported with the name sent
    // first.
    QTest::newRow("card copied twice into one folder: sent once")
        << QStringList{"a.jpg:1", "b.jpg:2", "copy-a.jpg:1", "copy-b.jpg:2"} << QStringList{}
        << false << false << acceptAll << QStringList{"a.jpg", "b.jpg"}
        << QStringList{"copy-a.jpg as a.jpg", "copy-b.jpg as b.jpg"} << 0;
    // This is a plain Upload, so nothing is skipped for being uploaded already. The copy is found
    // by its bytes alone, through the accepted photos handed to the run.
    QTest::newRow("journal holds the bytes under another name")
        << QStringList{"b.jpg:1", "c.jpg:2"} << QStringList{"IMG_0001.jpg:1"} << false << false
        << acceptAll << QStringList{"c.jpg"} << QStringList{"b.jpg as IMG_0001.jpg"} << 0;
    QTest::newRow("the same in Upload remaining")
        << QStringList{"b.jpg:1", "c.jpg:2"} << QStringList{"IMG_0001.jpg:1"} << true << false
        << acceptAll << QStringList{"c.jpg"} << QStringList{"b.jpg as IMG_0001.jpg"} << 0;
    QTest::newRow("send anyway: every copy goes")
        << QStringList{"a.jpg:1", "b.jpg:1"} << QStringList{"IMG_0001.jpg:1"} << false << true
        << acceptAll << QStringList{"a.jpg", "b.jpg"} << QStringList{} << 0;
    // The journal row takes over the size and time of the file in the folder, so only the digest
    // tells the two apart. Judged by name, size and time, a.jpg would be mistaken for the recorded
    // photo.
    QTest::newRow("different bytes under an uploaded name: no copy")
        << QStringList{"a.jpg:2"} << QStringList{"a.jpg:1"} << false << false << acceptAll
        << QStringList{"a.jpg"} << QStringList{} << 0;
    // Only an accepted photo makes a later one a copy. After the refusal nothing with these bytes
    // is at the service, so b.jpg gets its own try.
    QTest::newRow("first copy refused: the second is sent")
        << QStringList{"a.jpg:1", "b.jpg:1"} << QStringList{} << false << false
        << std::deque<Answer>{Answer::refuse} << QStringList{"a.jpg", "b.jpg"} << QStringList{}
        << 0;
    // The two checks divide the work: a.jpg matches by name and bytes and counts as already
    // uploaded, while b.jpg matches by bytes only and is reported as a duplicate of a.jpg.
    QTest::newRow("same name and bytes stays already uploaded, its copy is a duplicate")
        << QStringList{"a.jpg:1", "b.jpg:1"} << QStringList{"a.jpg:1"} << true << false << acceptAll
        << QStringList{} << QStringList{"b.jpg as a.jpg"} << 1;
    // A photo is no duplicate of its own record. Without Upload remaining, choosing it again means
    // sending it again.
    QTest::newRow("same name and bytes in a plain Upload: sent again, no duplicate")
        << QStringList{"a.jpg:1"} << QStringList{"a.jpg:1"} << false << false << acceptAll
        << QStringList{"a.jpg"} << QStringList{} << 0;
}

void TestUploadRun::copiesUnderAnotherName() {
    QFETCH(QStringList, folder);
    QFETCH(QStringList, journalHolds);
    QFETCH(bool, remaining);
    QFETCH(bool, sendDuplicates);
    QFETCH(std::deque<Answer>, script);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, duplicates);
    QFETCH(int, alreadyUploaded);

    const auto split = [](const QString& entry) {
        return std::pair{entry.section(u':', 0, 0), entry.section(u':', 1).toInt()};
    };
    for (const QString& entry : folder) {
        const auto [name, seed] = split(entry);
        QVERIFY(writeFile(dir_->filePath(QStringLiteral("photos/") + name), photoBytes(seed)));
    }
    // Has to come after the photos are written: for a row named like one of them the fingerprint
    // is read from the file on disk. Other names get a made-up size and time, because no such file
    // exists.
    for (const QString& entry : journalHolds) {
        const auto [name, seed] = split(entry);
        const QString path = dir_->filePath(QStringLiteral("photos/") + name);
        const journal::PhotoFingerprint fingerprint =
            QFile::exists(path) ? journal::PhotoFingerprint::of(upload::toPath(path))
                                : journal::PhotoFingerprint{name.toStdString(), 1234, 5678};
        const std::vector<std::uint8_t> bytes = photoBytes(seed);
        QVERIFY(journal_->recordAccepted(
            scope, {fingerprint, journal::ContentDigest::ofBytes(bytes.data(), bytes.size()), 1}));
    }

    uploader_->script(script);
    const auto run = makeRun();
    const auto accepted =
        std::make_shared<const journal::UploadedPhotos>(journal_->uploaded(scope));
    // The run gets this list in both modes, to find copies; only Upload remaining also gets it as
    // the photos to pass over. It was read before the start, so photos accepted during the run are
    // not in it.
    run->setAcceptedPhotos(accepted);
    if (remaining)
        run->setAlreadyUploaded(accepted);
    run->setSendDuplicates(sendDuplicates);
    QSignalSpy told(run.get(), &upload::UploadRun::photoDuplicate);
    QVERIFY(runToEnd(*run));

    QCOMPARE(int(run->summary().end), int(End::finished));
    QCOMPARE(uploader_->requests(), requests);
    QStringList reported;
    for (const upload::RunSummary::Duplicate& duplicate : run->summary().duplicates)
        reported << duplicate.name + QStringLiteral(" as ") + duplicate.uploadedAs;
    QCOMPARE(reported, duplicates);
    QStringList signalled;
    for (const QList<QVariant>& args : told)
        signalled << args.at(0).toString() + QStringLiteral(" as ") + args.at(1).toString();
    // The signal carries the photo's name and then the earlier one, and must come in the same
    // order as the entries in the summary.
    QCOMPARE(signalled, duplicates);
    QCOMPARE(run->summary().alreadyUploaded, alreadyUploaded);
    QCOMPARE(workFilesLeft(), QStringList());
}

QTEST_GUILESS_MAIN(TestUploadRun)
#include "tst_upload_run.moc"
