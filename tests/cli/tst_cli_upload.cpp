// snapvane-cli upload against a running local photo service: what the service stored, the exit
// code, the summary, the raw answers and the work folder afterwards.
#include "cli_run.h"
#include "imaging_fixtures.h"

#include "app/imaging/photo_preparation.h"
#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

using snapvane::service::blockingWait;
using snapvane::settings::CacheManager;
using snapvane::settings::CacheManagerKey;
using namespace snapvane::testsupport;
namespace fixtures = snapvane::imaging::testing;

// Runs the command as a separate process against one service process that lives for the whole
// class. initTestCase() logs in, picks an event and fills the photo folder once, and the later
// tests reuse all three. Photos uploaded by one test stay in the event for the next, so each test
// that uploads through to a result takes storedNames() first and judges only the difference.
class TestCliUpload : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();

    void upload_data();
    void upload();
    void usage_data();
    void usage();
    void ctrlCStopsAfterTheCurrentPhoto();
    void secondCtrlCLeavesAtOnce();
    void readOnlyFolder();

  private:
    // A member of this name hides the free function, so the call inside must be written with its
    // namespace to compile.
    QStringList uploadArgs(qint64 eventId) const {
        return snapvane::testsupport::uploadArgs(*service_, eventId, folder_->path());
    }
    // A name appears once per stored copy, so repeated uploads of beach.jpg show up as repeated
    // entries. Sorting makes the result independent of the order in which the service lists its
    // photos.
    QStringList storedNames() {
        QStringList names;
        for (const QJsonValue photo : service_->eventInfo(eventId_)["photos"].toArray())
            names << photo["DosyaAdi"].toString();
        names.sort();
        return names;
    }

    std::unique_ptr<DevServiceProcess> service_;
    std::unique_ptr<QTemporaryDir> folder_;
    // Kept so that the "no token" row can put the login back after its run.
    QString token_;
    qint64 eventId_ = 0;
    QStringList photoNames_;         // sorted
    QMap<QString, qint64> prepared_; // name -> length of the bytes the app uploads
};

void TestCliUpload::initTestCase() {
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    token_ = service_->loginDemo();
    QVERIFY(!token_.isEmpty());
    // The command is another process and cannot see token_; it gets its login from this saved
    // copy. The "no token" row depends on that when it removes the key.
    blockingWait(CacheManager::instance().saveToken(token_));
    // Listed in plain JSON text; the command itself meets both answer styles.
    QList<qint64> events;
    listEvents(*service_, token_, events);
    QVERIFY(!events.isEmpty());
    eventId_ = events[0];

    // Three photos of different shapes, one of them turned by its EXIF tag, and a text file
    // that only looks like a photo by its name.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    const std::filesystem::path dir(folder_->path().toStdString());
    fixtures::JpegOptions turned;
    turned.app1.push_back(fixtures::exifBlock(6, false));
    fixtures::writeFile(dir / "beach.jpg",
                        fixtures::encodeJpeg(fixtures::photoPixels(900, 600, 1), {}));
    fixtures::writeFile(dir / "Cake.JPG",
                        fixtures::encodeJpeg(fixtures::photoPixels(480, 720, 2), turned));
    fixtures::writeFile(dir / "dance.jpeg",
                        fixtures::encodeJpeg(fixtures::photoPixels(2400, 1600, 3), {}));
    // This file counts towards the total but is never sent, which is why the messages speak of 4
    // photos while at most 3 requests are expected.
    fixtures::writeFile(dir / "notes.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'});
    // The expected lengths come from the app's own preparation step, not from the file sizes,
    // because the prepared bytes are what reaches the service. notes.jpg is left out, as it has no
    // prepared form.
    for (const char* name : {"beach.jpg", "Cake.JPG", "dance.jpeg"}) {
        const auto bytes = snapvane::imaging::preparePhoto(dir / name);
        QVERIFY(bytes);
        prepared_[QString::fromLatin1(name)] = qint64(bytes->size());
        photoNames_ << QString::fromLatin1(name);
    }
    photoNames_.sort();
}

// Qt Test calls this before each data row as well as before each plain test. Without it a rule
// with "times" 0 would carry over into the next row, and the request counts would include earlier
// runs.
void TestCliUpload::init() {
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
}

// Exit code 0 means that every real photo was accepted, 5 that the run reached its end with a
// photo refused or in doubt, and 1 that it stopped early or never began sending.
void TestCliUpload::upload_data() {
    QTest::addColumn<QJsonArray>("faults");
    QTest::addColumn<QString>("setup"); // "": logged in, known event; "unknown event"; "no token"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("requests");    // upload requests that got an answer
    QTest::addColumn<int>("refused");     // of those, refused
    QTest::addColumn<QStringList>("err"); // parts of the error stream

    const QJsonObject refusal{
        {"times", 1}, {"body", R"({"BasariDurumu":false,"Mesaj":"Kredi yetersiz","KayitNo":0})"}};

    // A skipped file does not spoil the exit code: of 4 files 3 are answered, none is refused, and
    // the run still ends with 0.
    QTest::newRow("all accepted, non-photo skipped")
        << QJsonArray{} << "" << 0 << 3 << 0
        << QStringList{"uploaded 1/4 ", "uploaded 3/4 ",
                       "Uploaded 3 of 4 photos; 0 refused; 1 skipped. Finished.",
                       "skipped notes.jpg: not a photo\n",
                       "Skipped: 1\n  notes.jpg: not a photo\n"};
    // The rule answers a single request, and the row does not fix which photo that is. The text
    // expected here therefore has no name in it; upload() works out the name from what the service
    // stored.
    QTest::newRow("one refused") << QJsonArray{uploadRule(refusal)} << "" << 5 << 3 << 1
                                 << QStringList{"Not accepted by the service: 1\n",
                                                ": Kredi yetersiz",
                                                "Uploaded 2 of 4 photos; 1 refused; 1 skipped.",
                                                "  notes.jpg: not a photo\n"};
    QJsonObject alwaysRefused = refusal;
    // With "times" 0 the rule does not run out, so all three photos meet the refusal.
    alwaysRefused["times"] = 0;
    QTest::newRow("every photo refused")
        << QJsonArray{uploadRule(alwaysRefused)} << "" << 5 << 3 << 3
        << QStringList{"Not accepted by the service: 3\n", "Uploaded 0 of 4 photos; 3 refused"};
    // The event list answers at the start and before the first photo, then not while the lost
    // photo is settled: it stays in doubt and is not sent again.
    QTest::newRow("dropped connection, count unreadable: in doubt")
        << QJsonArray{uploadRule({{"times", 1}, {"delayMs", 1}}),
                      uploadRule({{"times", 1}, {"drop", true}}),
                      QJsonObject{{"method", "GET"}, {"path", "etkinlik"}, {"times", 2},
                                  {"delayMs", 1}},
                      QJsonObject{{"method", "GET"}, {"path", "etkinlik"}, {"status", 500},
                                  {"body", "down"}}}
        << "" << 5 << 2 << 0
        << QStringList{"; 0 refused; 1 skipped.", "1 in doubt.", "In doubt, not sent again",
                       "the event's photo count could not be read", "--send-in-doubt"};
    // The body is JSON cut off in the middle. The run stops there, prints no raw answer and leaves
    // nothing in the event, hence 0 requests although one was sent.
    QTest::newRow("undecodable answer")
        << QJsonArray{uploadRule(
               {{"times", 0}, {"contentType", "application/json"}, {"body", "{\"BasariDurumu\":"}})}
        << "" << 1 << 0 << 0
        << QStringList{". Stopped at ", ": The service's answer could not be understood"};
    // The number in the message is the one upload() passes for this setup, so the two must be
    // changed together.
    QTest::newRow("unknown event") << QJsonArray{} << "unknown event" << 1 << 0 << 0
                                   << QStringList{"no event 987654321 in this account"};
    QTest::newRow("no login token")
        << QJsonArray{} << "no token" << 1 << 0 << 0
        << QStringList{"could not list the events: not logged in", "run snapvane-cli login first"};
}

// Checks one run from three sides that must agree: the answers on standard output, the photos the
// service holds, and the text of the error stream.
void TestCliUpload::upload() {
    QFETCH(QJsonArray, faults);
    QFETCH(QString, setup);
    QFETCH(int, exitCode);
    QFETCH(int, requests);
    QFETCH(int, refused);
    QFETCH(QStringList, err);

    const QStringList before = storedNames();
    if (!faults.isEmpty())
        QVERIFY(service_->setFaults(faults));
    if (setup == QLatin1String("no token"))
        blockingWait(CacheManager::instance().removeKeys({CacheManagerKey::token}));
    const CliRun run =
        runCli(uploadArgs(setup == QLatin1String("unknown event") ? 987654321 : eventId_));
    // Put back before the first check, because a failing QCOMPARE returns from the function at
    // once and would leave the following rows without a login.
    if (setup == QLatin1String("no token"))
        blockingWait(CacheManager::instance().saveToken(token_));
    QCOMPARE(run.exitCode, exitCode);
    for (const QString& part : err)
        QVERIFY2(run.err.contains(part), qPrintable(run.err));

    // One raw answer per completed request on stdout, nothing else.
    const QStringList answers = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(answers.size(), requests);
    int refusals = 0;
    for (const QString& answer : answers) {
        // A line that is not JSON parses to an empty object, so the next check also catches stray
        // text on standard output.
        const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object();
        QVERIFY2(object.contains("BasariDurumu"), qPrintable(answer));
        refusals += object["BasariDurumu"].toBool() ? 0 : 1;
    }
    QCOMPARE(refusals, refused);

    // The service holds exactly the accepted photos, each with the prepared length; the names
    // it refused are the ones the summary lists.
    QStringList added = storedNames();
    // Takes away one entry per earlier copy. With beach.jpg stored twice before and three times
    // now, one entry remains; removing all entries of the name would lose the new one too.
    for (const QString& name : before)
        added.removeOne(name);
    // For "one refused" this is 3 - 1 = 2 new photos.
    QCOMPARE(added.size(), requests - refused);
    // Starts with all three names and strikes out each stored one, so the refused ones are left.
    // removeOne() returns false for an unexpected name such as notes.jpg, and for a name stored
    // twice in this run.
    QStringList refusedNames = photoNames_;
    for (const QString& name : added)
        QVERIFY(refusedNames.removeOne(name));
    // Only with three answers is every name left over a refused one. With 2 answers the remaining
    // photo is in doubt, and with 0 nothing was settled at all.
    if (requests == 3) {
        for (const QString& name : refusedNames)
            QVERIFY2(run.err.contains(QStringLiteral("  %1: Kredi yetersiz").arg(name)),
                     qPrintable(run.err));
    }
    // Copies from earlier rows are compared as well when they share a name; they match because the
    // files in the folder never change.
    for (const QJsonValue photo : service_->eventInfo(eventId_)["photos"].toArray()) {
        if (added.contains(photo["DosyaAdi"].toString()))
            QVERIFY2(photo["size"].toInteger() == prepared_.value(photo["DosyaAdi"].toString()),
                     qPrintable(photo["DosyaAdi"].toString()));
    }

    // No work file stays behind, whatever ended the run.
    const QDir out(folder_->path() + QStringLiteral("/out"));
    // A folder that does not exist also gives an empty list, so the command may remove "out"
    // itself or just empty it.
    QVERIFY(out.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Each row must be turned down for its arguments alone. The last one is complete except that its
// address is plain http, which is why usage() accepts a message naming https instead of the usage
// text.
void TestCliUpload::usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{"upload"};
    QTest::newRow("no folder") << QStringList{"upload", "--event", "1"};
    QTest::newRow("no event") << QStringList{"upload", "/tmp"};
    QTest::newRow("event without value") << QStringList{"upload", "/tmp", "--event"};
    QTest::newRow("event not a number") << QStringList{"upload", "--event", "x1", "/tmp"};
    QTest::newRow("two folders") << QStringList{"upload", "--event", "1", "/tmp", "/var"};
    QTest::newRow("unknown option") << QStringList{"upload", "--event", "1", "--fast", "/tmp"};
    QTest::newRow("plain http service")
        << QStringList{"upload", "--event", "1", "/tmp", "--service-url", "http://127.0.0.1/"};
}

void TestCliUpload::usage() {
    QFETCH(QStringList, args);
    const CliRun run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QLatin1String("usage")) || run.err.contains(QLatin1String("https")));
    // Holds only because init() emptied the record; otherwise the requests of earlier tests would
    // be listed.
    QVERIFY(service_->requests().isEmpty());
}

void TestCliUpload::ctrlCStopsAfterTheCurrentPhoto() {
    // Slow answers leave time to press Ctrl-C while the second photo is on its way: it still
    // completes, the third is decoded and not sent.
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", 1500}})}));
    const QStringList before = storedNames();
    QProcess process;
    QVERIFY(startCli(process, uploadArgs(eventId_)));
    QString err;
    // The signal has to fall while the second photo is being sent; any earlier and the counts of 2
    // below would not hold.
    QVERIFY2(waitForErr(process, err, QStringLiteral("sending 2/4")), qPrintable(err));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    err += QString::fromUtf8(process.readAllStandardError());
    // 130 is 128 plus 2, the number of SIGINT.
    QCOMPARE(process.exitCode(), 130);
    QVERIFY2(err.contains(QLatin1String("Uploaded 2 of 4 photos; 0 refused; ")), qPrintable(err));
    QVERIFY2(err.contains(QLatin1String(" Cancelled.")), qPrintable(err));
    QCOMPARE(storedNames().size(), before.size() + 2);
    QCOMPARE(uploadRequests(*service_), 2);
}

void TestCliUpload::secondCtrlCLeavesAtOnce() {
    // The answer is held for 15 seconds but the command gets only 10 to finish, so ending in time
    // proves that it did not wait for the answer.
    QVERIFY(service_->setFaults({uploadRule({{"times", 1}, {"delayMs", 15000}})}));
    QProcess process;
    QVERIFY(startCli(process, uploadArgs(eventId_)));
    QString err;
    QVERIFY2(waitForErr(process, err, QStringLiteral("sending 1/4")), qPrintable(err));
    ::kill(pid_t(process.processId()), SIGINT);
    // Waiting for this text shows that the first signal was handled. Two sent back to back could
    // merge into one, since a pending SIGINT is not queued twice.
    QVERIFY2(waitForErr(process, err, QStringLiteral("Ctrl-C again")), qPrintable(err));
    ::kill(pid_t(process.processId()), SIGINT);
    // Ends while the held answer is still on its way.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(!err.contains(QLatin1String("uploaded 1/4")));
}

// Works on copies of two photos, so the folder shared by the other tests keeps its permissions and
// content. The process is started by hand because it may have to run inside unshare.
void TestCliUpload::readOnlyFolder() {
    // The photos behind a read-only view of their folder (a locked card, a read-only share): a
    // read-only bind mount in a mount namespace of the command's own, or, for a user that is not
    // root, a folder without write permission.
    QTemporaryDir source, view, cache;
    for (const char* name : {"beach.jpg", "Cake.JPG"})
        QVERIFY(QFile::copy(folder_->filePath(QLatin1String(name)),
                            source.filePath(QLatin1String(name))));
    QStringList prefix;
    QString folder = source.path();
    // The first two arguments are the real folder and the mount point; after the shift, the rest
    // is the command to run. The probe is looked for in the real folder, where a write through the
    // view would land, and if it is there the script ends with 97. exec replaces the shell, so the
    // exit code seen is the command's own.
    const QString mountReadOnly =
        QStringLiteral("src=$1; dst=$2; shift 2; mount --bind \"$src\" \"$dst\" && "
                       "mount -o remount,bind,ro \"$dst\" && touch \"$dst/probe\" 2>/dev/null; "
                       "[ ! -e \"$src/probe\" ] && exec \"$@\"; exit 97");
    // A trial with "true" as the command. The second "sh" only fills $0, so that the source path
    // becomes $1. The result is also non-zero when unshare is missing or not permitted, which
    // leads to the next branch.
    if (QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("sh"),
                           QStringLiteral("-c"), mountReadOnly, QStringLiteral("sh"), source.path(),
                           view.path(), QStringLiteral("true")}) == 0) {
        // The trial's mount vanished with its namespace, so the real run mounts again with the
        // same script, now ending in the command's binary. Its arguments are added at the start
        // below.
        prefix = {QStringLiteral("--mount"),
                  QStringLiteral("--"),
                  QStringLiteral("sh"),
                  QStringLiteral("-c"),
                  mountReadOnly,
                  QStringLiteral("sh"),
                  source.path(),
                  view.path(),
                  QStringLiteral(SNAPVANE_CLI_BINARY)};
        folder = view.path();
    } else if (::geteuid() != 0) {
        // Reading and entering the folder stay allowed. Root is not bound by these permission
        // bits, so this way is open to other users only.
        QVERIFY(QFile::setPermissions(source.path(), QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QSKIP("no read-only bind mount here and root writes everywhere");
    }

    const QStringList before = storedNames();
    QStringList args = uploadArgs(eventId_);
    // Relies on uploadArgs() putting the folder at index 3; another order there would overwrite a
    // different argument.
    args[3] = folder;
    QProcess process;
    QProcessEnvironment env = cliEnvironment();
    // Gives the run an empty cache folder of its own, so that whatever it leaves behind can be
    // found at the end.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    process.setProcessEnvironment(env);
    if (prefix.isEmpty())
        process.start(QStringLiteral(SNAPVANE_CLI_BINARY), args);
    else
        process.start(QStringLiteral("unshare"), prefix + args);
    QVERIFY(process.waitForFinished(180000));
    // Without write permission on the folder, QTemporaryDir could not delete the copies in it when
    // the function ends.
    QFile::setPermissions(source.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(QLatin1String("Uploaded 2 of 2 photos; 0 refused; 0 skipped. Finished.")),
             qPrintable(err));
    QStringList added = storedNames();
    for (const QString& name : before)
        added.removeOne(name);
    // The order is by character code, which puts the capital C before the small b.
    QCOMPARE(added, (QStringList{"Cake.JPG", "beach.jpg"}));

    // Nothing was written beside the photos, and the run's own work folder is gone again.
    QStringList beside = QDir(source.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    beside.sort();
    QCOMPARE(beside, (QStringList{"Cake.JPG", "beach.jpg"}));
    QStringList leftInCache;
    QDirIterator files(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        leftInCache << files.next();
    // Files count wherever they lie, but folders only when they are named like a work folder;
    // other empty folders in the cache are accepted.
    QDirIterator folders(cache.path(), {QStringLiteral("upload-*")}, QDir::Dirs,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        leftInCache << folders.next();
    QCOMPARE(leftInCache, QStringList());
}

// Uses a QCoreApplication, so no display is needed. The include after it is required because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCliUpload)
#include "tst_cli_upload.moc"
