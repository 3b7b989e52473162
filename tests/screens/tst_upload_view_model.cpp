// The upload screen's state against a real local photo service: the run (progress, uploads left,
// Cancel, skipped and refused photos, a dropped connection), the folder choice, the QR export and
// the event page, driven through the folder picker and URL opener seams.
#include "upload_screen_session.h"

#include "app/screens/event_links.h"
#include "app/service/deployment_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

using namespace snapvane;
using screens::UploadViewModel;

namespace {

constexpr int runTimeoutMs = 120000;

// Answers the picker's questions from a script; nothing (a cancel) when the script is empty.
class ScriptedPicker : public screens::FolderPicker {
  public:
    QStringList answers;
    QStringList titles;
    std::optional<QString> pickFolder(const QString& title) override {
        titles << title;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }
};

QByteArray jpegOf(int width, int height, int shade) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(shade % 256, 120, (200 - shade + 256) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Files for a folder: a name makes a small JPEG; "!name" a file of that name holding text;
// "%name" a JPEG cut off halfway; "^name" a JPEG whose header declares 30000 x 20000 pixels;
// "~name" a JPEG whose upload size is beyond what JPEG holds, so preparing it fails.
void fillFolder(const QString& folder, const QStringList& files) {
    int shade = 40;
    for (const QString& entry : files) {
        const QChar kind = entry.front();
        const QString name = QStringLiteral("!%^~").contains(kind) ? entry.mid(1) : entry;
        QByteArray bytes;
        if (kind == QLatin1Char('!')) {
            bytes = "this is not a photo\n";
        } else if (kind == QLatin1Char('%')) {
            bytes = jpegOf(160, 120, shade);
            bytes.truncate(bytes.size() / 2);
        } else if (kind == QLatin1Char('^')) {
            bytes = jpegOf(16, 16, shade);
            const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
            QVERIFY(frame > 0);
            // SOF0: length (2), precision (1), then height and width, big-endian.
            const char size[4] = {char(20000 >> 8), char(20000 & 0xFF), char(30000 >> 8),
                                  char(30000 & 0xFF)};
            bytes.replace(frame + 5, 4, size, 4);
        } else if (kind == QLatin1Char('~')) {
            // Stored 100 x 2 and turned by its EXIF tag: 2000 px wide means 100000 px high.
            bytes = jpegOf(100, 2, shade);
            const QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06"
                                  "\0\0\0\0\0\0",
                                  32);
            const char length[2] = {0, char(exif.size() + 2)};
            bytes.insert(2, QByteArray("\xFF\xE1", 2) + QByteArray(length, 2) + exif);
        } else {
            bytes = jpegOf(160, 120, shade);
        }
        shade += 30;
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// One state of the screen as a run leaves it after a photo's request.
struct Step {
    double progress;
    int uploadsLeft;
    bool uploading;
    QString timeLeft;
};

} // namespace

class TestUploadViewModel : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void run_data();
    void run();
    void cancelOnTheLastPhotoStopsTheNextRun();
    void preparationErrorStopsAtItsTurn();
    void progressTextAcrossRuns_data();
    void progressTextAcrossRuns();
    void chooseFolder_data();
    void chooseFolder();
    void saveQrImage_data();
    void saveQrImage();
    void openEventPage();
    void navigationRequests();

  private:
    std::unique_ptr<UploadViewModel> makeViewModel();
    // Starts a run and waits for its end; the steps it went through.
    QList<Step> runToEnd(UploadViewModel& viewModel);
    int storedPhotos();

    UploadScreenSession session_;
    std::shared_ptr<ScriptedPicker> picker_;
};

void TestUploadViewModel::initTestCase() {
    session_.startWithFirstEvent();
}

void TestUploadViewModel::init() {
    picker_ = std::make_shared<ScriptedPicker>();
    session_.resetForTest();
}

void TestUploadViewModel::cleanup() {
    session_.service().clearFaults();
}

std::unique_ptr<UploadViewModel> TestUploadViewModel::makeViewModel() {
    return session_.makeViewModel(picker_);
}

QList<Step> TestUploadViewModel::runToEnd(UploadViewModel& viewModel) {
    QList<Step> steps;
    // uploadsLeft changes once per completed request, in the same update as the progress.
    const auto connection =
        connect(&viewModel, &UploadViewModel::uploadsLeftTextChanged, this, [&] {
            steps << Step{viewModel.session()->progress()->progress(),
                          viewModel.session()->progress()->uploadsLeft(),
                          viewModel.session()->progress()->uploading(),
                          viewModel.session()->progress()->timeLeftText()};
        });
    QSignalSpy finished(&viewModel, &UploadViewModel::runFinished);
    viewModel.startUpload();
    [&] { QVERIFY(viewModel.session()->progress()->uploading()); }();
    [&] { QVERIFY(finished.wait(runTimeoutMs)); }();
    disconnect(connection);
    return steps;
}

int TestUploadViewModel::storedPhotos() {
    return session_.storedPhotos().size();
}

void TestUploadViewModel::run_data() {
    QTest::addColumn<QStringList>("files");        // "!" marks a file that holds no image
    QTest::addColumn<QByteArray>("faults");        // rules for the upload endpoint, in order
    QTest::addColumn<int>("cancelAtRequest");      // Cancel while this request runs (1-based)
    QTest::addColumn<QList<double>>("progresses"); // progress after each completed request
    QTest::addColumn<QList<int>>("uploadsLeft");
    QTest::addColumn<int>("stored");          // photos the service kept
    QTest::addColumn<int>("refused");         // photos answered with a false success flag
    QTest::addColumn<QStringList>("skipped"); // "name: reason"
    QTest::addColumn<int>("failingRequest");  // the run stops at this request (1-based), or 0
    QTest::addColumn<QString>("summary");     // the report's summary line, up to the stop reason

    const QByteArray none = "[]";
    QTest::newRow("three photos") << QStringList{"a.jpg", "b.jpg", "c.jpg"} << none << 0
                                  << QList<double>{0, 1.0 / 3, 0} << QList<int>{2, 1, 0} << 3 << 0
                                  << QStringList{} << 0
                                  << "Uploaded 3 of 3 photos; 0 refused; 0 skipped. Finished.";
    QTest::newRow("cancel during the first request")
        << QStringList{"a.jpg", "b.jpg", "c.jpg"} << QByteArray(R"([{"delayMs":500,"times":1}])")
        << 1 << QList<double>{0} << QList<int>{2} << 1 << 0 << QStringList{} << 0
        << "Uploaded 1 of 3 photos; 0 refused; 0 skipped. Cancelled.";
    // Photos 3 to 6 are prepared ahead while the second is sent; none of them goes out.
    QTest::newRow("cancel during the second of six")
        << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}
        << QByteArray(R"([{"times":1},{"delayMs":800,"times":1}])") << 2
        << QList<double>{0, 1.0 / 6} << QList<int>{5, 4} << 2 << 0 << QStringList{} << 0
        << "Uploaded 2 of 6 photos; 0 refused; 0 skipped. Cancelled.";
    QTest::newRow("a file without an image among four")
        << QStringList{"a.jpg", "!broken.jpg", "c.jpg", "d.JPEG"} << none << 0
        << QList<double>{0, 0.25, 0.5} << QList<int>{3, 2, 1} << 3 << 0
        << QStringList{"broken.jpg: not a photo"} << 0
        << "Uploaded 3 of 4 photos; 0 refused; 1 skipped. Finished.";
    QTest::newRow("each reason to skip")
        << QStringList{"a.jpg", "!notes.jpg", "%cut.jpg", "^huge.jpg"} << none << 0
        << QList<double>{0} << QList<int>{3} << 1 << 0
        << QStringList{"cut.jpg: damaged (truncated or corrupt data)",
                       "huge.jpg: too large (30000 × 20000 pixels, 600 megapixels; the limit is "
                       "200 megapixels)",
                       "notes.jpg: not a photo"}
        << 0 << "Uploaded 1 of 4 photos; 0 refused; 3 skipped. Finished.";
    QTest::newRow("every photo refused")
        << QStringList{"a.jpg", "b.jpg", "c.jpg"}
        << QByteArray(
               R"([{"times":0,"body":"{\"BasariDurumu\":false,\"Mesaj\":\"Kota doldu\",\"KayitNo\":0}"}])")
        << 0 << QList<double>{0, 1.0 / 3, 0} << QList<int>{2, 1, 0} << 0 << 3 << QStringList{} << 0
        << "Uploaded 0 of 3 photos; 3 refused; 0 skipped. Finished.";
    // The first request goes through; the second one's connection closes without answer and
    // before the photo was stored: the event's count shows it, so the photo goes again.
    QTest::newRow("connection dropped at the second photo, not stored: sent again")
        << QStringList{"a.jpg", "b.jpg", "c.jpg"}
        << QByteArray(R"([{"times":1},{"times":1,"drop":true}])") << 0
        << QList<double>{0, 1.0 / 3, 0} << QList<int>{2, 1, 0} << 3 << 0 << QStringList{} << 0
        << "Uploaded 3 of 3 photos; 0 refused; 0 skipped. Finished.";
    QTest::newRow("undecodable answer at the first photo")
        << QStringList{"a.jpg", "b.jpg"} << QByteArray(R"([{"times":0,"body":"<html>"}])") << 0
        << QList<double>{} << QList<int>{} << 0 << 0 << QStringList{} << 1
        << "Uploaded 0 of 2 photos; 0 refused; 0 skipped. Stopped at %1: The service's answer "
           "could not be understood";
}

void TestUploadViewModel::run() {
    QFETCH(QStringList, files);
    QFETCH(QByteArray, faults);
    QFETCH(int, cancelAtRequest);
    QFETCH(QList<double>, progresses);
    QFETCH(QList<int>, uploadsLeft);
    QFETCH(int, stored);
    QFETCH(int, refused);
    QFETCH(QStringList, skipped);
    QFETCH(int, failingRequest);
    QFETCH(QString, summary);

    fillFolder(session_.folder().path(), files);
    QJsonArray rules;
    for (const QJsonValue& rule : QJsonDocument::fromJson(faults).array())
        rules << UploadScreenSession::uploadRule(rule.toObject());
    QVERIFY(session_.service().setFaults(rules));
    const int storedBefore = storedPhotos();

    auto viewModel = makeViewModel();
    picker_->answers = {session_.folder().path()};
    viewModel->chooseFolder();
    QCOMPARE(viewModel->photoModel()->count(), files.size());
    QCOMPARE(viewModel->session()->totalPhotos(), files.size());
    QCOMPARE(viewModel->session()->progress()->uploadsLeft(), files.size());
    const QStringList photos = viewModel->photoModel()->paths();

    // The names in the order the run sends them, and a Cancel while the chosen request runs.
    QStringList sentNames;
    connect(viewModel.get(), &UploadViewModel::progressTextChanged, this, [&] {
        sentNames << viewModel->session()->progress()->currentFileName();
        if (sentNames.size() == cancelAtRequest)
            QTimer::singleShot(0, viewModel.get(), &UploadViewModel::requestCancel);
    });
    const QList<Step> steps = runToEnd(*viewModel);
    if (QTest::currentTestFailed())
        return;

    QList<double> seenProgress;
    QList<int> seenLeft;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        seenProgress << steps[i].progress;
        seenLeft << steps[i].uploadsLeft;
        // Only the step that reaches the count leaves the uploading form.
        QCOMPARE(steps[i].uploading, steps[i].uploadsLeft != 0);
    }
    QCOMPARE(seenProgress, progresses);
    QCOMPARE(seenLeft, uploadsLeft);
    // Time left is estimated once two photos have gone.
    for (qsizetype i = 0; i < steps.size(); ++i)
        QCOMPARE(steps[i].timeLeft.isEmpty(), i == 0);
    QCOMPARE(viewModel->session()->progress()->timeLeftText(), QString());

    // Back in the Listed form, bar at 0, the list untouched, the flag cleared.
    QVERIFY(!viewModel->session()->progress()->uploading());
    QCOMPARE(viewModel->session()->progress()->progress(), 0.0);
    QVERIFY(!viewModel->session()->cancelRequested());
    QCOMPARE(viewModel->photoModel()->paths(), photos);
    QCOMPARE(viewModel->session()->totalPhotos(), files.size());

    QCOMPARE(storedPhotos() - storedBefore, stored);
    // Every work file was removed, also the one of a failed request.
    QCOMPARE(filesIn(session_.folder().filePath(QStringLiteral("out"))), QStringList());

    QStringList skippedNames;
    QStringList skippedReasons;
    for (const upload::RunReport::Row& skip : viewModel->session()->skippedRows()->rows()) {
        skippedNames << skip.name;
        skippedReasons << skip.name + QStringLiteral(": ") + skip.detail;
    }
    skippedReasons.sort();
    QCOMPARE(skippedReasons, skipped);

    const upload::ReportRowsModel& refusedPhotos = *viewModel->session()->refusedRows();
    QCOMPARE(refusedPhotos.count(), refused);
    for (int i = 0; i < refusedPhotos.count(); ++i) {
        const QModelIndex row = refusedPhotos.index(i);
        QCOMPARE(row.data(upload::ReportRowsModel::NameRole).toString(), sentNames[i]);
        QCOMPARE(row.data(upload::ReportRowsModel::DetailRole).toString(),
                 QStringLiteral("Kota doldu"));
    }

    if (failingRequest > 0) {
        const QString failed = sentNames.value(failingRequest - 1);
        QCOMPARE(sentNames.size(), failingRequest);
        QVERIFY2(viewModel->session()->runError().contains(failed),
                 qPrintable(viewModel->session()->runError()));
        QVERIFY(viewModel->session()->runError().startsWith(QStringLiteral("Upload stopped at")));
        QVERIFY2(viewModel->session()->runSummary().startsWith(summary.arg(failed)),
                 qPrintable(viewModel->session()->runSummary()));
    } else {
        QCOMPARE(viewModel->session()->runError(), QString());
        QCOMPARE(viewModel->session()->runSummary(), summary);
    }
    // A run that went through without a refusal, a skip or a stop says so; a cancelled one not.
    const bool clean =
        refused == 0 && skipped.isEmpty() && failingRequest == 0 && cancelAtRequest == 0;
    QCOMPARE(viewModel->notice(), clean ? QStringLiteral("All photos were uploaded.") : QString());

    if (cancelAtRequest > 0) {
        // The photo under way was still sent and counted; the next one was not sent.
        QCOMPARE(sentNames.size(), cancelAtRequest);
        QCOMPARE(session_.uploadRequests(), cancelAtRequest);
        QCOMPARE(viewModel->session()->progress()->uploadsLeft(), files.size() - cancelAtRequest);
    }
    // Photos go in listing order, the ones without an image left out.
    QStringList expectedOrder;
    for (const QString& photo : photos)
        if (!skippedNames.contains(nameOf(photo)))
            expectedOrder << nameOf(photo);
    QCOMPARE(sentNames, expectedOrder.mid(0, sentNames.size()));
}

void TestUploadViewModel::cancelOnTheLastPhotoStopsTheNextRun() {
    fillFolder(session_.folder().path(), {"a.jpg", "b.jpg"});
    auto viewModel = makeViewModel();
    picker_->answers = {session_.folder().path()};
    viewModel->chooseFolder();
    QCOMPARE(viewModel->session()->totalPhotos(), 2);

    // Cancel while the last photo is sent: the run ends by its count and the flag stays set.
    QVERIFY(session_.service().setFaults(
        {UploadScreenSession::uploadRule({{"times", 1}}),
         UploadScreenSession::uploadRule({{"times", 1}, {"delayMs", 500}})}));
    int sends = 0;
    const auto cancelOnSecond =
        connect(viewModel.get(), &UploadViewModel::progressTextChanged, this, [&] {
            if (++sends == 2)
                QTimer::singleShot(0, viewModel.get(), &UploadViewModel::requestCancel);
        });
    QList<Step> steps = runToEnd(*viewModel);
    disconnect(cancelOnSecond);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(viewModel->session()->progress()->uploadsLeft(), 0);
    QVERIFY(viewModel->session()->cancelRequested());
    QVERIFY(!viewModel->session()->progress()->uploading());
    QCOMPARE(session_.uploadRequests(), 2);

    // The next run stops at its first photo before sending anything and clears the flag.
    QVERIFY(session_.service().clearRequests());
    steps = runToEnd(*viewModel);
    QVERIFY(steps.isEmpty());
    QCOMPARE(session_.uploadRequests(), 0);
    QVERIFY(!viewModel->session()->cancelRequested());
    QVERIFY(!viewModel->session()->progress()->uploading());
    QCOMPARE(viewModel->session()->progress()->uploadsLeft(), 0);
    QCOMPARE(viewModel->session()->progress()->progress(), 0.0);

    // The run after that sends every photo again.
    steps = runToEnd(*viewModel);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps[0].uploadsLeft, 1);
    QCOMPARE(steps[1].uploadsLeft, 0);
    QCOMPARE(session_.uploadRequests(), 2);
    QCOMPARE(filesIn(session_.folder().filePath(QStringLiteral("out"))), QStringList());
}

// Counts the files in a folder through inotify, so that no moment with two work files at once
// goes unseen between two looks.
class FolderCensus : public QObject {
  public:
    explicit FolderCensus(const QString& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                         IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    }
    ~FolderCensus() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool watching() const { return notifier_ != nullptr; }
    int most() {
        drain();
        return most_;
    }
    int created() {
        drain();
        return created_;
    }

  private:
    void drain() {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    ++created_;
                    most_ = std::max(most_, ++now_);
                } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                    --now_;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int now_ = 0;
    int most_ = 0;
    int created_ = 0;
};

void TestUploadViewModel::preparationErrorStopsAtItsTurn() {
    // Six photos, the fourth by name cannot be prepared; it is prepared ahead while earlier
    // photos are sent, and its error waits for its turn.
    fillFolder(session_.folder().path(), {"a.jpg", "b.jpg", "c.jpg", "~d.jpg", "e.jpg", "f.jpg"});
    QVERIFY(QDir(session_.folder().path()).mkdir(QStringLiteral("out")));
    FolderCensus census(session_.folder().filePath(QStringLiteral("out")));
    QVERIFY(census.watching());

    auto viewModel = makeViewModel();
    picker_->answers = {session_.folder().path()};
    viewModel->chooseFolder();
    const QStringList photos = viewModel->photoModel()->paths();
    QStringList before;
    for (const QString& photo : photos) {
        if (nameOf(photo) == QLatin1String("d.jpg"))
            break;
        before << nameOf(photo);
    }
    QStringList sentNames;
    connect(viewModel.get(), &UploadViewModel::progressTextChanged, this,
            [&] { sentNames << viewModel->session()->progress()->currentFileName(); });
    const QList<Step> steps = runToEnd(*viewModel);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(sentNames, before);
    QCOMPARE(session_.uploadRequests(), before.size());
    QCOMPARE(steps.size(), before.size());
    QCOMPARE(viewModel->session()->progress()->uploadsLeft(), photos.size() - before.size());
    QVERIFY(!viewModel->session()->progress()->uploading());
    QCOMPARE(viewModel->session()->runError(),
             QStringLiteral("Upload stopped at d.jpg: The photo could not "
                            "be prepared for upload: the upload size of "
                            "this photo is beyond what JPEG holds"));
    QVERIFY2(viewModel->session()->runSummary().startsWith(
                 QStringLiteral("Uploaded %1 of 6 photos; 0 refused; 0 skipped. Stopped at d.jpg: "
                                "The photo could not be prepared for upload")
                     .arg(before.size())),
             qPrintable(viewModel->session()->runSummary()));
    // One work file per photo sent, never two at a time, none left.
    QCOMPARE(census.created(), before.size());
    QVERIFY(census.most() <= 1);
    QCOMPARE(filesIn(session_.folder().filePath(QStringLiteral("out"))), QStringList());
}

void TestUploadViewModel::progressTextAcrossRuns_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("uploading");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("timeLeft");
    QTest::newRow("English") << "en"
                             << "Uploading"
                             << "left"
                             << "Less than a minute left";
    QTest::newRow("Turkish") << "tr"
                             << "Yükleniyor"
                             << "kalan"
                             << "Bir dakikadan az kaldı";
}

void TestUploadViewModel::progressTextAcrossRuns() {
    QFETCH(QString, language);
    QFETCH(QString, uploading);
    QFETCH(QString, left);
    QFETCH(QString, timeLeft);
    session_.useLanguage(language);
    fillFolder(session_.folder().path(), {"one.jpg", "two.jpg"});
    auto viewModel = makeViewModel();
    picker_->answers = {session_.folder().path()};
    viewModel->chooseFolder();

    // The first run shows the word and a space until the first photo reaches its request.
    QCOMPARE(viewModel->progressText(), uploading + QLatin1Char(' '));
    QCOMPARE(viewModel->uploadsLeftText(), QStringLiteral("2 ") + left);
    QStringList texts;
    const auto record = connect(viewModel.get(), &UploadViewModel::progressTextChanged, this,
                                [&] { texts << viewModel->progressText(); });
    const QList<Step> steps = runToEnd(*viewModel);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps[1].timeLeft, timeLeft);
    QCOMPARE(texts.size(), 2);
    const QString last = texts.last();
    for (const QString& text : texts)
        QVERIFY2(text.startsWith(uploading + QLatin1Char(' ')) &&
                     text.size() > uploading.size() + 1,
                 qPrintable(text));

    // A later run starts with the previous run's last name and its uploads-left text.
    QString atStart, leftAtStart;
    const auto started = connect(viewModel->session()->progress(),
                                 &session::SendProgress::uploadingChanged, this, [&] {
                                     if (viewModel->session()->progress()->uploading()) {
                                         atStart = viewModel->progressText();
                                         leftAtStart = viewModel->uploadsLeftText();
                                     }
                                 });
    runToEnd(*viewModel);
    disconnect(record);
    disconnect(started);
    QCOMPARE(atStart, last);
    QCOMPARE(leftAtStart, QStringLiteral("0 ") + left);
}

void TestUploadViewModel::chooseFolder_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("listed");
    QTest::addColumn<bool>("folderChosen");
    QTest::newRow("folder with photos")
        << QStringList{"a.jpg", "b.jpeg", "c.png"} << false << 2 << true;
    QTest::newRow("folder without photos") << QStringList{"c.png"} << false << 0 << true;
    QTest::newRow("dialog cancelled") << QStringList{"a.jpg"} << true << 0 << false;
}

void TestUploadViewModel::chooseFolder() {
    QFETCH(QStringList, files);
    QFETCH(bool, cancel);
    QFETCH(int, listed);
    QFETCH(bool, folderChosen);
    for (const QString& name : files) {
        QFile file(session_.folder().filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto viewModel = makeViewModel();
    if (!cancel)
        picker_->answers = {session_.folder().path()};
    QSignalSpy photosChanged(viewModel.get(), &UploadViewModel::photoCountTextChanged);
    viewModel->chooseFolder();
    QCOMPARE(picker_->titles, QStringList{QStringLiteral("Select File")});
    QCOMPARE(viewModel->photoModel()->count(), listed);
    QCOMPARE(viewModel->session()->totalPhotos(), listed);
    QCOMPARE(viewModel->session()->progress()->uploadsLeft(), listed);
    QCOMPARE(viewModel->session()->folderChosen(), folderChosen);
    QCOMPARE(viewModel->session()->folder(), cancel ? QString() : session_.folder().path());
    QCOMPARE(photosChanged.size(), cancel ? 0 : 1);
    QCOMPARE(viewModel->photoCountText(), QStringLiteral("%1 photos").arg(listed));

    // Clear empties the list but keeps the folder and the counts.
    viewModel->clearPhotos();
    QCOMPARE(viewModel->photoModel()->count(), 0);
    QVERIFY(!viewModel->session()->folderChosen());
    QCOMPARE(viewModel->session()->totalPhotos(), listed);
    QCOMPARE(viewModel->session()->folder(), cancel ? QString() : session_.folder().path());
}

void TestUploadViewModel::saveQrImage_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("twice");
    QTest::newRow("saved") << false << false;
    QTest::newRow("saved twice into the same folder") << false << true;
    QTest::newRow("dialog cancelled") << true << false;
}

void TestUploadViewModel::saveQrImage() {
    QFETCH(bool, cancel);
    QFETCH(bool, twice);
    auto viewModel = makeViewModel();
    viewModel->prepareQrImage();
    QSignalSpy saved(viewModel.get(), &UploadViewModel::qrSaveFinished);
    for (int round = 0; round < (twice ? 2 : 1); ++round) {
        if (!cancel)
            picker_->answers = {session_.folder().path()};
        // Saving right away waits for the picture still being drawn.
        viewModel->saveQrImage();
        // With the picture ready the save may end before the call returns.
        if (saved.size() == round)
            QVERIFY(saved.wait(60000));
        QCOMPARE(saved.size(), round + 1);
    }
    QCOMPARE(picker_->titles.value(0), QStringLiteral("Select the path to save QR code"));
    const QString expected = session_.folder().filePath(
        QString::fromStdString(screens::qrFileName(session_.event().event().EtkinlikBaslik)));
    if (cancel) {
        QCOMPARE(filesIn(session_.folder().path()), QStringList());
        QCOMPARE(viewModel->notice(), QString());
        return;
    }
    QCOMPARE(filesIn(session_.folder().path()), QStringList{QFileInfo(expected).fileName()});
    QFile file(expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), *viewModel->qrImage());
    QImageReader reader(expected);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(2000, 2000));
    QCOMPARE(viewModel->notice(), QStringLiteral("QR code saved: ") + expected);
}

void TestUploadViewModel::openEventPage() {
    auto viewModel = makeViewModel();
    QStringList opened;
    viewModel->setUrlOpener([&opened](const QString& url) { opened << url; });
    viewModel->openEventPage();
    viewModel->openEventPage();
    const QString url = service::webFrontEndBaseUrl() +
                        QStringLiteral("#/etkinlik/etkinlikekleguncelle;id=") +
                        QString::number(session_.event().eventId());
    QCOMPARE(opened, (QStringList{url, url}));
}

void TestUploadViewModel::navigationRequests() {
    auto viewModel = makeViewModel();
    QSignalSpy change(viewModel.get(), &UploadViewModel::changeEventRequested);
    QSignalSpy logout(viewModel.get(), &UploadViewModel::logoutRequested);
    viewModel->changeEvent();
    QCOMPARE(change.size(), 1);
    QCOMPARE(logout.size(), 0);
    viewModel->logout();
    QCOMPARE(logout.size(), 1);
}

QTEST_MAIN(TestUploadViewModel)
#include "tst_upload_view_model.moc"
