// The photo grid's tiles say where each photo stands, to the eye (a badge, a frame) and to
// assistive tools (the tile's description), in both languages: the photo on its way, the ones
// accepted, one refused with the service's reason, a file that is not a photo; and the accepted
// ones still carry their badge when the folder is listed again, from the journal.
#include "given_folder.h"
#include "screen_window.h"
#include "upload_screen_session.h"

#include <QAccessible>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace snapvane;
using screens::UploadViewModel;

namespace {

constexpr int runTimeoutMs = 120000;

QByteArray jpegOf(int shade) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(shade % 256, 140, (255 - shade) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

struct Texts {
    QString uploaded;
    QString sending;
    QString refused; // followed by the service's message
    QString skippedNotAPhoto;
};

// Whether a label with `text` shows anywhere in the window (a tooltip lives in the overlay).
bool shownTextIn(QQuickItem* item, const QString& text) {
    if (!item->isVisible())
        return false;
    if (item->property("text").toString() == text && item->opacity() > 0)
        return true;
    for (QQuickItem* child : item->childItems())
        if (shownTextIn(child, text))
            return true;
    return false;
}

bool shownText(ScreenWindow& window, const QString& text) {
    return shownTextIn(window.view().contentItem(), text);
}

} // namespace

Q_DECLARE_METATYPE(Texts)

class TestPhotoTiles : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void tilesFollowTheRun_data();
    void tilesFollowTheRun();

  private:
    // The grid's tile of `name`, once the grid made it and its content.
    QQuickItem* tile(ScreenWindow& window, const QString& name);
    static QString description(QQuickItem* tile);
    // The colour in the middle of the badge's lower right quarter, as the window shows it.
    static QColor badgeColour(ScreenWindow& window, QQuickItem* badge);
    static QQuickItem* badgeOf(QQuickItem* tile, const char* name);

    UploadScreenSession session_;
};

void TestPhotoTiles::initTestCase() {
    session_.startWithFirstEvent();
}

QQuickItem* TestPhotoTiles::tile(ScreenWindow& window, const QString& name) {
    QQuickItem* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            auto* grid = window.find(QStringLiteral("thumbnailGrid"));
            if (!grid)
                return false;
            // The grid's tiles hang in its content item, outside the QObject tree.
            auto* content = grid->property("contentItem").value<QQuickItem*>();
            for (QQuickItem* item : content ? content->childItems() : QList<QQuickItem*>{}) {
                // Its content is made a few frames after the tile itself.
                if (item->property("statusText").isValid() &&
                    item->property("fileName").toString() == name &&
                    item->findChild<QQuickItem*>(QStringLiteral("uploadedBadge"))) {
                    found = item;
                    return true;
                }
            }
            return false;
        },
        10000);
    return found;
}

QString TestPhotoTiles::description(QQuickItem* tile) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

QQuickItem* TestPhotoTiles::badgeOf(QQuickItem* tile, const char* name) {
    return tile->findChild<QQuickItem*>(QLatin1String(name));
}

QColor TestPhotoTiles::badgeColour(ScreenWindow& window, QQuickItem* badge) {
    const QImage shot = window.view().grabWindow();
    const QPointF at =
        badge->mapToScene(QPointF(badge->width() * 17 / 24, badge->height() * 16 / 24));
    const qreal ratio = shot.devicePixelRatio();
    return shot.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
}

void TestPhotoTiles::tilesFollowTheRun_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<Texts>("texts");
    QTest::newRow("English") << "en"
                             << Texts{"Uploaded", "Being sent now",
                                      "Not accepted by the service: ", "Skipped: not a photo"};
    QTest::newRow("Turkish") << "tr"
                             << Texts{"Yüklendi", "Şu anda gönderiliyor",
                                      "Servis kabul etmedi: ", "Atlandı: fotoğraf değil"};
}

void TestPhotoTiles::tilesFollowTheRun() {
    QFETCH(QString, language);
    QFETCH(Texts, texts);
    session_.resetForTest();
    const QStringList photos{"DSC_1.JPG", "DSC_2.JPG", "DSC_3.JPG", "DSC_4.JPG", "DSC_5.JPG"};
    for (int i = 0; i < photos.size(); ++i) {
        QFile file(session_.folder().filePath(photos[i]));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpegOf(40 * i + (language == QLatin1String("tr") ? 7 : 0)));
    }
    {
        // First in name order: the run skips it before any photo.
        QFile notes(session_.folder().filePath(QStringLiteral("DSC_0_notes.JPG")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture\n");
    }
    // The first photo is refused; the others are slow enough to watch one on its way.
    QVERIFY(session_.service().setFaults(
        {UploadScreenSession::uploadRule(
             {{"times", 1},
              {"body", R"({"BasariDurumu":false,"Mesaj":"Kredi yetersiz","KayitNo":0})"}}),
         UploadScreenSession::uploadRule({{"times", 0}, {"delayMs", 1500}})}));

    ScreenWindow window(session_.useLanguage(language), QSize(1280, 720));
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    UploadViewModel* viewModel = session_.openUploadPage(window);
    QVERIFY(viewModel);
    viewModel->setFolderPicker(std::make_shared<GivenFolder>(session_.folder().path()));
    QSignalSpy counted(viewModel->session(), &session::UploadSession::resumeCounted);
    viewModel->chooseFolder();
    QVERIFY(counted.count() > 0 || counted.wait(10000));
    for (const QString& name : photos) {
        QQuickItem* item = tile(window, name);
        QVERIFY2(item, qPrintable(name));
        QCOMPARE(description(item), QString());
        QVERIFY(!ScreenWindow::shown(badgeOf(item, "uploadedBadge")));
    }

    // The third photo on its way: framed, and said so. The two before it have their answers.
    QSignalSpy finished(viewModel, &UploadViewModel::runFinished);
    viewModel->startUpload();
    QTRY_COMPARE_WITH_TIMEOUT(viewModel->session()->progress()->currentFileName(), photos[2],
                              runTimeoutMs);
    QQuickItem* sending = tile(window, photos[2]);
    QTRY_COMPARE(description(sending), texts.sending);
    QVERIFY(ScreenWindow::shown(sending->findChild<QQuickItem*>(QStringLiteral("sendingFrame"))));
    QQuickItem* refused = tile(window, photos[0]);
    QCOMPARE(description(refused), texts.refused + QStringLiteral("Kredi yetersiz"));
    QTRY_COMPARE(description(tile(window, photos[1])), texts.uploaded);
    window.save(QStringLiteral("photo_tiles_sending_%1.png").arg(language));

    counted.clear();
    viewModel->requestCancel();
    QVERIFY(finished.wait(runTimeoutMs));
    QVERIFY(counted.count() > 0 || counted.wait(10000));

    // Accepted: a green badge. Refused: a red one and the service's reason as its tooltip.
    // Not yet sent: nothing. Not a photo: its own tile, and the run's word for it.
    for (const QString& name : {photos[1], photos[2]}) {
        QQuickItem* item = tile(window, name);
        QCOMPARE(description(item), texts.uploaded);
        QQuickItem* badge = badgeOf(item, "uploadedBadge");
        QVERIFY(ScreenWindow::shown(badge));
        QCOMPARE(badgeColour(window, badge), QColor(0x2E, 0x7D, 0x32));
    }
    QCOMPARE(description(refused), texts.refused + QStringLiteral("Kredi yetersiz"));
    QVERIFY(!ScreenWindow::shown(badgeOf(refused, "uploadedBadge")));
    QQuickItem* refusedBadge = badgeOf(refused, "refusedBadge");
    QVERIFY(ScreenWindow::shown(refusedBadge));
    QCOMPARE(badgeColour(window, refusedBadge), QColor(0xB3, 0x26, 0x1E));
    // From outside the tile onto it, so that the pointer enters it whatever it did before.
    QTest::mouseMove(&window.view(), QPoint(2, 2));
    QTest::mouseMove(
        &window.view(),
        refused->mapToScene(QPointF(refused->width() / 2, refused->height() / 2)).toPoint());
    QTRY_VERIFY(shownText(window, texts.refused + QStringLiteral("Kredi yetersiz")));
    for (const QString& name : {photos[3], photos[4]}) {
        QQuickItem* item = tile(window, name);
        QCOMPARE(description(item), QString());
        QVERIFY(!ScreenWindow::shown(badgeOf(item, "uploadedBadge")));
        QVERIFY(!ScreenWindow::shown(badgeOf(item, "refusedBadge")));
    }
    QCOMPARE(description(tile(window, QStringLiteral("DSC_0_notes.JPG"))), texts.skippedNotAPhoto);
    window.save(QStringLiteral("photo_tiles_cancelled_%1.png").arg(language));

    // Cleared and listed again: the journal still knows the accepted ones; the refusal was this
    // run's news and is gone.
    viewModel->clearPhotos();
    QTRY_VERIFY(!viewModel->session()->folderChosen());
    counted.clear();
    viewModel->chooseFolder();
    QVERIFY(counted.count() > 0 || counted.wait(10000));
    for (const QString& name : {photos[1], photos[2]}) {
        QQuickItem* item = tile(window, name);
        QTRY_COMPARE(description(item), texts.uploaded);
        QVERIFY(ScreenWindow::shown(badgeOf(item, "uploadedBadge")));
    }
    QCOMPARE(description(tile(window, photos[0])), QString());
    QCOMPARE(viewModel->session()->remainingCount(), 3);
    window.save(QStringLiteral("photo_tiles_listed_again_%1.png").arg(language));
}

QTEST_MAIN(TestPhotoTiles)
#include "tst_photo_tiles.moc"
