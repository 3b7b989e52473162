// The camera's EXIF preview as a placeholder: found from the JPEG's head alone, upright by the
// photo's own orientation, taken only in the photo's proportions, and nothing (never a read
// outside the bytes) for a missing, cut or lying preview.
#include "imaging_fixtures.h"

#include "app/imaging/exif_thumbnail.h"

#include <QtTest>

#include <array>

using namespace snapvane::imaging;
using namespace snapvane::imaging::testing;

using Bytes = std::vector<std::uint8_t>;
// Lets Qt Test keep whole files as table cells.
Q_DECLARE_METATYPE(Bytes)

namespace {

using Rgb = std::array<int, 3>;
// Four solid quadrants, so every turn and mirror puts a different colour in each corner.
const Rgb quadrantColours[2][2] = {{Rgb{220, 30, 30}, Rgb{30, 200, 40}},
                                   {Rgb{30, 60, 220}, Rgb{240, 240, 240}}};

// The doubled coordinate divided by the size gives 0 in the first half and 1 in the second: at
// width 150, x = 74 gives 148 / 150 = 0 and x = 75 gives 1.
Pixels quadrants(int width, int height) {
    Pixels pixels{width, height, 3, Bytes(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                pixels.at(x, y)[c] =
                    std::uint8_t(quadrantColours[y * 2 / height][x * 2 / width][c]);
    return pixels;
}

// The photo itself is plain grey: a corner of its colour would mean the photo, not its preview,
// was shown.
Pixels grey(int width, int height) {
    // Each channel of 128 is at least 68 away from the quadrant colours, far outside the tolerance
    // of 24 that upright() allows.
    return Pixels{width, height, 3, Bytes(std::size_t(width) * height * 3, 128)};
}

// An orientation of 0 stands for a block without the tag, not for a stored value of zero.
Bytes photoWithPreview(QSize photo, int orientation, bool bigEndian, const ExifPreview& preview) {
    JpegOptions options;
    options.app1.push_back(
        exifBlockWithPreview(orientation ? std::optional<std::uint16_t>(orientation) : std::nullopt,
                             bigEndian, preview));
    return encodeJpeg(grey(photo.width(), photo.height()), options);
}

// The three empty fields leave the preview honestly described; noPlaceholder_data later overrides
// a single claim at a time on a copy.
ExifPreview previewOf(QSize size) {
    return ExifPreview{encodeJpeg(quadrants(size.width(), size.height())), {}, {}, {}, false};
}

// Where the JPEG's header segments up to and including the one with marker end.
std::size_t endOfSegment(const Bytes& jpeg, std::uint8_t marker) {
    // Counting begins behind the two-byte SOI marker. Each segment then adds its payload plus four
    // bytes, two for the marker and two for the length field.
    std::size_t at = 2;
    for (const JpegSegment& segment : jpegHeaderSegments(jpeg)) {
        at += 4 + segment.payload.size();
        if (segment.marker == marker)
            return at;
    }
    // Zero means the marker does not occur, and a caller cutting at that position would be left
    // with an empty file, so callers ask for markers the encoder has written.
    return 0;
}

} // namespace

class TestExifThumbnail : public QObject {
    Q_OBJECT
  private slots:
    void upright_data();
    void upright();
    void noPlaceholder_data();
    void noPlaceholder();
};

void TestExifThumbnail::upright_data() {
    QTest::addColumn<Bytes>("head");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expected");

    const QSize photo(480, 320);
    const ExifPreview preview = previewOf(QSize(150, 100));
    for (int orientation = 0; orientation <= 8; ++orientation) {
        // Alternating the byte order with the orientation covers both orders without doubling the
        // table.
        const bool bigEndian = orientation % 2 == 1;
        QTest::addRow("orientation %d, %s", orientation, bigEndian ? "big-endian" : "little-endian")
            << photoWithPreview(photo, orientation, bigEndian, preview) << orientation
            << (orientation >= 5 ? QSize(100, 150) : QSize(150, 100));
    }
    // 160 x 106 is how cameras round a 3:2 preview: well within the tolerance.
    QTest::newRow("3:2 photo, 160 x 106 preview")
        << photoWithPreview(QSize(6000, 4000), 1, false, previewOf(QSize(160, 106))) << 1
        << QSize(160, 106);
    // Turned upright the preview is 213 x 320. The limit of 200 applies to its width, and the
    // height follows: 320 * 200 / 213 = 300.2 or so, cut to 300. The 150 x 100 rows show that
    // smaller previews are not enlarged.
    QTest::newRow("preview wider than a tile is averaged down")
        << photoWithPreview(QSize(960, 640), 6, true, previewOf(QSize(320, 213))) << 6
        << QSize(200, 300);
    // TIFF allows the length as a 16-bit value too, and that is wide enough here because a JPEG
    // segment, with the preview inside it, stays below 64 KB.
    ExifPreview shortLength = preview;
    shortLength.lengthAsShort = true;
    QTest::newRow("length stored as SHORT")
        << photoWithPreview(photo, 3, false, shortLength) << 3 << QSize(150, 100);
    // Only the head is read: the photo's own data need not be there at all.
    Bytes head = photoWithPreview(photo, 8, false, preview);
    // 0xDA starts the scan, so the cut keeps the frame header with the photo's size and drops the
    // compressed data behind it.
    head.resize(endOfSegment(head, 0xDA));
    QTest::newRow("head up to the first scan only") << head << 8 << QSize(100, 150);
}

void TestExifThumbnail::upright() {
    QFETCH(Bytes, head);
    QFETCH(int, orientation);
    QFETCH(QSize, expected);
    const auto pixels = decodeExifThumbnail(head, 200);
    QVERIFY(pixels);
    QCOMPARE(QSize(pixels->width, pixels->height), expected);
    // The sampling below computes raw offsets into rgb, so the buffer must first be proven to
    // match the stated size.
    QCOMPARE(pixels->rgb.size(), std::size_t(pixels->width) * pixels->height * 3);
    // Quarter points are the centres of the quadrants, as far as possible from the edges where
    // averaging and JPEG loss mix colours.
    for (const double v : {0.25, 0.75})
        for (const double u : {0.25, 0.75}) {
            // The picture is sampled at the upright point, while the expected colour is looked up
            // where that point lay in the stored preview. A wrong turn or mirror therefore meets
            // another quadrant's colour.
            const auto [x, y] = storedPoint(orientation, u, v);
            const Rgb& want = quadrantColours[y < 0.5 ? 0 : 1][x < 0.5 ? 0 : 1];
            // Row times width plus column, times three channels: for 150 x 100 at u = 0.75 and v =
            // 0.25 this is (25 * 150 + 112) * 3 = 11586.
            const std::uint8_t* got =
                pixels->rgb.data() +
                (std::size_t(v * pixels->height) * pixels->width + std::size_t(u * pixels->width)) *
                    3;
            for (int c = 0; c < 3; ++c)
                QVERIFY2(std::abs(got[c] - want[c]) <= 24,
                         qPrintable(QStringLiteral("at %1,%2 channel %3: %4, expected %5")
                                        .arg(u)
                                        .arg(v)
                                        .arg(c)
                                        .arg(got[c])
                                        .arg(want[c])));
        }
}

void TestExifThumbnail::noPlaceholder_data() {
    QTest::addColumn<Bytes>("head");

    const QSize photo(480, 320);
    const ExifPreview preview = previewOf(QSize(150, 100));
    // Each lie starts from a fresh copy of a good preview. The same photo without a change is the
    // little-endian orientation 6 row of upright_data and succeeds, so a refusal here comes from
    // the changed field.
    const auto lying = [&](auto change) {
        ExifPreview lie = preview;
        change(lie);
        return photoWithPreview(photo, 6, false, lie);
    };

    // Bars: a 4:3 preview of a 3:2 photo, as cameras letterbox them.
    QTest::newRow("letterboxed 160 x 120 preview of a 3:2 photo")
        << photoWithPreview(QSize(6000, 4000), 1, true, previewOf(QSize(160, 120)));
    // 150 / 103 is about 1.456 against the photo's 1.5, some 3 % off and refused, whereas 160 x
    // 106 in upright_data is about 0.6 % off and accepted. The tolerance lies between the two.
    QTest::newRow("preview 3 % narrower than the photo")
        << photoWithPreview(photo, 1, true, previewOf(QSize(150, 103)));
    // Both pictures are stored under the same orientation, so their proportions must agree as
    // stored: 0.67 against 1.5 does not.
    QTest::newRow("preview turned against the photo")
        << photoWithPreview(photo, 1, false, previewOf(QSize(100, 150)));
    QTest::newRow("no EXIF") << encodeJpeg(grey(480, 320));
    {
        JpegOptions options;
        options.app1.push_back(exifBlock(6, false));
        QTest::newRow("EXIF without IFD1") << encodeJpeg(grey(480, 320), options);
    }
    QTest::newRow("IFD1 beyond the block")
        << lying([](ExifPreview& p) { p.claimedIfd1 = 0xFFFFFFF0u; });
    // Offset 8 is inside the block and leads to a readable directory, so a range check alone does
    // not catch it; that directory simply describes no preview.
    QTest::newRow("IFD1 is IFD0 again") << lying([](ExifPreview& p) { p.claimedIfd1 = 8; });
    // The value is still positive as a signed 32-bit number, so it has to be compared with the
    // block's size.
    QTest::newRow("offset beyond the block")
        << lying([](ExifPreview& p) { p.claimedOffset = 0x7FFFFFF0u; });
    QTest::newRow("length beyond the block")
        << lying([&](ExifPreview& p) { p.claimedLength = std::uint32_t(p.jpeg.size() + 1000); });
    // In 32 bits, adding 0xFFFFFFFF equals subtracting one: offset 100 would give an end of 99,
    // which looks well inside the block.
    QTest::newRow("offset plus length wraps around")
        << lying([](ExifPreview& p) { p.claimedLength = 0xFFFFFFFFu; });
    QTest::newRow("offset not at a JPEG") << lying([](ExifPreview& p) { p.claimedOffset = 8; });
    // This preview starts as a proper JPEG and runs out of data midway. It must yield nothing, not
    // a half-filled picture.
    QTest::newRow("preview cut in half")
        << lying([](ExifPreview& p) { p.claimedLength = std::uint32_t(p.jpeg.size() / 2); });
    ExifPreview notJpeg = preview;
    // The first two bytes, the SOI marker, stay in place, so a check of the start passes and the
    // decoder itself has to refuse the rest.
    std::fill(notJpeg.jpeg.begin() + 2, notJpeg.jpeg.end(), std::uint8_t(0x5A));
    QTest::newRow("preview bytes no JPEG beyond its start")
        << photoWithPreview(photo, 6, false, notJpeg);

    const Bytes whole = photoWithPreview(photo, 6, false, preview);
    // 0xE1 is APP1, the segment holding the EXIF block.
    const std::size_t afterExif = endOfSegment(whole, 0xE1);
    // The segment's length field now promises 100 bytes more than the data has.
    QTest::newRow("bytes end inside the EXIF segment")
        << Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(afterExif - 100));
    // The EXIF block and its preview are complete here, but without the frame header the photo's
    // size is unknown and the proportions cannot be compared.
    QTest::newRow("bytes end before the frame header")
        << Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(afterExif));
    QTest::newRow("text") << Bytes{'n', 'o', 't', 'e', 's'};
    QTest::newRow("empty") << Bytes{};
    QTest::newRow("PNG") << encodePng(quadrants(48, 32));
}

void TestExifThumbnail::noPlaceholder() {
    QFETCH(Bytes, head);
    // An exact-size copy on the heap, so a read past the end would not go unnoticed under ASan.
    const Bytes exact(head.begin(), head.end());
    QVERIFY(!decodeExifThumbnail(exact, 200));
}

QTEST_GUILESS_MAIN(TestExifThumbnail)
#include "tst_exif_thumbnail.moc"
