// The upload page in a window of its own: which items its three forms (Empty, Listed, Uploading)
// show, the place of the empty-state text, Cancel and "Aspect" during a run, what a drop from
// a file manager does, and the report's copies of uploaded photos with Send anyway reached by the
// keyboard.
#include "given_folder.h"
#include "screen_window.h"
#include "upload_screen_session.h"

#include <QAccessible>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace snapvane;
using screens::UploadViewModel;

namespace {

// Items of the upload page and whether each is shown in a form.
const QStringList pageItems{"actionBar",      "progressForm",  "countRow",     "divider",
                            "emptyStateText", "thumbnailGrid", "uploadButton", "uploadsLeft",
                            "cancelButton",   "aspectButton",  "folderButton", "clearButton"};

// Whether `item` or an item inside it shows `text`.
bool shownText(const QQuickItem* item, const QString& text) {
    // A hidden item ends the search for its whole branch, so text inside a closed panel does not
    // count as shown. The match is on the complete text, not on a part of it.
    if (!ScreenWindow::shown(item))
        return false;
    if (item->property("text").toString() == text)
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&](const QQuickItem* child) { return shownText(child, text); });
}

} // namespace

// One session serves all tests and rows, so what one of them uploads may still be stored when the
// next begins. Tests that upload therefore clear the service's faults first, and the report test
// compares stored counts before and after instead of expecting fixed totals.
class TestUploadPage : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void forms_data();
    void forms();
    void emptyStateTextAtThirtyPercent_data();
    void emptyStateTextAtThirtyPercent();
    void drop_data();
    void drop();
    void copiesSentAnywayFromTheReport_data();
    void copiesSentAnywayFromTheReport();

  private:
    // Checks both directions: the names given must be shown and the remaining pageItems hidden. A
    // name that is missing from pageItems is not looked at, so a new item has to be added there
    // too.
    void expectShown(ScreenWindow& window, const QStringList& shown);

    UploadScreenSession session_;
    QTemporaryDir photos_;
    QTemporaryDir noPhotos_;
};

void TestUploadPage::initTestCase() {
    session_.startWithFirstEvent();
    // startWithFirstEvent() is called as a helper, so a failed check inside it would not end this
    // function by itself.
    if (QTest::currentTestFailed())
        return;
    // Three photos, the number behind "3 photos", "3 left" and the grid's count in the tests
    // below.
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 90));
        QVERIFY(image.save(photos_.filePath(QLatin1String(name)), "JPEG"));
    }
}

void TestUploadPage::expectShown(ScreenWindow& window, const QStringList& shown) {
    // A failure returns from this helper only; the test is marked as failed and the message names
    // the item and the state it should have had.
    for (const QString& name : pageItems) {
        QQuickItem* item = window.find(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(ScreenWindow::shown(item) == shown.contains(name),
                 qPrintable(QStringLiteral("%1 should be %2")
                                .arg(name, shown.contains(name) ? "shown" : "hidden")));
    }
}

void TestUploadPage::forms_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Turkish") << "tr";
}

// Takes one window through the forms in turn, each step starting from the state the last one left:
// Empty, an empty folder, Clear, Listed, Uploading, and Listed again after Cancel.
void TestUploadPage::forms() {
    QFETCH(QString, language);
    // Fault rules live in the service and not in the window, so one left over from an earlier row
    // would disturb this run.
    QVERIFY(session_.service().clearFaults());
    ScreenWindow window(session_.useLanguage(language));
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    UploadViewModel* viewModel = session_.openUploadPage(window);
    QVERIFY(viewModel);
    QCOMPARE(window.find(QStringLiteral("eventTitleButton"))->property("text").toString(),
             session_.event().title());

    // Empty.
    expectShown(window, {"actionBar", "emptyStateText", "folderButton"});
    window.save(QStringLiteral("page_upload_empty_%1.png").arg(language));

    // A folder without photos: still Empty, with Clear instead of the folder button.
    viewModel->setFolderPicker(std::make_shared<GivenFolder>(noPhotos_.path()));
    ScreenWindow::click(window.find(QStringLiteral("folderButton")));
    // The dialog opens once the click is over.
    QTRY_VERIFY(viewModel->session()->folderChosen());
    // The folder counts as chosen although it holds no photos, which is why Clear takes the folder
    // button's place.
    expectShown(window, {"actionBar", "emptyStateText", "clearButton"});
    ScreenWindow::click(window.find(QStringLiteral("clearButton")));
    // Checked without waiting: Clear has to take effect within the click.
    expectShown(window, {"actionBar", "emptyStateText", "folderButton"});

    // Listed.
    viewModel->setFolderPicker(std::make_shared<GivenFolder>(photos_.path()));
    ScreenWindow::click(window.find(QStringLiteral("folderButton")));
    QTRY_VERIFY(viewModel->session()->folderChosen());
    expectShown(window, {"actionBar", "countRow", "divider", "thumbnailGrid", "uploadButton",
                         "aspectButton", "clearButton"});
    // The texts are written out per language, so a missing translation fails here instead of
    // matching itself.
    QCOMPARE(window.find(QStringLiteral("photoCount"))->property("text").toString(),
             language == QLatin1String("tr") ? QStringLiteral("3 fotoğraf")
                                             : QStringLiteral("3 photos"));
    QCOMPARE(window.find(QStringLiteral("aspectButton"))->property("text").toString(),
             language == QLatin1String("tr") ? QStringLiteral("Oran") : QStringLiteral("Aspect"));
    auto* grid = window.find(QStringLiteral("thumbnailGrid"));
    QCOMPARE(grid->property("count").toInt(), 3);
    // The state to compare with: the same grid must stop being interactive during the run.
    QVERIFY(grid->property("interactive").toBool());
    window.save(QStringLiteral("page_upload_listed_%1.png").arg(language));

    // Uploading: the first request is held by the service, so the form can be looked at.
    QVERIFY(session_.service().setFaults(
        {UploadScreenSession::uploadRule({{"times", 1}, {"delayMs", 5000}})}));
    // Both spies are set up before the click, since a signal emitted earlier would be lost to
    // them.
    QSignalSpy sending(viewModel, &UploadViewModel::progressTextChanged);
    QSignalSpy finished(viewModel, &UploadViewModel::runFinished);
    ScreenWindow::click(window.find(QStringLiteral("uploadButton")));
    QVERIFY(viewModel->session()->progress()->uploading());
    // The button starts the run at once, but the form is judged only after the progress text has
    // changed. From then on the 5000 ms delay of the first request leaves time for the checks and
    // clicks below.
    QVERIFY(sending.wait(60000));
    // Against the Listed form, progressForm replaces actionBar, uploadsLeft replaces uploadButton
    // and cancelButton replaces clearButton.
    expectShown(window, {"progressForm", "countRow", "divider", "thumbnailGrid", "uploadsLeft",
                         "cancelButton", "aspectButton"});
    QVERIFY(!grid->property("interactive").toBool());
    QCOMPARE(window.find(QStringLiteral("progressText"))->property("text").toString(),
             viewModel->progressText());
    QCOMPARE(window.find(QStringLiteral("uploadsLeft"))->property("text").toString(),
             language == QLatin1String("tr") ? QStringLiteral("3 kalan")
                                             : QStringLiteral("3 left"));
    window.save(QStringLiteral("page_upload_uploading_%1.png").arg(language));

    // "Aspect" and Cancel answer while the request runs.
    ScreenWindow::click(window.find(QStringLiteral("aspectButton")));
    QVERIFY(!viewModel->coverThumbnails());
    ScreenWindow::click(window.find(QStringLiteral("cancelButton")));
    // Cancel is only a request: the run is still uploading after the click and ends once the photo
    // under way is done.
    QVERIFY(viewModel->session()->cancelRequested());
    QVERIFY(viewModel->session()->progress()->uploading());
    QVERIFY(finished.wait(60000));
    // A second change of the progress text would mean that another photo had been started after
    // Cancel.
    QCOMPARE(sending.size(), 1);
    expectShown(window, {"actionBar", "countRow", "divider", "thumbnailGrid", "uploadButton",
                         "aspectButton", "clearButton"});
    // The held photo still counts as done, so 3 - 1 = 2 are left, and the page is back in its
    // Listed form.
    QCOMPARE(viewModel->session()->progress()->uploadsLeft(), 2);
}

void TestUploadPage::emptyStateTextAtThirtyPercent_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280 x 720") << QSize(1280, 720);
    QTest::newRow("800 x 600") << QSize(800, 600);
    QTest::newRow("1600 x 1000") << QSize(1600, 1000);
}

// Positions are compared in scene coordinates, so it does not matter how deeply the text is
// nested.
void TestUploadPage::emptyStateTextAtThirtyPercent() {
    QFETCH(QSize, size);
    ScreenWindow window(session_.useLanguage(QStringLiteral("en")), size);
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    QVERIFY(session_.openUploadPage(window));
    QQuickItem* text = window.find(QStringLiteral("emptyStateText"));
    QVERIFY(text);
    // The expected offset is worked out from the requested size, so the window must really have
    // that height.
    QCOMPARE(window.view().height(), size.height());
    // Its top lies 30 % of the window's height below the top of the body, which starts under the
    // top bar; centred across the width.
    QQuickItem* body = text->parentItem();
    const QPointF bodyTop = body->mapToScene(QPointF(0, 0));
    const QPointF textTop = text->mapToScene(QPointF(0, 0));
    // The share is taken of the whole window's height, not the body's: 216 at 720, 180 at 600 and
    // 300 at 1000.
    QCOMPARE(textTop.y() - bodyTop.y(), 0.3 * size.height());
    // Ties the body's top to the lower edge of the top bar; otherwise the offset above could be
    // right while the whole body sat in the wrong place.
    QCOMPARE(bodyTop.y(), window.find(QStringLiteral("topBar"))->height());
    // The middle of the text must meet the middle of the window, 640 in a window 1280 wide.
    QCOMPARE(textTop.x() + text->width() / 2, size.width() / 2.0);
}

// The words stand for paths that exist only at run time; drop() turns them into addresses and
// takes any other string as an address as it is.
void TestUploadPage::drop_data() {
    QTest::addColumn<QStringList>("dropped"); // "photos", "noPhotos", "file" or an address
    QTest::addColumn<bool>("listed");
    QTest::newRow("a folder of photos") << QStringList{"photos"} << true;
    QTest::newRow("a photo") << QStringList{"file"} << false;
    QTest::newRow("two folders") << QStringList{"photos", "noPhotos"} << false;
    QTest::newRow("a web address") << QStringList{"https://example.com/photos/"} << false;
}

// The mime data a file manager sends, through the window's own drag and drop delivery.
void TestUploadPage::drop() {
    QFETCH(QStringList, dropped);
    QFETCH(bool, listed);
    ScreenWindow window(session_.useLanguage(QStringLiteral("en")));
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    // The window is on screen before the drag events are sent to it.
    window.view().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.view()));
    UploadViewModel* viewModel = session_.openUploadPage(window);
    QVERIFY(viewModel);

    QList<QUrl> urls;
    for (const QString& item : dropped) {
        if (item == QLatin1String("photos"))
            urls << QUrl::fromLocalFile(photos_.path());
        else if (item == QLatin1String("noPhotos"))
            urls << QUrl::fromLocalFile(noPhotos_.path());
        else if (item == QLatin1String("file"))
            urls << QUrl::fromLocalFile(photos_.filePath(QStringLiteral("p1.jpg")));
        else
            urls << QUrl(item);
    }
    // The events keep only a pointer to this data, so it has to live until the drop has been
    // delivered.
    QMimeData data;
    data.setUrls(urls);
    const QPoint middle(window.view().width() / 2, window.view().height() / 2);
    // The entering drag is accepted in every row, even for things that are refused later: the
    // decision is made at the drop.
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the hint can be checked at once, and likewise the
    // result of the drop further down.
    QCoreApplication::sendEvent(&window.view(), &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(ScreenWindow::shown(window.find(QStringLiteral("dropHint"))));
    QDropEvent dropEvent(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window.view(), &dropEvent);
    QVERIFY(!ScreenWindow::shown(window.find(QStringLiteral("dropHint"))));

    QQuickItem* notice = window.find(QStringLiteral("notice"));
    QVERIFY(notice);
    // The accepted folder is listed by the time the drop event returns; nothing is waited for
    // here.
    if (listed) {
        expectShown(window, {"actionBar", "countRow", "divider", "thumbnailGrid", "uploadButton",
                             "aspectButton", "clearButton"});
        QCOMPARE(window.find(QStringLiteral("photoCount"))->property("text").toString(),
                 QStringLiteral("3 photos"));
        QCOMPARE(viewModel->session()->folder(), photos_.path());
        QVERIFY(!ScreenWindow::shown(notice));
    } else {
        // A refused drop leaves the page as it was, Empty and without a folder, and gives the same
        // notice whether it was a file, two folders or a web address.
        expectShown(window, {"actionBar", "emptyStateText", "folderButton"});
        QCOMPARE(viewModel->session()->folder(), QString());
        QVERIFY(ScreenWindow::shown(notice));
        QCOMPARE(notice->property("text").toString(),
                 QStringLiteral("Only a single folder can be dropped here."));
    }
}

// Each row brings its own red, 200 or 230, so the second row's photos differ from those the first
// row has already stored.
void TestUploadPage::copiesSentAnywayFromTheReport_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("red"); // of the photos' colour, new for each row
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("action");
    QTest::newRow("English") << "en" << 200 << "Already uploaded under another name: 1"
                             << "• stage_copy.jpg — already uploaded as stage.jpg"
                             << "Send anyway (1)";
    QTest::newRow("Turkish") << "tr" << 230 << "Başka bir adla zaten yüklenenler: 1"
                             << "• stage_copy.jpg — zaten stage.jpg adıyla yüklendi"
                             << "Yine de gönder (1)";
}

// The first run has to hold back the copy and report it; the second, started from the report by
// keyboard, has to send the copy and nothing else.
void TestUploadPage::copiesSentAnywayFromTheReport() {
    QFETCH(QString, language);
    QFETCH(int, red);
    QFETCH(QString, heading);
    QFETCH(QString, row);
    QFETCH(QString, action);
    QVERIFY(session_.service().clearFaults());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The green value decides which pictures are the same: stage.jpg and stage_copy.jpg share 10
    // and so have equal pixels, while crowd.jpg with 90 differs. The result tells whether the file
    // was saved.
    const auto photo = [&](const char* name, int green) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(red, green, 40));
        return image.save(folder.filePath(QLatin1String(name)), "JPEG");
    };
    QVERIFY(photo("stage.jpg", 10) && photo("crowd.jpg", 90) && photo("stage_copy.jpg", 10));

    ScreenWindow window(session_.useLanguage(language));
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    UploadViewModel* viewModel = session_.openUploadPage(window);
    QVERIFY(viewModel);
    viewModel->setFolderPicker(std::make_shared<GivenFolder>(folder.path()));
    ScreenWindow::click(window.find(QStringLiteral("folderButton")));
    QTRY_VERIFY(viewModel->session()->folderChosen());
    // Asks the session for the stored photos anew on each call, so the same lambda serves before
    // and after a run.
    const auto storedCount = [&](const QString& name) {
        int count = 0;
        for (const QJsonValue stored : session_.storedPhotos())
            count += stored[QStringLiteral("DosyaAdi")].toString() == name ? 1 : 0;
        return count;
    };
    // Both rows use the same file names, so the stored count may not start at zero; only the
    // increase is judged.
    const int stageBefore = storedCount(QStringLiteral("stage.jpg"));
    const int copyBefore = storedCount(QStringLiteral("stage_copy.jpg"));
    // One spy serves both runs, as each wait() looks for a further signal.
    QSignalSpy finished(viewModel, &UploadViewModel::runFinished);
    ScreenWindow::click(window.find(QStringLiteral("uploadButton")));
    QVERIFY(finished.wait(60000));

    QCOMPARE(storedCount(QStringLiteral("stage.jpg")), stageBefore + 1);
    // The copy has not been stored under its own name, although it was in the folder with the
    // others.
    QCOMPARE(storedCount(QStringLiteral("stage_copy.jpg")), copyBefore);
    QVERIFY(ScreenWindow::shown(window.find(QStringLiteral("reportPanel"))));
    QQuickItem* shownHeading = window.find(QStringLiteral("duplicateHeading"));
    QVERIFY(ScreenWindow::shown(shownHeading));
    QCOMPARE(shownHeading->property("text").toString(), heading);
    // The row is searched for by its text inside the panel, since it is not looked up by an object
    // name.
    QVERIFY2(shownText(window.find(QStringLiteral("reportPanel")), row), qPrintable(row));

    // Send anyway is reached with Tab, named for assistive tools, and pressed with Return.
    auto* sendAnyway = window.find(QStringLiteral("reportSendDuplicates"));
    QVERIFY(ScreenWindow::shown(sendAnyway));
    QCOMPARE(sendAnyway->property("text").toString(), action);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(sendAnyway);
    QVERIFY(accessible);
    // The accessible name must be the very text on the button, count included; the description
    // only has to exist.
    QCOMPARE(accessible->text(QAccessible::Name), action);
    QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    // An item has active focus only in an active window, so the Tab presses below would get
    // nowhere without this.
    window.view().requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window.view()));
    // Limited to 60 presses, so a button that Tab cannot reach fails the next check instead of
    // looping for ever.
    for (int tab = 0; tab < 60 && !sendAnyway->hasActiveFocus(); ++tab)
        QTest::keyClick(&window.view(), Qt::Key_Tab);
    QVERIFY(sendAnyway->hasActiveFocus());
    // Forgets the first run's requests, so that the count checked at the end belongs to the second
    // run alone.
    QVERIFY(session_.service().clearRequests());
    QTest::keyClick(&window.view(), Qt::Key_Return);
    // Return must start the run within the key press, as the click on the upload button does in
    // forms().
    QVERIFY(viewModel->session()->progress()->uploading());
    QVERIFY(finished.wait(60000));

    // Just the copy went; the others were not sent again.
    QCOMPARE(session_.uploadRequests(), 1);
    // The copy is now stored under its own name, while the count of stage.jpg still stands at the
    // one added by the first run.
    QCOMPARE(storedCount(QStringLiteral("stage_copy.jpg")), copyBefore + 1);
    QCOMPARE(storedCount(QStringLiteral("stage.jpg")), stageBefore + 1);
    // With no copies left to send, the button must be gone from view.
    QVERIFY(!ScreenWindow::shown(window.find(QStringLiteral("reportSendDuplicates"))));
}

// Supplies main() for this test program. The moc output is included after it because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestUploadPage)
#include "tst_upload_page.moc"
