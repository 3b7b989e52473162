// Which folder entries are photos and their order, and the time left from the pace of a run.
#include "app/upload/file_name_order.h"
#include "app/upload/photo_listing.h"
#include "app/upload/qt_case_mapping.h"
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

class TestPhotoListing : public QObject {
    Q_OBJECT
  private slots:
    void listing_data();
    void listing();
    void listingOrder_data();
    void listingOrder();
    void listingAMissingFolderThrows();
    void qtCaseMappingMatchesTheListingOrder();
    void timeLeft_data();
    void timeLeft();
};

void TestPhotoListing::listing_data() {
    // Each entry: "f:name" a file, "d:name" a folder, "l:name>target" a symbolic link.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("letter case of the extension")
        << QStringList{"f:IMG_1.JPG", "f:a.Jpeg", "f:b.jpg", "f:c.jPeG"}
        << QStringList{"a.Jpeg", "b.jpg", "c.jPeG", "IMG_1.JPG"};
    QTest::newRow("whole name as extension")
        << QStringList{"f:jpg", "f:jpeg", "f:JPG", "f:png"} << QStringList{"jpeg", "JPG", "jpg"};
    QTest::newRow("other extensions")
        << QStringList{"f:photo.jpg.bak", "f:photo.png", "f:photo.heic", "f:photo.jpgx",
                       "f:photojpg",      "f:photo.",    "f:keep.jpg"}
        << QStringList{"keep.jpg"};
    QTest::newRow("hidden files") << QStringList{"f:.hidden.jpg", "f:.jpg", "f:shown.jpg"}
                                  << QStringList{"shown.jpg"};
    QTest::newRow("folders are never listed")
        << QStringList{"d:x.jpg", "d:out", "f:out/inside.jpg", "f:sub.jpeg"}
        << QStringList{"sub.jpeg"};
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

void TestPhotoListing::listing() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& entry : entries) {
        const QString name = entry.mid(2);
        if (entry.startsWith(QLatin1String("f:"))) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        } else if (entry.startsWith(QLatin1String("d:"))) {
            QVERIFY(QDir(dir.path()).mkpath(name));
        } else {
            const QStringList parts = name.split(QLatin1Char('>'));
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

void TestPhotoListing::listingOrder_data() {
    // File names as UTF-8 bytes, created in this order (ext4 then enumerates them in hash order);
    // ordered: the list listPhotos must return.
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArrayList>("ordered");
    QTest::newRow("digits compare as characters")
        << QByteArrayList{"IMG_2.jpg", "IMG_10.jpg", "IMG_1.jpg", "IMG_100.jpg", "IMG_9.jpg"}
        << QByteArrayList{"IMG_1.jpg", "IMG_10.jpg", "IMG_100.jpg", "IMG_2.jpg", "IMG_9.jpg"};
    QTest::newRow("letter case ignored, alike names by their bytes")
        << QByteArrayList{"b.jpg", "a.jpg", "A.JPG", "B.jpg", "A.jpg"}
        << QByteArrayList{"A.JPG", "A.jpg", "a.jpg", "B.jpg", "b.jpg"};
    QTest::newRow("upper-cased, so the underscore follows every letter")
        << QByteArrayList{"a_b.jpg", "AZ.jpg", "ab.jpg"}
        << QByteArrayList{"ab.jpg", "AZ.jpg", "a_b.jpg"};
    // i and I pair up everywhere; dotted İ and dotless ı have no one-to-one partner and keep
    // their own places after every ASCII letter.
    QTest::newRow("Turkish dotted and dotless i")
        << QByteArrayList{"ılık.jpg", "İnci.jpg", "inci.jpg", "Ilık.jpg", "Inci.jpg"}
        << QByteArrayList{"Ilık.jpg", "Inci.jpg", "inci.jpg", "İnci.jpg", "ılık.jpg"};
    QTest::newRow("Turkish cedilla letters")
        << QByteArrayList{"şeker.jpg", "çay.jpg", "Sakız.jpg", "Çam.jpg", "Şarap.jpg", "cam.jpg"}
        << QByteArrayList{"cam.jpg", "Sakız.jpg", "Çam.jpg", "çay.jpg", "Şarap.jpg", "şeker.jpg"};
    QTest::newRow("accented letters after Z, by code")
        << QByteArrayList{"öz.jpg",   "zebra.jpg",  "écrin.jpg",
                          "Ökçe.jpg", "Éclair.jpg", "eclair.jpg"}
        << QByteArrayList{"eclair.jpg", "zebra.jpg", "Éclair.jpg",
                          "écrin.jpg",  "Ökçe.jpg",  "öz.jpg"};
    QTest::newRow("long s and final sigma are not upper-cased")
        << QByteArrayList{"ς.jpg", "ſ.jpg", "σ.jpg", "T.jpg", "Σ.jpg", "s.jpg"}
        << QByteArrayList{"s.jpg", "T.jpg", "ſ.jpg", "Σ.jpg", "σ.jpg", "ς.jpg"};
    QTest::newRow("UTF-16 order puts characters beyond the BMP before fullwidth letters")
        << QByteArrayList{"ｂ.jpg", "😀.jpg", "z.jpg", "Ａ.jpg"}
        << QByteArrayList{"z.jpg", "😀.jpg", "Ａ.jpg", "ｂ.jpg"};
    QTest::newRow("bytes that are not UTF-8 sort after the BMP letters")
        << QByteArrayList{"\xff.jpg", "\xfe.jpg", "é.jpg", "z.jpg", "\xc3.jpg"}
        << QByteArrayList{"z.jpg", "é.jpg", "\xc3.jpg", "\xfe.jpg", "\xff.jpg"};
}

void TestPhotoListing::listingOrder() {
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArrayList, ordered);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    // Qt cannot name files that are not UTF-8, so they go before QTemporaryDir cleans up.
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)>
        cleanup(&folder, [](const std::filesystem::path* f) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(*f, ignored))
                std::filesystem::remove(entry.path(), ignored);
        });
    for (const QByteArray& name : names)
        QVERIFY(std::ofstream(folder / name.toStdString()).good());

    QByteArrayList listed;
    for (const std::filesystem::path& photo : listPhotos(folder))
        listed << QByteArray::fromStdString(photo.filename().string());
    QCOMPARE(listed, ordered);
}

// The Windows build upper-cases with Qt's tables instead of ICU's: the order is the same only if
// the two agree on every unit.
void TestPhotoListing::qtCaseMappingMatchesTheListingOrder() {
    QStringList differing;
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const char16_t listed = FileNameOrder::upperUnit(char16_t(unit));
        const char16_t qt = qtUpperUnit(char16_t(unit));
        if (listed != qt)
            differing << QStringLiteral("U+%1 -> U+%2 / U+%3")
                             .arg(uint(unit), 4, 16, QChar('0'))
                             .arg(uint(listed), 4, 16, QChar('0'))
                             .arg(uint(qt), 4, 16, QChar('0'));
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(", ")));
    QCOMPARE(FileNameOrder::upperUnit(u'ş'), u'Ş');
    QCOMPARE(FileNameOrder::upperUnit(u'ı'), u'ı');
}

void TestPhotoListing::listingAMissingFolderThrows() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                             listPhotos((dir.path() + QStringLiteral("/gone")).toStdString()));
}

void TestPhotoListing::timeLeft_data() {
    QTest::addColumn<QList<int>>("doneAtSeconds"); // when each photo completed
    QTest::addColumn<int>("photosLeft");
    QTest::addColumn<double>("currentDone"); // share of the next photo's bytes already sent
    QTest::addColumn<int>("expected");       // seconds, or -1 for no estimate yet
    QTest::newRow("nothing done") << QList<int>{} << 10 << 0.0 << -1;
    QTest::newRow("one photo is not a pace") << QList<int>{30} << 10 << 0.0 << -1;
    QTest::newRow("two photos") << QList<int>{30, 34} << 10 << 0.0 << 40;
    // The slow start (no photo prepared ahead yet) is left out of the pace.
    QTest::newRow("slow first photo") << QList<int>{60, 62, 64, 66} << 5 << 0.0 << 10;
    // Only the last ten photos count: the network became slower.
    QTest::newRow("pace changed") << QList<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,   10,
                                                20, 30, 40, 50, 60, 70, 80, 90, 100, 110}
                                  << 3 << 0.0 << 30;
    QTest::newRow("none left") << QList<int>{1, 5} << 0 << 0.0 << 0;
    // While a photo is on its way, the time left counts down with its bytes.
    QTest::newRow("a quarter of the next photo sent") << QList<int>{0, 8} << 2 << 0.25 << 14;
    QTest::newRow("the last photo almost sent") << QList<int>{0, 8} << 1 << 0.875 << 1;
    QTest::newRow("a share beyond the whole photo counts as one")
        << QList<int>{0, 8} << 2 << 1.5 << 8;
    QTest::newRow("still no estimate before two photos") << QList<int>{30} << 3 << 0.5 << -1;
}

void TestPhotoListing::timeLeft() {
    QFETCH(QList<int>, doneAtSeconds);
    QFETCH(int, photosLeft);
    QFETCH(double, currentDone);
    QFETCH(int, expected);
    using snapvane::upload::TimeLeftEstimator;
    TimeLeftEstimator estimator;
    const TimeLeftEstimator::Clock::time_point start{};
    for (const int at : doneAtSeconds)
        estimator.photoDone(start + std::chrono::seconds(at));
    const auto left = estimator.timeLeft(photosLeft, currentDone);
    QCOMPARE(left ? int(left->count()) : -1, expected);
}

QTEST_GUILESS_MAIN(TestPhotoListing)
#include "tst_photo_listing.moc"
