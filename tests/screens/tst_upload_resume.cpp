// "Upload remaining" on the upload screen against a real local photo service: the Listed form's
// count of photos already uploaded, the end report of a cancelled run, a run over the rest that
// sends each photo once, a photo whose bytes changed under the same name, size and time, and the
// texts in both languages.
#include "upload_screen_session.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

using namespace snapvane;
using screens::UploadViewModel;

namespace {

constexpr int runTimeoutMs = 120000;
constexpr int photoCount = 6;

QByteArray jpegOf(int shade) {
    QImage image(320, 240, QImage::Format_RGB32);
    // Valid components for every shade: an invalid colour fills black, and photos of the same
    // bytes under other names would be passed over as copies.
    image.fill(QColor(shade % 256, 90, 255 - shade % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    // A comment segment right after the start marker: its text can change without changing the
    // file's length or its picture.
    const QByteArray comment("version-0");
    const char length[2] = {0, char(comment.size() + 2)};
    bytes.insert(2, QByteArray("\xFF\xFE", 2) + QByteArray(length, 2) + comment);
    return bytes;
}

} // namespace

class TestUploadResume : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cancelThenUploadRemaining();
    void changedBytesAreSent();
    void leftoverNonPhotoIsNotOffered();
    void texts_data();
    void texts();

  private:
    std::unique_ptr<UploadViewModel> listedViewModel();
    void runToEnd(UploadViewModel& viewModel, bool remaining);
    QMap<QString, int> stored();

    UploadScreenSession session_;
    QStringList names_;
    int shade_ = 0;
};

void TestUploadResume::initTestCase() {
    session_.startWithFirstEvent();
}

void TestUploadResume::init() {
    session_.resetForTest();
    if (QTest::currentTestFailed())
        return;
    names_.clear();
    for (int i = 0; i < photoCount; ++i) {
        const QString name = QStringLiteral("DSC_%1.JPG").arg(i + 1);
        QFile file(session_.folder().filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpegOf(shade_ += 37));
        names_ << name;
    }
}

void TestUploadResume::cleanup() {
    session_.service().clearFaults();
}

std::unique_ptr<UploadViewModel> TestUploadResume::listedViewModel() {
    auto viewModel = session_.makeViewModel();
    QSignalSpy counted(viewModel->session(), &session::UploadSession::resumeCounted);
    viewModel->chooseFolder();
    [&] { QVERIFY(counted.count() > 0 || counted.wait(10000)); }();
    return viewModel;
}

void TestUploadResume::runToEnd(UploadViewModel& viewModel, bool remaining) {
    QSignalSpy finished(&viewModel, &UploadViewModel::runFinished);
    QSignalSpy counted(viewModel.session(), &session::UploadSession::resumeCounted);
    if (remaining)
        viewModel.startUploadRemaining();
    else
        viewModel.startUpload();
    QVERIFY(viewModel.session()->progress()->uploading());
    QVERIFY(finished.wait(runTimeoutMs));
    // The counts are asked again once the run ended.
    QVERIFY(counted.count() > 0 || counted.wait(10000));
}

QMap<QString, int> TestUploadResume::stored() {
    QMap<QString, int> names;
    for (const QJsonValue photo : session_.storedPhotos())
        ++names[photo["DosyaAdi"].toString()];
    return names;
}

void TestUploadResume::cancelThenUploadRemaining() {
    const QMap<QString, int> before = stored();
    auto viewModel = listedViewModel();
    QCOMPARE(viewModel->session()->alreadyUploadedCount(), 0);
    QVERIFY(!viewModel->session()->canUploadRemaining());

    // Slow answers; Cancel while the second photo is on its way.
    QVERIFY(session_.service().setFaults(
        {UploadScreenSession::uploadRule({{"times", 0}, {"delayMs", 500}})}));
    QSignalSpy finished(viewModel.get(), &UploadViewModel::runFinished);
    QSignalSpy counted(viewModel->session(), &session::UploadSession::resumeCounted);
    int sending = 0;
    connect(viewModel.get(), &UploadViewModel::progressTextChanged, viewModel.get(), [&] {
        if (++sending == 2)
            viewModel->requestCancel();
    });
    viewModel->startUpload();
    QVERIFY(finished.wait(runTimeoutMs));
    QVERIFY(counted.count() > 0 || counted.wait(10000));
    QVERIFY(session_.service().clearFaults());
    const int first = session_.uploadRequests();
    QCOMPARE(first, 2);

    QCOMPARE(viewModel->session()->alreadyUploadedCount(), 2);
    QCOMPARE(viewModel->session()->remainingCount(), photoCount - 2);
    QVERIFY(viewModel->session()->canUploadRemaining());
    QVERIFY(viewModel->session()->reportOffersRemaining());
    QCOMPARE(viewModel->alreadyUploadedText(), QStringLiteral("2 already uploaded"));
    QCOMPARE(viewModel->uploadRemainingText(), QStringLiteral("Upload remaining (4)"));

    // A new screen on the same folder knows as much: the journal outlives the screen.
    {
        auto fresh = listedViewModel();
        QCOMPARE(fresh->session()->alreadyUploadedCount(), 2);
        QVERIFY(!fresh->session()->reportOffersRemaining());
    }

    QList<int> left;
    connect(viewModel.get(), &UploadViewModel::uploadsLeftTextChanged, viewModel.get(),
            [&] { left << viewModel->session()->progress()->uploadsLeft(); });
    runToEnd(*viewModel, true);
    QCOMPARE(left, (QList<int>{4, 3, 2, 1, 0}));
    QCOMPARE(session_.uploadRequests(), photoCount);
    QVERIFY2(
        viewModel->session()->runSummary().contains(QLatin1String("2 skipped as already uploaded")),
        qPrintable(viewModel->session()->runSummary()));
    const QMap<QString, int> after = stored();
    for (const QString& name : names_)
        QCOMPARE(after.value(name) - before.value(name), 1);
    QCOMPARE(viewModel->session()->alreadyUploadedCount(), photoCount);
    QVERIFY(!viewModel->session()->canUploadRemaining());
}

void TestUploadResume::changedBytesAreSent() {
    auto viewModel = listedViewModel();
    runToEnd(*viewModel, false);
    QCOMPARE(viewModel->session()->alreadyUploadedCount(), photoCount);
    // Same name, size and time, other bytes: it still looks uploaded until its turn.
    const std::filesystem::path photo =
        std::filesystem::path(session_.folder().filePath(names_[3]).toStdString());
    const auto time = std::filesystem::last_write_time(photo);
    QFile file(session_.folder().filePath(names_[3]));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype version = bytes.indexOf("version-0");
    QVERIFY(version > 0);
    bytes[version + 8] = '1';
    file.seek(0);
    file.write(bytes);
    file.close();
    std::filesystem::last_write_time(photo, time);
    // Another photo with a new time no longer looks uploaded.
    const std::filesystem::path touched =
        std::filesystem::path(session_.folder().filePath(names_[5]).toStdString());
    std::filesystem::last_write_time(touched, time + std::chrono::seconds(3));

    viewModel->clearPhotos();
    QSignalSpy counted(viewModel->session(), &session::UploadSession::resumeCounted);
    viewModel->chooseFolder();
    QVERIFY(counted.count() > 0 || counted.wait(10000));
    QCOMPARE(viewModel->session()->alreadyUploadedCount(), photoCount - 1);
    QCOMPARE(viewModel->session()->remainingCount(), 1);
    QVERIFY(session_.service().clearRequests());

    QList<int> left;
    connect(viewModel.get(), &UploadViewModel::uploadsLeftTextChanged, viewModel.get(),
            [&] { left << viewModel->session()->progress()->uploadsLeft(); });
    runToEnd(*viewModel, true);
    // The changed photo joins the count when its turn shows other bytes.
    QCOMPARE(session_.uploadRequests(), 2);
    QCOMPARE(left.first(), 1);
    QCOMPARE(left.last(), 0);
    QCOMPARE(viewModel->session()->alreadyUploadedCount(), photoCount);
}

void TestUploadResume::leftoverNonPhotoIsNotOffered() {
    // A file the run skips as not a photo is all that is left once the photos went.
    QFile notes(session_.folder().filePath(QStringLiteral("DSC_0_notes.JPG")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("shopping list, not a picture\n");
    notes.close();
    auto viewModel = listedViewModel();
    QCOMPARE(viewModel->session()->remainingCount(), photoCount + 1);
    runToEnd(*viewModel, false);
    QCOMPARE(viewModel->session()->skippedRows()->count(), 1);
    QCOMPARE(viewModel->session()->alreadyUploadedCount(), photoCount);
    QCOMPARE(viewModel->session()->remainingCount(), 0);
    QVERIFY(!viewModel->session()->canUploadRemaining());
    QVERIFY(!viewModel->session()->reportOffersRemaining());

    // Listed again, the screen still knows the file would only be skipped.
    viewModel->clearPhotos();
    QSignalSpy counted(viewModel->session(), &session::UploadSession::resumeCounted);
    viewModel->chooseFolder();
    QVERIFY(counted.count() > 0 || counted.wait(10000));
    QCOMPARE(viewModel->session()->remainingCount(), 0);
    counted.clear();
    QVERIFY(!viewModel->session()->canUploadRemaining());

    // Once it changes it may be a photo now, and is offered again.
    QVERIFY(notes.open(QIODevice::Append));
    notes.write("and more\n");
    notes.close();
    viewModel->clearPhotos();
    counted.clear();
    viewModel->chooseFolder();
    QVERIFY(counted.count() > 0 || counted.wait(10000));
    QCOMPARE(viewModel->session()->remainingCount(), 1);
    QVERIFY(viewModel->session()->canUploadRemaining());
}

void TestUploadResume::texts_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("already");
    QTest::addColumn<QString>("remaining");
    QTest::newRow("en") << "en"
                        << "6 already uploaded"
                        << "Upload remaining (0)";
    QTest::newRow("tr") << "tr"
                        << "6 tanesi zaten yüklendi"
                        << "Kalanları yükle (0)";
}

void TestUploadResume::texts() {
    QFETCH(QString, language);
    QFETCH(QString, already);
    QFETCH(QString, remaining);
    auto viewModel = listedViewModel();
    runToEnd(*viewModel, false);
    session_.useLanguage(language);
    QCOMPARE(viewModel->alreadyUploadedText(), already);
    QCOMPARE(viewModel->uploadRemainingText(), remaining);
    // Everything is uploaded: nothing left to offer.
    QVERIFY(!viewModel->session()->canUploadRemaining());
}

QTEST_MAIN(TestUploadResume)
#include "tst_upload_resume.moc"
