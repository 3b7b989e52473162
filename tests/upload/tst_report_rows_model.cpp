// The report's refused and skipped rows: the model follows the report with inserts and removals,
// never a reset, and ends with exactly the report's rows.
#include "app/upload/report_rows_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using snapvane::upload::ReportRowsModel;
using snapvane::upload::RunReport;

namespace {

// "a.jpg=Kota doldu" is a row with its detail; a bare name gets a detail of its own.
std::vector<RunReport::Row> rowsOf(const QStringList& entries) {
    std::vector<RunReport::Row> rows;
    for (const QString& entry : entries) {
        // Splits at the first '=' only, so a detail may contain further ones. Without any, indexOf
        // gives -1 and "a" becomes the row named "a" with the detail "a why".
        const qsizetype split = entry.indexOf(QLatin1Char('='));
        rows.push_back(split < 0 ? RunReport::Row{entry, entry + QStringLiteral(" why")}
                                 : RunReport::Row{entry.left(split), entry.mid(split + 1)});
    }
    return rows;
}

// Adds up rows, not signals: one signal for rows 0 to 2 counts 2 - 0 + 1 = 3. The table therefore
// fixes how many rows come and go but leaves the model free to group them.
int rowsIn(const QSignalSpy& spy) {
    int rows = 0;
    for (const QList<QVariant>& change : spy)
        rows += change.at(2).toInt() - change.at(1).toInt() + 1;
    return rows;
}

} // namespace

class TestReportRowsModel : public QObject {
    Q_OBJECT
  private slots:
    void followsTheReport_data();
    void followsTheReport();
    void rolesNameTheRowAndWhy();
};

void TestReportRowsModel::followsTheReport_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");

    QTest::newRow("first rows") << QStringList{} << QStringList{"a", "b"} << 2 << 0;
    QTest::newRow("a row appended")
        << QStringList{"a", "b"} << QStringList{"a", "b", "c"} << 1 << 0;
    QTest::newRow("a middle row taken back")
        << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0 << 1;
    QTest::newRow("the first row taken back")
        << QStringList{"a", "b", "c"} << QStringList{"b", "c"} << 0 << 1;
    QTest::newRow("the last row taken back")
        << QStringList{"a", "b", "c"} << QStringList{"a", "b"} << 0 << 1;
    QTest::newRow("report dismissed") << QStringList{"a", "b", "c"} << QStringList{} << 0 << 3;
    // The two lists share no row, so both old rows go and one comes. The size changes from 2 to 1,
    // for which a single countChanged is expected.
    QTest::newRow("a new run") << QStringList{"a", "b"} << QStringList{"c"} << 1 << 2;
    // A row is its name and its detail together. With a new reason the old "a" row is removed and
    // another inserted, while "b" stays untouched.
    QTest::newRow("same name, new reason")
        << QStringList{"a=too large", "b"} << QStringList{"a=damaged", "b"} << 1 << 1;
    QTest::newRow("unchanged") << QStringList{"a", "b"} << QStringList{"a", "b"} << 0 << 0;
    // One of the two rows can stay where it is while the other is taken out and put back on its
    // other side, hence 1 and 1 instead of 2 and 2.
    QTest::newRow("order turned") << QStringList{"a", "b"} << QStringList{"b", "a"} << 1 << 1;
    // A name is no unique key. The existing "a" matches one of the two in the new list, and the
    // other "a" and "b" are inserted.
    QTest::newRow("the same name twice")
        << QStringList{"a"} << QStringList{"a", "a", "b"} << 2 << 0;
}

void TestReportRowsModel::followsTheReport() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);

    ReportRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.follow(rowsOf(before));
    QCOMPARE(model.rows(), rowsOf(before));

    // The spies are created after the first follow(), so only the step from before to after is
    // counted.
    QSignalSpy inserts(&model, &ReportRowsModel::rowsInserted);
    QSignalSpy removals(&model, &ReportRowsModel::rowsRemoved);
    QSignalSpy resets(&model, &ReportRowsModel::modelReset);
    QSignalSpy counts(&model, &ReportRowsModel::countChanged);
    model.follow(rowsOf(after));

    QCOMPARE(model.rows(), rowsOf(after));
    QCOMPARE(model.rowCount(), after.size());
    QCOMPARE(rowsIn(inserts), inserted);
    QCOMPARE(rowsIn(removals), removed);
    QCOMPARE(resets.size(), 0);
    // countChanged is tied to the size, not to the edits: turning the order removes and inserts a
    // row but leaves two rows, so no signal may come.
    QCOMPARE(counts.size(), before.size() == after.size() ? 0 : 1);
}

void TestReportRowsModel::rolesNameTheRowAndWhy() {
    ReportRowsModel model;
    model.follow(rowsOf({"IMG_1.jpg=Kota doldu", "notes.txt=not a photo"}));
    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(ReportRowsModel::NameRole), QByteArray("name"));
    QCOMPARE(roles.value(ReportRowsModel::DetailRole), QByteArray("detail"));
    QCOMPARE(model.data(model.index(1), ReportRowsModel::NameRole).toString(),
             QStringLiteral("notes.txt"));
    QCOMPARE(model.data(model.index(1), ReportRowsModel::DetailRole).toString(),
             QStringLiteral("not a photo"));
    QCOMPARE(model.data(model.index(0), ReportRowsModel::DetailRole).toString(),
             QStringLiteral("Kota doldu"));
    // Two rows were given, so row 2 is past the end. data() has to answer with an invalid QVariant
    // there.
    QVERIFY(!model.data(model.index(2), ReportRowsModel::NameRole).isValid());
}

QTEST_GUILESS_MAIN(TestReportRowsModel)
#include "tst_report_rows_model.moc"
