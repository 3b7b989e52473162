// The rules of the upload workflow that need no screen: which folder entries are photos and their
// order, the two grids' columns, tile widths and paging keys, the QR file name and the event page
// address.
#include "app/upload/event_links.h"
#include "app/upload/grid_metrics.h"
#include "app/upload/grid_paging.h"
#include "app/upload/photo_listing.h"
#include "app/upload/time_left_estimator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace snapvane::upload;

class TestWorkflowRules : public QObject {
    Q_OBJECT
  private slots:
    void listing_data();
    void listing();
    void listingOrder_data();
    void listingOrder();
    void listingAMissingFolderThrows();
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
    void timeLeft_data();
    void timeLeft();
};

void TestWorkflowRules::listing_data() {
    // Each entry: "f:name" a file, "d:name" a folder, "l:name>target" a symbolic link.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("letter case of the extension")
        << QStringList{"f:IMG_1.JPG", "f:a.Jpeg", "f:b.jpg", "f:c.jPeG"}
        << QStringList{"a.Jpeg", "b.jpg", "c.jPeG", "IMG_1.JPG"};
    // A name without a dot counts as its own extension. JPG precedes jpg because the two tie when
    // upper-cased and the byte of J is the lower one.
    QTest::newRow("whole name as extension")
        << QStringList{"f:jpg", "f:jpeg", "f:JPG", "f:png"} << QStringList{"jpeg", "JPG", "jpg"};
    // Only what follows the last dot decides: photo.jpg.bak ends in bak, photo. in nothing, and
    // photojpg has no dot, so its whole name would have to match.
    QTest::newRow("other extensions")
        << QStringList{"f:photo.jpg.bak", "f:photo.png", "f:photo.heic", "f:photo.jpgx",
                       "f:photojpg",      "f:photo.",    "f:keep.jpg"}
        << QStringList{"keep.jpg"};
    QTest::newRow("hidden files") << QStringList{"f:.hidden.jpg", "f:.jpg", "f:shown.jpg"}
                                  << QStringList{"shown.jpg"};
    // d:out comes before the file inside it, because opening a file does not create its folder.
    // That file must not appear: the listing does not go into subfolders.
    QTest::newRow("folders are never listed")
        << QStringList{"d:x.jpg", "d:out", "f:out/inside.jpg", "f:sub.jpeg"}
        << QStringList{"sub.jpeg"};
    // The link's own name decides the extension and its target the kind: to-file.jpg counts though
    // real.txt does not, while a link to a folder or to nothing is passed over.
    QTest::newRow("links followed")
        << QStringList{"f:real.txt", "d:folder", "l:to-file.jpg>real.txt", "l:to-folder.jpg>folder",
                       "l:dangling.jpg>missing.jpg"}
        << QStringList{"to-file.jpg"};
    QTest::newRow("several dots") << QStringList{"f:a.b.jpg", "f:a.jpg.b"}
                                  << QStringList{"a.b.jpg"};
    QTest::newRow("non-ASCII names")
        << QStringList{"f:Düğün_1.jpg", "f:çiçek.JPEG"} << QStringList{"Düğün_1.jpg", "çiçek.JPEG"};
    QTest::newRow("empty folder") << QStringList{} << QStringList{};
}

void TestWorkflowRules::listing() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& entry : entries) {
        const QString name = entry.mid(2);
        if (entry.startsWith(QLatin1String("f:"))) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte that is no JPEG: the name decides, not the content.
            file.write("x");
        } else if (entry.startsWith(QLatin1String("d:"))) {
            QVERIFY(QDir(dir.path()).mkpath(name));
        } else {
            const QStringList parts = name.split(QLatin1Char('>'));
            // The target comes first, then the link. The target is relative, so it is resolved
            // from the link's own folder, and it need not exist, which the dangling row relies on.
            std::filesystem::create_symlink(parts[1].toStdString(),
                                            dir.filePath(parts[0]).toStdString());
        }
    }

    const std::vector<std::filesystem::path> photos = listPhotos(dir.path().toStdString());
    QStringList names;
    for (const std::filesystem::path& photo : photos) {
        // The full path as the enumeration reports it: the folder, a separator, the name.
        QCOMPARE(QString::fromStdString(photo.parent_path().string()), dir.path());
        names << QString::fromStdString(photo.filename().string());
    }
    QCOMPARE(names, listed);
}

void TestWorkflowRules::listingOrder_data() {
    // File names as UTF-8 bytes, created in this order (ext4 then enumerates them in hash order);
    // ordered: the list listPhotos must return.
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArrayList>("ordered");
    // Numbers are not weighed as a whole: IMG_10 precedes IMG_2 because 1 is below 2, and
    // IMG_1.jpg leads because the dot (2E) is below the digit 0 (30).
    QTest::newRow("digits compare as characters")
        << QByteArrayList{"IMG_2.jpg", "IMG_10.jpg", "IMG_1.jpg", "IMG_100.jpg", "IMG_9.jpg"}
        << QByteArrayList{"IMG_1.jpg", "IMG_10.jpg", "IMG_100.jpg", "IMG_2.jpg", "IMG_9.jpg"};
    // Upper-cased, the three a names are the same, so their bytes decide: A.JPG before A.jpg at J
    // (4A) against j (6A), then a.jpg, as A (41) is below a (61).
    QTest::newRow("letter case ignored, alike names by their bytes")
        << QByteArrayList{"b.jpg", "a.jpg", "A.JPG", "B.jpg", "A.jpg"}
        << QByteArrayList{"A.JPG", "A.jpg", "a.jpg", "B.jpg", "b.jpg"};
    // The underscore (5F) lies between Z (5A) and a (61). Compared in lower case, a_b.jpg would
    // come first.
    QTest::newRow("upper-cased, so the underscore follows every letter")
        << QByteArrayList{"a_b.jpg", "AZ.jpg", "ab.jpg"}
        << QByteArrayList{"ab.jpg", "AZ.jpg", "a_b.jpg"};
    // i and I pair up everywhere; dotted İ and dotless ı have no one-to-one partner and keep
    // their own places after every ASCII letter.
    QTest::newRow("Turkish dotted and dotless i")
        << QByteArrayList{"ılık.jpg", "İnci.jpg", "inci.jpg", "Ilık.jpg", "Inci.jpg"}
        << QByteArrayList{"Ilık.jpg", "Inci.jpg", "inci.jpg", "İnci.jpg", "ılık.jpg"};
    // Ç (C7) and Ş (15E) lie beyond ASCII, so they follow S; where the first letters match, a
    // later one decides, as in Çam before çay, M before Y.
    QTest::newRow("Turkish cedilla letters")
        << QByteArrayList{"şeker.jpg", "çay.jpg", "Sakız.jpg", "Çam.jpg", "Şarap.jpg", "cam.jpg"}
        << QByteArrayList{"cam.jpg", "Sakız.jpg", "Çam.jpg", "çay.jpg", "Şarap.jpg", "şeker.jpg"};
    QTest::newRow("accented letters after Z, by code")
        << QByteArrayList{"öz.jpg",   "zebra.jpg",  "écrin.jpg",
                          "Ökçe.jpg", "Éclair.jpg", "eclair.jpg"}
        << QByteArrayList{"eclair.jpg", "zebra.jpg", "Éclair.jpg",
                          "écrin.jpg",  "Ökçe.jpg",  "öz.jpg"};
    // Upper-cased, ſ would become S and ς would become Σ; instead ſ (17F) stays after T and ς
    // (3C2) after Σ (3A3). The plain σ does pair with Σ and follows it by its bytes only.
    QTest::newRow("long s and final sigma are not upper-cased")
        << QByteArrayList{"ς.jpg", "ſ.jpg", "σ.jpg", "T.jpg", "Σ.jpg", "s.jpg"}
        << QByteArrayList{"s.jpg", "T.jpg", "ſ.jpg", "Σ.jpg", "σ.jpg", "ς.jpg"};
    // In UTF-16 😀 (1F600) starts with the surrogate D83D, which is below Ａ (FF21). By code point
    // or by UTF-8 bytes it would come last.
    QTest::newRow("UTF-16 order puts characters beyond the BMP before fullwidth letters")
        << QByteArrayList{"ｂ.jpg", "😀.jpg", "z.jpg", "Ａ.jpg"}
        << QByteArrayList{"z.jpg", "😀.jpg", "Ａ.jpg", "ｂ.jpg"};
    // A lone C3 is the first half of a two-byte character such as é (C3 A9), and FE and FF occur
    // nowhere in UTF-8. Among themselves these names stand in byte order.
    QTest::newRow("bytes that are not UTF-8 sort after the BMP letters")
        << QByteArrayList{"\xff.jpg", "\xfe.jpg", "é.jpg", "z.jpg", "\xc3.jpg"}
        << QByteArrayList{"z.jpg", "é.jpg", "\xc3.jpg", "\xfe.jpg", "\xff.jpg"};
}

void TestWorkflowRules::listingOrder() {
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArrayList, ordered);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    // Qt cannot name files that are not UTF-8, so they go before QTemporaryDir cleans up.
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)>
        cleanup(&folder, [](const std::filesystem::path* f) {
            // The deleter also runs when a QVERIFY below returns early, and before dir is
            // destroyed, as locals go in reverse order. Failures to remove are passed over.
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(*f, ignored))
                std::filesystem::remove(entry.path(), ignored);
        });
    for (const QByteArray& name : names)
        QVERIFY(std::ofstream(folder / name.toStdString()).good());

    QByteArrayList listed;
    // The names stay bytes from end to end: decoded into a QString, the invalid ones would be
    // replaced and could no longer be told apart.
    for (const std::filesystem::path& photo : listPhotos(folder))
        listed << QByteArray::fromStdString(photo.filename().string());
    QCOMPARE(listed, ordered);
}

void TestWorkflowRules::listingAMissingFolderThrows() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                             listPhotos((dir.path() + QStringLiteral("/gone")).toStdString()));
}

void TestWorkflowRules::eventGrid_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    // The rows fit columns = width / 210 rounded up and tile = (width - 10 * (columns - 1)) /
    // columns. 420 / 210 is just 2, giving 410 / 2 = 205; 421 needs a third column, giving 401 /
    // 3.
    QTest::newRow("410") << 410.0 << 2 << 200.0;
    QTest::newRow("420") << 420.0 << 2 << 205.0;
    QTest::newRow("421") << 421.0 << 3 << (421.0 - 20.0) / 3.0;
    QTest::newRow("200") << 200.0 << 1 << 200.0;
    QTest::newRow("210") << 210.0 << 1 << 210.0;
    QTest::newRow("1264, a 1280 window less margins") << 1264.0 << 7 << (1264.0 - 60.0) / 7.0;
    QTest::newRow("5, narrower than a gap") << 5.0 << 1 << 5.0;
    // The column count can be 0, so code that divides by it has to check first.
    QTest::newRow("0") << 0.0 << 0 << 0.0;
}

void TestWorkflowRules::eventGrid() {
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    const GridMetrics metrics = GridMetrics::events(width);
    QCOMPARE(metrics.columns, columns);
    // QCOMPARE allows a tiny relative difference between doubles, enough for the thirds and
    // sevenths; against 0 it demands exactly 0.
    QCOMPARE(metrics.tileWidth, tileWidth);
}

void TestWorkflowRules::thumbnailGrid_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    // The rows fit the event grid's rule with 110 in place of 210: 221 / 110 rounds up to 3
    // columns, which leaves (221 - 20) / 3 = 67.
    QTest::newRow("110") << 110.0 << 1 << 110.0;
    QTest::newRow("220") << 220.0 << 2 << 105.0;
    QTest::newRow("221") << 221.0 << 3 << 67.0;
    QTest::newRow("100") << 100.0 << 1 << 100.0;
    QTest::newRow("1264") << 1264.0 << 12 << (1264.0 - 110.0) / 12.0;
    QTest::newRow("0") << 0.0 << 0 << 0.0;
    QTest::newRow("negative") << -20.0 << 0 << 0.0;
}

void TestWorkflowRules::thumbnailGrid() {
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    const GridMetrics metrics = GridMetrics::thumbnails(width);
    QCOMPARE(metrics.columns, columns);
    QCOMPARE(metrics.tileWidth, tileWidth);
    QVERIFY(metrics.tileWidth >= 0);
}

void TestWorkflowRules::gridPaging_data() {
    using Move = GridPaging::Move;
    // The enum travels as int, which QTest can store without a metatype declaration, and is cast
    // back in gridPaging().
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
    QTest::newRow("Page Down near the end") << int(Move::pageDown) << 980 << 1000 << 12 << 4 << 999;
    QTest::newRow("Page Up") << int(Move::pageUp) << 100 << 1000 << 12 << 4 << 52;
    // 30 - 48 would be negative; the target is the first row in the same column, 30 % 12 = 6.
    QTest::newRow("Page Up in the first page keeps the column")
        << int(Move::pageUp) << 30 << 1000 << 12 << 4 << 6;
    // 0 visible rows count as 1, so the target is 0 + 1 * 3 = 3; a page of no rows would leave the
    // key without effect.
    QTest::newRow("view lower than a row still moves a row")
        << int(Move::pageDown) << 0 << 10 << 3 << 0 << 3;
    // 50 is first brought back to the last tile, 9; a page of 3 up from there gives 6.
    QTest::newRow("current beyond the end") << int(Move::pageUp) << 50 << 10 << 3 << 1 << 6;
    QTest::newRow("one tile") << int(Move::pageDown) << 0 << 1 << 7 << 2 << 0;
    // -1 means that there is no tile to go to, so it must not be used as an index.
    QTest::newRow("empty grid") << int(Move::last) << 0 << 0 << 7 << 2 << -1;
}

void TestWorkflowRules::gridPaging() {
    QFETCH(int, move);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(int, visibleRows);
    QFETCH(int, target);
    QCOMPARE(GridPaging::target(GridPaging::Move(move), current, count, columns, visibleRows),
             target);
}

void TestWorkflowRules::qrFileName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "Summer Party 2022"
                           << "Summer Party 2022_qr.png";
    QTest::newRow("slash") << "A/B"
                           << "A_B_qr.png";
    QTest::newRow("every forbidden character") << "a\\b/c:d*e?f\"g<h>i|j"
                                               << "a_b_c_d_e_f_g_h_i_j_qr.png";
    // Tab, newline, 01 and 1F each become an underscore; the last two meet the one in _qr.png,
    // which makes three.
    QTest::newRow("control characters")
        << QString::fromUtf8("tab\there\nline\x01\x1f") << "tab_here_line___qr.png";
    QTest::newRow("non-ASCII kept") << "Düğün: Ayşe & Çağrı"
                                    << "Düğün_ Ayşe & Çağrı_qr.png";
    QTest::newRow("dots and spaces kept") << "..  x."
                                          << "..  x._qr.png";
    QTest::newRow("empty title") << ""
                                 << "_qr.png";
}

void TestWorkflowRules::qrFileName() {
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    // Qualified, because inside the class the plain name means the test slot.
    const QString made = QString::fromStdString(snapvane::upload::qrFileName(title.toStdString()));
    QCOMPARE(made, fileName);
    QVERIFY(!made.contains(QLatin1Char('/')));
}

void TestWorkflowRules::eventPageUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("url");
    QTest::newRow("7") << "https://x.test/" << qint64(7)
                       << "https://x.test/#/etkinlik/etkinlikekleguncelle;id=7";
    QTest::newRow("381") << "https://127.0.0.1:47443/web/" << qint64(381)
                         << "https://127.0.0.1:47443/web/#/etkinlik/etkinlikekleguncelle;id=381";
    QTest::newRow("0") << "https://x.test/" << qint64(0)
                       << "https://x.test/#/etkinlik/etkinlikekleguncelle;id=0";
    // This is 2^53 + 1, the first whole number a double cannot hold: a detour through double would
    // end in 992.
    QTest::newRow("large") << "https://x.test/" << qint64(9007199254740993)
                           << "https://x.test/#/etkinlik/etkinlikekleguncelle;id=9007199254740993";
}

void TestWorkflowRules::eventPageUrl() {
    QFETCH(QString, base);
    QFETCH(qint64, id);
    QFETCH(QString, url);
    const QString made =
        QString::fromStdString(snapvane::upload::eventPageUrl(base.toStdString(), id));
    QCOMPARE(made, url);
    QVERIFY(made.endsWith(QStringLiteral("etkinlikekleguncelle;id=") + QString::number(id)));
}

void TestWorkflowRules::timeLeft_data() {
    QTest::addColumn<QList<int>>("doneAtSeconds"); // when each photo completed
    QTest::addColumn<int>("photosLeft");
    QTest::addColumn<int>("expected"); // seconds, or -1 for no estimate yet
    QTest::newRow("nothing done") << QList<int>{} << 10 << -1;
    QTest::newRow("one photo is not a pace") << QList<int>{30} << 10 << -1;
    // One gap of 4 seconds, times 10 photos left, is 40.
    QTest::newRow("two photos") << QList<int>{30, 34} << 10 << 40;
    // The slow start (no photo prepared ahead yet) is left out of the pace.
    QTest::newRow("slow first photo") << QList<int>{60, 62, 64, 66} << 5 << 10;
    // Only the last ten photos count: the network became slower.
    QTest::newRow("pace changed") << QList<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,   10,
                                                20, 30, 40, 50, 60, 70, 80, 90, 100, 110}
                                  << 3 << 30;
    // 0 and not -1: with a pace known, nothing left is an estimate of zero seconds.
    QTest::newRow("none left") << QList<int>{1, 5} << 0 << 0;
}

void TestWorkflowRules::timeLeft() {
    QFETCH(QList<int>, doneAtSeconds);
    QFETCH(int, photosLeft);
    QFETCH(int, expected);
    using snapvane::upload::TimeLeftEstimator;
    TimeLeftEstimator estimator;
    const TimeLeftEstimator::Clock::time_point start{};
    // Completion times are handed in, so nothing waits. In the slow-start row the gaps are 2
    // seconds, and 5 left make 10; counting the first 60 seconds would give 66 / 4 * 5, about 82.
    // In the changed-pace row the last ten photos are 10 seconds apart, so 3 left make 30.
    for (const int at : doneAtSeconds)
        estimator.photoDone(start + std::chrono::seconds(at));
    const auto left = estimator.timeLeft(photosLeft);
    QCOMPARE(left ? int(left->count()) : -1, expected);
}

QTEST_GUILESS_MAIN(TestWorkflowRules)
#include "tst_workflow_rules.moc"
