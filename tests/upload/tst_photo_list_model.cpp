// The photo list the grid shows: arrivals and departures move rows without a reset, and each
// photo's standing (uploaded, sending, refused, skipped) lands on its own row only.
#include "app/i18n/localization.h"
#include "app/i18n/translation_table.h"
#include "app/upload/photo_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using snapvane::upload::PhotoListModel;

namespace {

// Reads a role through data() with an index, as a view would. The caller converts the QVariant
// itself; an invalid one converts to false, 0 or an empty string, so a negative check such as
// !toBool() also passes when the model returns nothing for that role.
QVariant roleOf(const PhotoListModel& model, int row, PhotoListModel::Role role) {
    return model.data(model.index(row), role);
}

} // namespace

// QTest runs a slot once per row of the slot named after it with _data, and once if there is none.
// Every test builds its own model, so no standing carries over from one test or row to the next.
// The tests mark photos by file name and then read the result back by row number, which is how a
// mark landing on the wrong row shows up.
class TestPhotoListModel : public QObject {
    Q_OBJECT
  private slots:
    void arrivalsAndDeparturesMoveRows();
    void standingFollowsTheFileName_data();
    void standingFollowsTheFileName();
    void sendingMovesFromPhotoToPhoto();
    void aNewRunForgetsRefusalsButNotUploads();
    void statusSaysWhereThePhotoStands_data();
    void statusSaysWhereThePhotoStands();
    void sendProgressBelongsToThePhotoOnItsWay();
    void tileShowsOneMark_data();
    void tileShowsOneMark();
};

void TestPhotoListModel::arrivalsAndDeparturesMoveRows() {
    PhotoListModel model;
    // The tester listens to the model's signals and checks that they agree with its rows at every
    // change; in QtTest mode a mismatch fails the test. It is attached before the first reset, so
    // that fill is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset({"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"});
    QCOMPARE(model.count(), 3);
    // The spies start after the first fill, so the reset made by reset() is not counted and the
    // later check for zero resets covers only append and remove.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.append("/f/d.jpg");
    model.append("/f/d.jpg"); // a second notice of the same file is no new photo
    QCOMPARE(inserted.size(), 1);
    // rowsInserted carries parent, first and last row, so at(1) is the first new row. Three photos
    // hold rows 0 to 2, which puts d.jpg at row 3.
    QCOMPARE(inserted.first().at(1).toInt(), 3);
    QVERIFY(model.remove("/f/b.jpg"));
    QVERIFY(!model.remove("/f/gone.jpg"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(model.paths(), (QStringList{"/f/a.jpg", "/f/c.jpg", "/f/d.jpg"}));
    // Rows after the removed one still answer for their own photo.
    QCOMPARE(roleOf(model, 2, PhotoListModel::FileNameRole).toString(), QStringLiteral("d.jpg"));
    // Removing b.jpg moved d.jpg from row 3 to row 2. A name lookup that still held the old row
    // numbers would mark a row that no longer exists, and c.jpg at row 1 must stay unmarked.
    model.markRefused("d.jpg", "too dark");
    QCOMPARE(roleOf(model, 2, PhotoListModel::RefusedRole).toBool(), true);
    QCOMPARE(roleOf(model, 1, PhotoListModel::RefusedRole).toBool(), false);
}

void TestPhotoListModel::standingFollowsTheFileName_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    // The role travels as an int and the test casts it back to Role. The value column is a
    // QVariant so that a flag and the two reason texts can share one table.
    QTest::newRow("uploaded") << "uploaded" << int(PhotoListModel::UploadedRole) << QVariant(true);
    // For the two rows with a text, the value is both the reason passed to the model and the one
    // expected back, so the reason has to come through unchanged.
    QTest::newRow("refused") << "refused" << int(PhotoListModel::RefusalRole)
                             << QVariant(QStringLiteral("Photo is too small"));
    QTest::newRow("skipped") << "skipped" << int(PhotoListModel::SkipReasonRole)
                             << QVariant(QStringLiteral("not a photo"));
}

void TestPhotoListModel::standingFollowsTheFileName() {
    QFETCH(QString, step);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    PhotoListModel model;
    model.reset({"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    if (step == "uploaded")
        model.markUploaded("b.jpg");
    else if (step == "refused")
        model.markRefused("b.jpg", value.toString());
    else
        model.markSkipped("b.jpg", value.toString());
    // One mark gives one signal, and its top-left and bottom-right index are both row 1. A refresh
    // of the whole list would show the right values as well, but would fail here.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 1);
    QCOMPARE(roleOf(model, 1, PhotoListModel::Role(role)), value);
    for (int other : {0, 2})
        QVERIFY(roleOf(model, other, PhotoListModel::Role(role)) != value);
    // A name that is not listed changes nothing.
    model.markUploaded("zzz.jpg");
    model.markRefused("zzz.jpg", "x");
    QCOMPARE(changed.size(), 1);
}

void TestPhotoListModel::sendingMovesFromPhotoToPhoto() {
    PhotoListModel model;
    model.reset({"/f/a.jpg", "/f/b.jpg"});
    model.setSending("a.jpg");
    QVERIFY(roleOf(model, 0, PhotoListModel::SendingRole).toBool());
    // Only one photo is on its way at a time: naming b.jpg also has to take the mark off a.jpg,
    // without a call to clear it in between.
    model.setSending("b.jpg");
    QVERIFY(!roleOf(model, 0, PhotoListModel::SendingRole).toBool());
    QVERIFY(roleOf(model, 1, PhotoListModel::SendingRole).toBool());
    // The photo on its way leaves the list: nothing stays marked, and a later photo of the same
    // row is not taken for it.
    QVERIFY(model.remove("/f/b.jpg"));
    // c.jpg takes row 1, the row b.jpg had while it was being sent. A mark kept by row number
    // instead of by photo would now show on c.jpg.
    model.append("/f/c.jpg");
    model.setSending({});
    QVERIFY(!roleOf(model, 0, PhotoListModel::SendingRole).toBool());
    QVERIFY(!roleOf(model, 1, PhotoListModel::SendingRole).toBool());
}

void TestPhotoListModel::aNewRunForgetsRefusalsButNotUploads() {
    PhotoListModel model;
    model.reset({"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"});
    model.setUploadedNames({"a.jpg"});
    model.markRefused("b.jpg", "no");
    model.markSkipped("c.jpg", "damaged");
    // Each row holds a different standing at this point: a.jpg uploaded, b.jpg refused, c.jpg
    // skipped. Only the last two are outcomes of a run; the upload has to survive the call.
    model.clearOutcomes();
    QVERIFY(roleOf(model, 0, PhotoListModel::UploadedRole).toBool());
    QVERIFY(!roleOf(model, 1, PhotoListModel::RefusedRole).toBool());
    QVERIFY(roleOf(model, 1, PhotoListModel::RefusalRole).toString().isEmpty());
    QVERIFY(!roleOf(model, 2, PhotoListModel::SkippedRole).toBool());
    // The journal's answer replaces the last one.
    model.setUploadedNames({"c.jpg"});
    QVERIFY(!roleOf(model, 0, PhotoListModel::UploadedRole).toBool());
    QVERIFY(roleOf(model, 2, PhotoListModel::UploadedRole).toBool());
}

void TestPhotoListModel::statusSaysWhereThePhotoStands_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("standing"); // what happened to b.jpg, in order
    QTest::addColumn<QString>("expected");
    // An empty standing runs no step at all, because the split drops empty parts. It checks the
    // text of an untouched photo.
    QTest::newRow("not sent yet") << "en"
                                  << ""
                                  << "";
    QTest::newRow("uploaded") << "en"
                              << "uploaded"
                              << "Uploaded";
    QTest::newRow("uploaded, Turkish") << "tr"
                                       << "uploaded"
                                       << "Yüklendi";
    // The photo being sent outranks its earlier upload, so the order of the words matters: the
    // text follows the current state, not the first mark.
    QTest::newRow("sent again") << "en"
                                << "uploaded sending"
                                << "Being sent now";
    QTest::newRow("sending, Turkish") << "tr"
                                      << "sending"
                                      << "Şu anda gönderiliyor";
    QTest::newRow("refused") << "en"
                             << "sending refused"
                             << "Not accepted by the service: Kredi yetersiz";
    QTest::newRow("refused, Turkish") << "tr"
                                      << "refused"
                                      << "Servis kabul etmedi: Kredi yetersiz";
    QTest::newRow("skipped") << "en"
                             << "skipped"
                             << "Skipped: damaged";
    // Only the wording around the reason is translated. The reason itself passes through as given,
    // so "damaged" stays English in the Turkish text, just as "Kredi yetersiz" stays Turkish in
    // the English one.
    QTest::newRow("skipped, Turkish") << "tr"
                                      << "skipped"
                                      << "Atlandı: damaged";
    QTest::newRow("uploaded before, refused now") << "en"
                                                  << "uploaded refused"
                                                  << "Not accepted by the service: Kredi yetersiz";
    // The refusal hides the earlier upload but must not erase it: once newRun drops the refusal,
    // "Uploaded" has to come back without another markUploaded.
    QTest::newRow("refusal forgotten by a new run") << "en"
                                                    << "uploaded refused newRun"
                                                    << "Uploaded";
}

void TestPhotoListModel::statusSaysWhereThePhotoStands() {
    QFETCH(QString, language);
    QFETCH(QString, standing);
    QFETCH(QString, expected);
    const auto texts = snapvane::i18n::loadLanguageTexts(language.toStdString());
    QVERIFY(texts);
    // The lookup given to the model captures this object by reference. It is declared before the
    // model and so outlives it; swapping the two would leave the model holding a dangling
    // reference while it is destroyed.
    snapvane::i18n::Localization localization(
        snapvane::i18n::Language{language.toStdString(), "", ""}, *texts);
    PhotoListModel model;
    model.setTextLookup(
        [&](const char* key) { return localization.translate(QLatin1String(key)); });
    model.reset({"/f/a.jpg", "/f/b.jpg"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (const QString& step : standing.split(' ', Qt::SkipEmptyParts)) {
        if (step == "uploaded")
            model.markUploaded("b.jpg");
        else if (step == "sending")
            model.setSending("b.jpg");
        else if (step == "refused") {
            // Ends the sending before the refusal is marked, so this test sees the photo after its
            // request is over. The tile test has a separate "done" step and also covers a refusal
            // that comes while the photo is still marked as sending.
            model.setSending({});
            model.markRefused("b.jpg", "Kredi yetersiz");
        } else if (step == "skipped")
            model.markSkipped("b.jpg", "damaged");
        else if (step == "newRun")
            model.clearOutcomes();
    }
    QCOMPARE(roleOf(model, 1, PhotoListModel::StatusTextRole).toString(), expected);
    QVERIFY(roleOf(model, 0, PhotoListModel::StatusTextRole).toString().isEmpty());
    // A view bound to the text hears of every change of it.
    for (const QList<QVariant>& signal : changed)
        QVERIFY(signal.at(2).value<QList<int>>().contains(PhotoListModel::StatusTextRole));
}

void TestPhotoListModel::sendProgressBelongsToThePhotoOnItsWay() {
    PhotoListModel model;
    model.reset({"/f/a.jpg", "/f/b.jpg"});
    model.setSending("a.jpg");
    model.setSendProgress("a.jpg", 0.4);
    model.setSendProgress("b.jpg", 0.9); // not on its way: ignored
    QCOMPARE(roleOf(model, 0, PhotoListModel::SendProgressRole).toDouble(), 0.4);
    QCOMPARE(roleOf(model, 1, PhotoListModel::SendProgressRole).toDouble(), 0.0);
    // Progress is a share from 0 to 1, and a larger number is cut to 1: 7 reads back as 1.0.
    model.setSendProgress("a.jpg", 7);
    QCOMPARE(roleOf(model, 0, PhotoListModel::SendProgressRole).toDouble(), 1.0);
    // The next photo starts from nothing, and the last one lets go of its bar.
    model.setSending("b.jpg");
    // a.jpg stood at 1.0 a moment ago. Changing the photo on its way has to clear that value, and
    // b.jpg must not inherit it or the 0.9 reported for it too early.
    QCOMPARE(roleOf(model, 0, PhotoListModel::SendProgressRole).toDouble(), 0.0);
    QCOMPARE(roleOf(model, 1, PhotoListModel::SendProgressRole).toDouble(), 0.0);
}

void TestPhotoListModel::tileShowsOneMark_data() {
    QTest::addColumn<QString>("standing"); // what happened to b.jpg, in order
    QTest::addColumn<PhotoListModel::TileState>("expected");
    QTest::newRow("not sent yet") << "" << PhotoListModel::Unmarked;
    QTest::newRow("uploaded before") << "uploaded" << PhotoListModel::Uploaded;
    QTest::newRow("on its way") << "sending" << PhotoListModel::Sending;
    QTest::newRow("uploaded before, on its way again")
        << "uploaded sending" << PhotoListModel::Sending;
    QTest::newRow("sent and accepted") << "sending uploaded done" << PhotoListModel::Uploaded;
    // Without "done" the photo is still on its way, and Sending outranks the refusal already
    // recorded. The next row adds "done", which clears the sending name, and the same refusal then
    // shows.
    QTest::newRow("refused, answer still arriving") << "sending refused" << PhotoListModel::Sending;
    QTest::newRow("refused") << "sending refused done" << PhotoListModel::Refused;
    QTest::newRow("uploaded before, refused now") << "uploaded refused" << PhotoListModel::Refused;
    QTest::newRow("skipped") << "skipped" << PhotoListModel::Skipped;
    // An outcome of the current run outranks an earlier upload, for a skip as for a refusal. The
    // full order these rows pin down is sending, then refused or skipped, then uploaded, then
    // unmarked.
    QTest::newRow("uploaded before, skipped now") << "uploaded skipped" << PhotoListModel::Skipped;
    QTest::newRow("refusal forgotten by a new run")
        << "uploaded refused newRun" << PhotoListModel::Uploaded;
    QTest::newRow("skip forgotten by a new run") << "skipped newRun" << PhotoListModel::Unmarked;
}

void TestPhotoListModel::tileShowsOneMark() {
    QFETCH(QString, standing);
    QFETCH(PhotoListModel::TileState, expected);
    PhotoListModel model;
    model.reset({"/f/a.jpg", "/f/b.jpg"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The steps run from left to right on b.jpg only, so "sending uploaded done" makes three
    // calls. A word that matches no branch is passed over silently, so a misspelt step in the
    // table makes no call.
    for (const QString& step : standing.split(' ', Qt::SkipEmptyParts)) {
        if (step == "uploaded")
            model.markUploaded("b.jpg");
        else if (step == "sending")
            model.setSending("b.jpg");
        else if (step == "done")
            model.setSending({});
        else if (step == "refused")
            model.markRefused("b.jpg", "Kredi yetersiz");
        else if (step == "skipped")
            model.markSkipped("b.jpg", "too large");
        else if (step == "newRun")
            model.clearOutcomes();
    }
    QCOMPARE(roleOf(model, 1, PhotoListModel::TileStateRole).toInt(), int(expected));
    QCOMPARE(roleOf(model, 0, PhotoListModel::TileStateRole).toInt(),
             int(PhotoListModel::Unmarked));
    // A tile bound to the state hears of every change of it.
    for (const QList<QVariant>& signal : changed)
        QVERIFY(signal.at(2).value<QList<int>>().contains(PhotoListModel::TileStateRole));
}

// The guiless main creates a QCoreApplication, so the test needs no display. The .moc include
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPhotoListModel)
#include "tst_photo_list_model.moc"
