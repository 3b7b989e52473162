// The rules of the screens that need no window: the two grids' columns, tile widths and paging
// keys, the QR file name and the event page address.
#include "app/screens/event_links.h"
#include "app/screens/grid_metrics.h"
#include "app/screens/grid_paging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace snapvane::screens;

// Checks pure functions for layout, key movement, file names and addresses against tables of
// inputs and expected results. Qt Test pairs a slot with the slot of the same name ending in
// _data, runs that one first to fill the table, then calls the test once per row. Values travel by
// column name, so the string in addColumn, the variable in QFETCH and the order of values in a row
// have to agree. The slots share no state and can run alone or in any order.
class TestScreenRules : public QObject {
    Q_OBJECT
  private slots:
    void eventGrid_data();
    void eventGrid();
    void thumbnailGrid_data();
    void thumbnailGrid();
    void gridPaging_data();
    void gridPaging();
    void qrFileName_data();
    void qrFileName();
    void eventPageUrl_data();
    void eventPageUrl();
};

// The rows fit a gap of 10 between tiles and a column count of width / 210 rounded up, so tiles
// shrink to fill the row and do not grow past 210.
void TestScreenRules::eventGrid_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    QTest::newRow("410") << 410.0 << 2 << 200.0;
    QTest::newRow("420") << 420.0 << 2 << 205.0;
    // One unit past 420 adds a third column: two gaps take 20, and the tiles drop from 205 to
    // about 133.7.
    QTest::newRow("421") << 421.0 << 3 << (421.0 - 20.0) / 3.0;
    QTest::newRow("200") << 200.0 << 1 << 200.0;
    QTest::newRow("210") << 210.0 << 1 << 210.0;
    // 1264 / 210 is just over 6, so 7 columns; six gaps take 60 and leave 172 a tile.
    QTest::newRow("1264, a 1280 window less margins") << 1264.0 << 7 << (1264.0 - 60.0) / 7.0;
    QTest::newRow("5, narrower than a gap") << 5.0 << 1 << 5.0;
    // No width gives no columns, so code that divides by the column count has to handle 0.
    QTest::newRow("0") << 0.0 << 0 << 0.0;
}

void TestScreenRules::eventGrid() {
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    const GridMetrics metrics = GridMetrics::events(width);
    QCOMPARE(metrics.columns, columns);
    // QCOMPARE on doubles allows a tiny relative difference, which the divided widths need; an
    // expected 0 has to match exactly.
    QCOMPARE(metrics.tileWidth, tileWidth);
}

// Same gap of 10, but the column count fits width / 110 rounded up: 221 gives 3 columns of (221 -
// 20) / 3 = 67.
void TestScreenRules::thumbnailGrid_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    QTest::newRow("110") << 110.0 << 1 << 110.0;
    QTest::newRow("220") << 220.0 << 2 << 105.0;
    QTest::newRow("221") << 221.0 << 3 << 67.0;
    QTest::newRow("100") << 100.0 << 1 << 100.0;
    QTest::newRow("1264") << 1264.0 << 12 << (1264.0 - 110.0) / 12.0;
    QTest::newRow("0") << 0.0 << 0 << 0.0;
    // A negative width is treated like an empty one and must not yield a negative tile width.
    QTest::newRow("negative") << -20.0 << 0 << 0.0;
}

void TestScreenRules::thumbnailGrid() {
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    const GridMetrics metrics = GridMetrics::thumbnails(width);
    QCOMPARE(metrics.columns, columns);
    QCOMPARE(metrics.tileWidth, tileWidth);
    QVERIFY(metrics.tileWidth >= 0);
}

void TestScreenRules::gridPaging_data() {
    using Move = GridPaging::Move;
    // The move travels as an int, so the enum needs no metatype declaration; the test casts it
    // back.
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("visibleRows");
    QTest::addColumn<int>("target");
    // 1,000 photos, 12 to a row, 4 rows in view: a page is 48 tiles.
    QTest::newRow("Home") << int(Move::first) << 500 << 1000 << 12 << 4 << 0;
    QTest::newRow("End") << int(Move::last) << 5 << 1000 << 12 << 4 << 999;
    QTest::newRow("Page Down") << int(Move::pageDown) << 5 << 1000 << 12 << 4 << 53;
    // 980 + 48 = 1028 lies past the end, so the target stops at the last index, 999.
    QTest::newRow("Page Down near the end") << int(Move::pageDown) << 980 << 1000 << 12 << 4 << 999;
    QTest::newRow("Page Up") << int(Move::pageUp) << 100 << 1000 << 12 << 4 << 52;
    // 30 - 48 would be negative, so the target is the same column in the top row: 30 % 12 = 6.
    QTest::newRow("Page Up in the first page keeps the column")
        << int(Move::pageUp) << 30 << 1000 << 12 << 4 << 6;
    // Zero visible rows count as one, otherwise the key would do nothing: 0 + 3 = 3.
    QTest::newRow("view lower than a row still moves a row")
        << int(Move::pageDown) << 0 << 10 << 3 << 0 << 3;
    // A stale index is first brought back to the last tile, 9, and then moves up one row of 3 to
    // 6.
    QTest::newRow("current beyond the end") << int(Move::pageUp) << 50 << 10 << 3 << 1 << 6;
    QTest::newRow("one tile") << int(Move::pageDown) << 0 << 1 << 7 << 2 << 0;
    // With no tiles there is no valid index, and -1 says so.
    QTest::newRow("empty grid") << int(Move::last) << 0 << 0 << 7 << 2 << -1;
}

void TestScreenRules::gridPaging() {
    QFETCH(int, move);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(int, visibleRows);
    QFETCH(int, target);
    QCOMPARE(GridPaging::target(GridPaging::Move(move), current, count, columns, visibleRows),
             target);
}

void TestScreenRules::qrFileName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "Summer Party 2022"
                           << "Summer Party 2022_qr.png";
    QTest::newRow("slash") << "A/B"
                           << "A_B_qr.png";
    QTest::newRow("every forbidden character") << "a\\b/c:d*e?f\"g<h>i|j"
                                               << "a_b_c_d_e_f_g_h_i_j_qr.png";
    // Tab, newline, \x01 and \x1f become one underscore apiece; the third underscore at the end
    // belongs to the _qr.png suffix.
    QTest::newRow("control characters")
        << QString::fromUtf8("tab\there\nline\x01\x1f") << "tab_here_line___qr.png";
    QTest::newRow("non-ASCII kept") << "Düğün: Ayşe & Çağrı"
                                    << "Düğün_ Ayşe & Çağrı_qr.png";
    QTest::newRow("dots and spaces kept") << "..  x."
                                          << "..  x._qr.png";
    QTest::newRow("empty title") << ""
                                 << "_qr.png";
}

void TestScreenRules::qrFileName() {
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    // The qualified name is needed: inside this slot, plain qrFileName would find the slot itself.
    const QString made = QString::fromStdString(snapvane::screens::qrFileName(title.toStdString()));
    QCOMPARE(made, fileName);
    QVERIFY(!made.contains(QLatin1Char('/')));
}

void TestScreenRules::eventPageUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("url");
    QTest::newRow("7") << "https://x.test/" << qint64(7)
                       << "https://x.test/#/etkinlik/etkinlikekleguncelle;id=7";
    QTest::newRow("381") << "https://127.0.0.1:47443/web/" << qint64(381)
                         << "https://127.0.0.1:47443/web/#/etkinlik/etkinlikekleguncelle;id=381";
    QTest::newRow("0") << "https://x.test/" << qint64(0)
                       << "https://x.test/#/etkinlik/etkinlikekleguncelle;id=0";
    // This id is 2^53 + 1, which a double cannot hold, so a conversion through floating point
    // would change its last digit.
    QTest::newRow("large") << "https://x.test/" << qint64(9007199254740993)
                           << "https://x.test/#/etkinlik/etkinlikekleguncelle;id=9007199254740993";
}

void TestScreenRules::eventPageUrl() {
    QFETCH(QString, base);
    QFETCH(qint64, id);
    QFETCH(QString, url);
    const QString made =
        QString::fromStdString(snapvane::screens::eventPageUrl(base.toStdString(), id));
    QCOMPARE(made, url);
    QVERIFY(made.endsWith(QStringLiteral("etkinlikekleguncelle;id=") + QString::number(id)));
}

// Creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestScreenRules)
#include "tst_screen_rules.moc"
