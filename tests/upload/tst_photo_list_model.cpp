// The photo list the grid shows: arrivals and departures move rows without a reset, and each
// photo's standing (uploaded, sending, refused, skipped) lands on its own row only.
#include "app/upload/photo_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using snapvane::upload::PhotoListModel;

namespace {

QVariant roleOf(const PhotoListModel& model, int row, PhotoListModel::Role role) {
    return model.data(model.index(row), role);
}

} // namespace

class TestPhotoListModel : public QObject {
    Q_OBJECT
  private slots:
    void arrivalsAndDeparturesMoveRows();
    void standingFollowsTheFileName_data();
    void standingFollowsTheFileName();
    void sendingMovesFromPhotoToPhoto();
    void aNewRunForgetsRefusalsButNotUploads();
};

void TestPhotoListModel::arrivalsAndDeparturesMoveRows() {
    PhotoListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset({"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"});
    QCOMPARE(model.count(), 3);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.append("/f/d.jpg");
    model.append("/f/d.jpg"); // a second notice of the same file is no new photo
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 3);
    QVERIFY(model.remove("/f/b.jpg"));
    QVERIFY(!model.remove("/f/gone.jpg"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(model.paths(), (QStringList{"/f/a.jpg", "/f/c.jpg", "/f/d.jpg"}));
    // Rows after the removed one still answer for their own photo.
    QCOMPARE(roleOf(model, 2, PhotoListModel::FileNameRole).toString(), QStringLiteral("d.jpg"));
    model.markRefused("d.jpg", "too dark");
    QCOMPARE(roleOf(model, 2, PhotoListModel::RefusedRole).toBool(), true);
    QCOMPARE(roleOf(model, 1, PhotoListModel::RefusedRole).toBool(), false);
}

void TestPhotoListModel::standingFollowsTheFileName_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("uploaded") << "uploaded" << int(PhotoListModel::UploadedRole) << QVariant(true);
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
    model.setSending("b.jpg");
    QVERIFY(!roleOf(model, 0, PhotoListModel::SendingRole).toBool());
    QVERIFY(roleOf(model, 1, PhotoListModel::SendingRole).toBool());
    // The photo on its way leaves the list: nothing stays marked, and a later photo of the same
    // row is not taken for it.
    QVERIFY(model.remove("/f/b.jpg"));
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

QTEST_GUILESS_MAIN(TestPhotoListModel)
#include "tst_photo_list_model.moc"
