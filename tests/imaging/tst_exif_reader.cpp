// The bounded EXIF reader: orientation of IFD0 in both byte orders, and nothing (never a read
// outside the block) for malformed structures.
#include "imaging_fixtures.h"

#include "app/imaging/exif_reader.h"

#include <QtTest>

using namespace snapvane::imaging;
using namespace snapvane::imaging::testing;

using Bytes = std::vector<std::uint8_t>;
// Qt Test stores table cells by meta-type, so the types that addColumn and QFETCH pass around are
// declared to it here.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::optional<std::uint16_t>)

namespace {

// Little-endian block whose IFD0 holds one entry given raw, for malformed cases.
Bytes blockWithEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::uint32_t value, std::uint16_t entries = 1, std::uint32_t ifd = 8) {
    // Offsets inside the block count from the first 'I', six bytes in, so the default ifd of 8
    // points directly behind the 8-byte TIFF header.
    Bytes b{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(ifd >> (8 * i)));
    // The count is written as claimed while a single 12-byte entry follows, which lets a caller
    // announce more entries than the block holds.
    b.push_back(std::uint8_t(entries));
    b.push_back(std::uint8_t(entries >> 8));
    const std::uint8_t entry[12] = {
        std::uint8_t(tag),         std::uint8_t(tag >> 8),    std::uint8_t(type),
        std::uint8_t(type >> 8),   std::uint8_t(count),       std::uint8_t(count >> 8),
        std::uint8_t(count >> 16), std::uint8_t(count >> 24), std::uint8_t(value),
        std::uint8_t(value >> 8),  std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    b.insert(b.end(), entry, entry + 12);
    // A next-IFD offset of zero ends the chain. The block is then 32 bytes long, 26 of them
    // counted from the byte order mark.
    b.insert(b.end(), 4, 0);
    return b;
}

} // namespace

class TestExifReader : public QObject {
    Q_OBJECT
  private slots:
    void orientation_data() {
        QTest::addColumn<Bytes>("block");
        QTest::addColumn<std::optional<std::uint16_t>>("expected");
        using O = std::optional<std::uint16_t>;
        for (std::uint16_t value : {1, 3, 6, 8})
            QTest::addRow("little-endian %d", value) << exifBlock(value, false) << O(value);
        for (std::uint16_t value : {2, 5, 7})
            QTest::addRow("big-endian %d", value) << exifBlock(value, true) << O(value);
        // Zero lies outside the defined values 1 to 8, yet the reader hands it on, so O(0) and the
        // empty O() stay distinct and callers must judge the value themselves.
        QTest::newRow("value 0 is read as it is") << exifBlock(0, true) << O(0);
        QTest::newRow("no orientation tag") << exifBlock(std::nullopt, false) << O();
        QTest::newRow("not EXIF (XMP)") << Bytes{'h', 't', 't', 'p', ':', '/', '/'} << O();
        QTest::newRow("empty") << Bytes{} << O();
        QTest::newRow("header only") << Bytes{'E', 'x', 'i', 'f', 0, 0} << O();
        QTest::newRow("bad byte order")
            << Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'M', 42, 0, 8, 0, 0, 0} << O();
        QTest::newRow("bad magic")
            << Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 43, 0, 8, 0, 0, 0} << O();
        // In 32-bit arithmetic this offset plus the 18 bytes of a one-entry IFD would wrap to 2
        // and look as if it fitted.
        QTest::newRow("IFD0 beyond the block")
            << blockWithEntry(0x0112, 3, 1, 6, 1, 0xFFFFFFF0u) << O();
        // The TIFF part is exactly 26 bytes long, so the offset is not past the end, but no room
        // is left for the two-byte entry count.
        QTest::newRow("IFD0 offset at the very end")
            << blockWithEntry(0x0112, 3, 1, 6, 1, 26) << O();
        // The one real entry carries another tag, so the search goes on into entries that do not
        // exist.
        QTest::newRow("entry count beyond the block")
            << blockWithEntry(0x0110, 2, 1, 0, 0xFFFF) << O();
        // In little-endian order the first two value bytes still read as 6, so a reader that
        // skipped the type check would return 6 instead of nothing.
        QTest::newRow("orientation as LONG") << blockWithEntry(0x0112, 4, 1, 6) << O();
        QTest::newRow("orientation with count 2") << blockWithEntry(0x0112, 3, 2, 6) << O();
        // The counterpart to the rows above: the same helper with nothing malformed yields 6, so
        // those rows come out empty because of their one changed field.
        QTest::newRow("well-formed raw entry") << blockWithEntry(0x0112, 3, 1, 6) << O(6);
        Bytes cut = exifBlock(6, false);
        cut.resize(6 + 8 + 2 + 2 * 12 + 4); // the Make text is gone, orientation still inside
        QTest::newRow("trailing data cut off") << cut << O(6);
        Bytes cutEntry = exifBlock(6, false);
        // 34 bytes keep the first entry whole and six bytes of the second: tag and type are
        // readable, while the value is gone.
        cutEntry.resize(6 + 8 + 2 + 12 + 6); // the orientation entry (second) is cut in half
        QTest::newRow("orientation entry cut") << cutEntry << O();
    }
    void orientation() {
        QFETCH(Bytes, block);
        QFETCH(std::optional<std::uint16_t>, expected);
        QCOMPARE(readExifOrientation(block), expected);
    }

    void collectKeepsEveryExifBlockInOrder() {
        const Bytes first = exifBlock(1, false, "first");
        const Bytes xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's'};
        const Bytes second = exifBlock(6, true, "second");
        // The spans own nothing, so the three blocks are named locals that outlive the collectExif
        // call.
        const std::vector<std::span<const std::uint8_t>> payloads{first, xmp, second};
        const ExifData exif = collectExif(payloads);
        // QCOMPARE leaves the test on failure, so the size check also guards the indexing below.
        QCOMPARE(exif.rawBlocks.size(), std::size_t(2));
        QVERIFY(exif.rawBlocks[0] == first);
        QVERIFY(exif.rawBlocks[1] == second);
        QCOMPARE(exif.orientation, std::optional<std::uint16_t>(1)); // the first block decides
    }
};

QTEST_GUILESS_MAIN(TestExifReader)
#include "tst_exif_reader.moc"
