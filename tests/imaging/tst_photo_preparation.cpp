// Photo preparation: upload sizes, turning and area averaging against the plain reference,
// the produced JPEG stream segment by segment, EXIF handling, decoder coverage, bad input and
// the output file.
#include "imaging_fixtures.h"
#include "reference_preparation.h"

#include "app/imaging/area_resampler.h"
#include "app/imaging/photo_decoder.h"
#include "app/imaging/photo_preparation.h"

#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <map>
#include <set>

#include <unistd.h>
#include <zlib.h>

using namespace snapvane::imaging;
using namespace snapvane::imaging::testing;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using Tag = std::optional<std::uint16_t>;
// These types appear as columns in the tables below, and Qt Test needs them declared as meta-types
// to store them.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Tag)
Q_DECLARE_METATYPE(Pixels)
Q_DECLARE_METATYPE(std::vector<Bytes>)

namespace {

// An empty result means the bytes are no acceptable image. An upload size that JPEG cannot hold is
// reported by an exception instead, as oversizedUploadSizeThrows shows.
std::optional<DecodedPhoto> decodeBytes(const Bytes& bytes, const DecodeLimits& limits = {}) {
    auto reader = ByteReader::fromMemory(bytes);
    return decodePhoto(reader, limits);
}

// Without an orientation the file gets no APP1 segment at all, which differs from a block that
// lacks the tag. The untagged rows of preparedFileSize count on that and expect zero segments.
Bytes jpegWithOrientation(const Pixels& pixels, Tag orientation, int quality = 95) {
    JpegOptions options;
    options.quality = quality;
    if (orientation)
        options.app1.push_back(exifBlock(orientation, false));
    return encodeJpeg(pixels, options);
}

// Largest per-channel difference between an RGB upload image and an RGBA reference.
int maxDifference(const UploadImage& image, const Pixels& reference) {
    int worst = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The upload image is packed at three bytes per pixel while the reference has four, so
            // each side computes its own address. The loops run over the image's size, which means
            // both sizes must have been compared beforehand.
            const std::uint8_t* a = image.rgb.data() + (std::size_t(y) * image.width + x) * 3;
            const std::uint8_t* b = reference.at(x, y);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
        }
    }
    return worst;
}

bool samePixels(const UploadImage& image, const Pixels& reference) {
    // The sizes are compared first, and && keeps maxDifference from running over a reference of
    // another size.
    return image.width == reference.width && image.height == reference.height &&
           maxDifference(image, reference) == 0;
}

// Gives the reference the type that encodeUploadJpeg takes, so both results can go through the
// same encoder and be compared as files.
UploadImage toUploadImage(const ReferenceResult& reference) {
    UploadImage image;
    image.width = reference.rgba.width;
    image.height = reference.rgba.height;
    // Copies three of every four bytes and leaves out the alpha value.
    for (std::size_t i = 0; i < reference.rgba.data.size(); i += 4)
        image.rgb.insert(image.rgb.end(), reference.rgba.data.begin() + std::ptrdiff_t(i),
                         reference.rgba.data.begin() + std::ptrdiff_t(i + 3));
    image.exifBlocks = reference.exifBlocks;
    return image;
}

// Decodes a JPEG stream completely into RGB rows.
Pixels decodeToPixels(const Bytes& bytes) {
    auto reader = ByteReader::fromMemory(bytes);
    auto decoder = PhotoDecoder::open(reader, DecodeLimits{});
    if (!decoder)
        return {};
    // The buffer is allocated from the size in the header, before a single row has been read.
    Pixels p{decoder->width(), decoder->height(), 3, {}};
    p.data.resize(std::size_t(p.width) * p.height * 3);
    // The decoder may deliver fewer rows than asked for, so each call continues behind the rows
    // already present and asks for the remainder. A return of 0 ends the loop, be it because the
    // picture is full or because the data gave out.
    int row = 0;
    while (const int n =
               decoder->readRows(p.data.data() + std::size_t(row) * p.width * 3, p.height - row))
        row += n;
    decoder->finish();
    return p;
}

// Position in the JPEG stream to index in a row-by-row 8 x 8 block: the third coefficient, k = 2,
// is index 8, the start of the second row.
const std::array<int, 64> zigzag{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// The example quantisation tables of JPEG Annex K.1, row by row.
const std::array<int, 64> lumaK1{16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                 58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                 22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                 77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                 103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
const std::array<int, 64> chromaK1{17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                   24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                   99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                   99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Builds a table as it stands in the DQT segment: the id byte, whose zero upper half means 8-bit
// entries, then 64 values in zigzag order.
Bytes expectedDqtTable(int id, const std::array<int, 64>& k1) {
    Bytes out{std::uint8_t(id)};
    // Quality 90 scales the base tables to 200 - 2 * 90 = 20 percent, rounded: 16 becomes (320 +
    // 50) / 100 = 3 and 99 becomes 20. The clamp keeps entries within 1 to 255, as a divisor of
    // zero is not allowed.
    for (int k = 0; k < 64; ++k)
        out.push_back(std::uint8_t(std::clamp((k1[zigzag[k]] * 20 + 50) / 100, 1, 255)));
    return out;
}

} // namespace

// Methods ending in _data fill the table for the test of the same name, which Qt Test then runs
// once per row. Files go into dir_, which vanishes with the object.
class TestPhotoPreparation : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    fs::path path(const QString& name) const { return fs::path(dir_.filePath(name).toStdString()); }

  private slots:
    // The stored size decides which upright side becomes 2000: the width if the stored width is at
    // least the height, otherwise the height. The other side follows the upright proportions and
    // is cut to a whole number, as in 2000 * 4000 / 6000 = 1333.
    void uploadSize_data() {
        QTest::addColumn<int>("storedWidth");
        QTest::addColumn<int>("storedHeight");
        QTest::addColumn<Tag>("orientation");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("resamples");
        QTest::newRow("6000x4000") << 6000 << 4000 << Tag() << 2000 << 1333 << true;
        QTest::newRow("4000x6000") << 4000 << 6000 << Tag() << 1333 << 2000 << true;
        QTest::newRow("3000x3000 square") << 3000 << 3000 << Tag() << 2000 << 2000 << true;
        // Stored wide, so the upright width becomes 2000. Upright the photo is 4000 x 6000, which
        // makes the height 2000 * 6000 / 4000 = 3000, longer than the 2000 an untagged tall photo
        // gets.
        QTest::newRow("6000x4000 turned by 6") << 6000 << 4000 << Tag(6) << 2000 << 3000 << true;
        QTest::newRow("6000x4000 turned by 5") << 6000 << 4000 << Tag(5) << 2000 << 3000 << true;
        // The mirror case: stored tall, so the upright height becomes 2000 and the width 3000.
        QTest::newRow("4000x6000 turned by 8") << 4000 << 6000 << Tag(8) << 3000 << 2000 << true;
        QTest::newRow("6000x4000 mirrored") << 6000 << 4000 << Tag(2) << 2000 << 1333 << true;
        QTest::newRow("orientation 1") << 6000 << 4000 << Tag(1) << 2000 << 1333 << true;
        // A tag outside 1 to 8 causes no turn, and the result equals that of the untagged
        // 4000x6000 photo.
        QTest::newRow("unknown value 9") << 4000 << 6000 << Tag(9) << 1333 << 2000 << true;
        QTest::newRow("2000x1333 kept") << 2000 << 1333 << Tag() << 2000 << 1333 << false;
        QTest::newRow("1000x800 enlarged") << 1000 << 800 << Tag() << 2000 << 1600 << true;
        // Exact arithmetic would keep 1001. The expected 1000 pins down a computed height that
        // falls just below 1001 and is cut off, not rounded, so rearranging the formula can change
        // this row.
        QTest::newRow("2000x1001 just below") << 2000 << 1001 << Tag() << 2000 << 1000 << true;
        QTest::newRow("1x1") << 1 << 1 << Tag() << 2000 << 2000 << true;
        // Orientation 3 still turns the picture by half. resamples() speaks of the size alone, so
        // false does not mean that the pixels stay where they are.
        QTest::newRow("2000x2000 kept") << 2000 << 2000 << Tag(3) << 2000 << 2000 << false;
        // 2000 * 2 / 4001 is just under 1 and becomes 0. The geometry reports that height as it
        // is; thinStripCannotBeEncoded shows where it is refused.
        QTest::newRow("thin strip") << 4001 << 2 << Tag() << 2000 << 0 << true;
    }
    void uploadSize() {
        QFETCH(int, storedWidth);
        QFETCH(int, storedHeight);
        QFETCH(Tag, orientation);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, resamples);
        const auto g = UploadGeometry::compute(storedWidth, storedHeight, orientation);
        QCOMPARE(g.width, width);
        QCOMPARE(g.height, height);
        QCOMPARE(g.resamples(), resamples);
        // The value follows from the stored sides alone, whatever the tag says. A stored width
        // below the height goes with landscape here, and a square falls on the portrait side.
        QCOMPARE(g.orientation, storedWidth < storedHeight ? ImageOrientation::landscape
                                                           : ImageOrientation::portrait);
    }

    // The streaming resampler against the plain rule, from known pixels: every orientation
    // over sizes that shrink, enlarge, keep the size, or mix on the two axes.
    void resamplerMatchesReference_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Tag>("orientation");
        // The strips and tiny sizes stress the weights at the borders: 1x1 spreads one pixel over
        // the whole upload, while 4000x37 untagged halves both sides, with 18.5 rows cut to 18.
        const std::pair<int, int> sizes[] = {{2000, 1001}, {1001, 2000}, {1, 1},      {1, 3},
                                             {3, 1},       {7, 5},       {640, 480},  {2000, 1333},
                                             {1333, 2000}, {2503, 1601}, {999, 1000}, {4000, 37},
                                             {37, 4000}};
        for (const auto& [w, h] : sizes) {
            QTest::addRow("%dx%d untagged", w, h) << w << h << Tag();
            for (std::uint16_t o = 1; o <= 8; ++o) {
                // Quarter turns of thin strips give sides no JPEG can hold; decodePhoto refuses
                // those before allocating (see oversizedUploadSizeThrows).
                const auto g = UploadGeometry::compute(w, h, o);
                // 4000x37 with orientation 6 would become 2000 x 216216 and is left out, whereas
                // with orientation 1 it gives 2000 x 18 and stays. 65500 is the largest side
                // libjpeg accepts.
                if (g.width <= 65500 && g.height <= 65500)
                    QTest::addRow("%dx%d orientation %d", w, h, o) << w << h << Tag(o);
            }
        }
    }
    void resamplerMatchesReference() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Tag, orientation);
        // The seed depends on the size, so a row sees the same noise on each run and a failure can
        // be repeated.
        const Pixels source = noisePixels(width, height, 3, std::uint32_t(width * 7 + height));
        const auto geometry = UploadGeometry::compute(width, height, orientation);
        // Rows go in as batches of 1, 2, 3, 4, 5 and then 1 again, the last one shortened to what
        // is left: a height of 7 arrives as 1 + 2 + 3 + 1. The result must not depend on where the
        // batches end.
        AreaResampler resampler(geometry);
        // Uneven batches, as a decoder delivers them.
        for (int y = 0, batch = 1; y < height; y += batch, batch = batch % 5 + 1)
            resampler.addRows(source.at(0, y), std::min(batch, height - y));
        // The image is taken after the last row has gone in, since the bottom output rows depend
        // on it.
        const UploadImage image = resampler.take();
        const auto reference = referenceResize(referenceFromPixels(source, orientation));
        // Both sizes must agree before maxDifference indexes the reference with the image's
        // coordinates.
        QCOMPARE(image.width, reference.rgba.width);
        QCOMPARE(image.height, reference.rgba.height);
        // No rounding tolerance is granted: the streaming result must equal the reference in every
        // channel.
        QCOMPARE(maxDifference(image, reference.rgba), 0);
    }

    // The same through the real decoder, the orientation coming from the file's EXIF block.
    void decodePhotoMatchesReference_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Tag>("orientation");
        // A smaller set of sizes than in the resampler test, since here each row also encodes and
        // decodes a JPEG.
        const std::pair<int, int> sizes[] = {{2000, 1001}, {1, 1}, {1203, 917}, {2401, 1603}};
        for (const auto& [w, h] : sizes)
            for (std::uint16_t o = 1; o <= 8; ++o)
                QTest::addRow("%dx%d orientation %d", w, h, o) << w << h << Tag(o);
    }
    void decodePhotoMatchesReference() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Tag, orientation);
        const Bytes file = jpegWithOrientation(photoPixels(width, height), orientation);
        const auto decoded = decodeBytes(file);
        QVERIFY(decoded);
        // The reference reads the same file by its own route, so JPEG loss affects both sides
        // equally and the pixels can still be compared exactly.
        const auto referencePhoto = referenceDecode(file);
        QVERIFY(referencePhoto);
        // Makes sure the tag really got into the file; otherwise both sides could agree on an
        // unturned picture and the row would prove nothing.
        QCOMPARE(referencePhoto->orientation, orientation);
        const auto reference = referenceResize(*referencePhoto);
        const UploadImage image = resizeForUpload(*decoded);
        QVERIFY(samePixels(image, reference.rgba));
        QVERIFY(image.exifBlocks == reference.exifBlocks);
        // Encoding both results also compares the complete files byte by byte, EXIF segments
        // included.
        QVERIFY(encodeUploadJpeg(image) == encodeUploadJpeg(toUploadImage(reference)));
    }

    // The stated photo sizes, end to end through files.
    void preparedFileSize_data() {
        QTest::addColumn<int>("storedWidth");
        QTest::addColumn<int>("storedHeight");
        QTest::addColumn<Tag>("orientation");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("app1Segments");
        QTest::newRow("6000x4000") << 6000 << 4000 << Tag() << 2000 << 1333 << 0;
        QTest::newRow("6000x4000 orientation 6") << 6000 << 4000 << Tag(6) << 2000 << 3000 << 0;
        // The one tagged row that keeps its EXIF block: orientation 1 needs no turn, so the block
        // still describes the upload. With orientation 6 the block is dropped, and the untagged
        // files had none to begin with.
        QTest::newRow("4000x6000 orientation 1") << 4000 << 6000 << Tag(1) << 1333 << 2000 << 1;
        QTest::newRow("3000x3000") << 3000 << 3000 << Tag() << 2000 << 2000 << 0;
        QTest::newRow("2000x1333 re-encoded") << 2000 << 1333 << Tag() << 2000 << 1333 << 0;
        QTest::newRow("1000x800 enlarged") << 1000 << 800 << Tag() << 2000 << 1600 << 0;
    }
    void preparedFileSize() {
        QFETCH(int, storedWidth);
        QFETCH(int, storedHeight);
        QFETCH(Tag, orientation);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, app1Segments);
        // The rows reuse one name, and each overwrites the photo of the row before.
        const fs::path photo = path("IMG_size.jpg");
        writeFile(photo,
                  jpegWithOrientation(photoPixels(storedWidth, storedHeight), orientation, 90));
        const auto jpeg = preparePhoto(photo);
        QVERIFY(jpeg);
        const auto segments = jpegHeaderSegments(*jpeg);
        QVERIFY(!segments.empty());
        int app1 = 0;
        for (const auto& s : segments) {
            // The comparison counts as 0 or 1, so this adds up the APP1 segments.
            app1 += s.marker == 0xE1;
            if (s.marker == 0xC0) {
                // In SOF0 the precision byte comes first, then height and width as big-endian
                // pairs: 0x07 and 0xD0 give 7 * 256 + 208 = 2000.
                QCOMPARE(s.payload[1] << 8 | s.payload[2], height);
                QCOMPARE(s.payload[3] << 8 | s.payload[4], width);
            }
        }
        QCOMPARE(app1, app1Segments);
        // Byte 13 follows SOI (2), the APP0 marker (2), its length (2), the JFIF name with its
        // zero (5) and the version (2). The unit 1 means dots per inch, and 1, 44 is 256 + 44 =
        // 300 on each axis.
        QCOMPARE(Bytes(jpeg->begin() + 13, jpeg->begin() + 18), (Bytes{1, 1, 44, 1, 44}));
    }

    void streamLayout() {
        const Bytes exif = exifBlock(1, true, "layout");
        JpegOptions options;
        // The first block says orientation 1 and the second has no tag, so neither leads to a turn
        // and both must come through unchanged. Their differing texts reveal a swap.
        options.app1 = {exif, exifBlock(std::nullopt, false, "second")};
        const auto decoded = decodeBytes(encodeJpeg(photoPixels(300, 200), options));
        QVERIFY(decoded);
        const UploadImage image = resizeForUpload(*decoded);
        const Bytes jpeg = encodeUploadJpeg(image);

        const auto segments = jpegHeaderSegments(jpeg);
        std::vector<int> markers;
        for (const auto& s : segments)
            markers.push_back(s.marker);
        // The order is part of the expected format: APP0 first, the EXIF blocks directly behind
        // it, then one DQT, the baseline frame header, one DHT and a single scan. The payload
        // checks below index the segments by this order.
        QCOMPARE(markers, (std::vector<int>{0xE0, 0xE1, 0xE1, 0xDB, 0xC0, 0xC4, 0xDA}));

        // JFIF version 1.01, 300 dots per inch on both axes (0x012C) and a thumbnail of 0 x 0.
        const Bytes app0{'J', 'F', 'I', 'F', 0, 1, 1, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0};
        QCOMPARE(segments[0].payload, app0);
        // The length field counts its own two bytes as well: 14 bytes of payload give 16.
        QCOMPARE(Bytes(jpeg.begin() + 4, jpeg.begin() + 6), (Bytes{0, 16}));
        QCOMPARE(Bytes(jpeg.begin() + 13, jpeg.begin() + 18), (Bytes{1, 1, 44, 1, 44}));
        QCOMPARE(segments[1].payload, exif);
        QCOMPARE(segments[2].payload, options.app1[1]);

        Bytes dqt = expectedDqtTable(0, lumaK1);
        const Bytes chroma = expectedDqtTable(1, chromaK1);
        dqt.insert(dqt.end(), chroma.begin(), chroma.end());
        // Both tables share one segment, 65 bytes each with the id, so the payload is 130 bytes
        // long.
        QCOMPARE(segments[3].payload, dqt);

        // SOF0: 8 bits, height 1333, width 2000, three components 1x1 with tables 0, 1, 1.
        const Bytes sof{8, 0x05, 0x35, 0x07, 0xD0, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
        // The 300 x 200 photo is enlarged to 2000 x 1333, hence 0x07D0 and 0x0535. The sampling
        // factor 0x11 on all three components means that colour is stored at full resolution.
        QCOMPARE(segments[4].payload, sof);

        // DHT: the four tables of Annex K.3, each once.
        const auto& dht = segments[5].payload;
        // The upper half of the key is the class, 0 for DC and 1 for AC, the lower half the table
        // number. The 16 values say how many codes have length 1, 2 and so on up to 16.
        const std::map<int, Bytes> bits{
            {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
            {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
            {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}},
            {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}}};
        // The symbols that follow the counts. The DC lists are complete with 12 values, while for
        // the AC tables, which have 162 each, the first six are compared.
        const std::map<int, Bytes> firstValues{{0x00, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                                               {0x01, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                                               {0x10, {0x01, 0x02, 0x03, 0x00, 0x04, 0x11}},
                                               {0x11, {0x00, 0x01, 0x02, 0x03, 0x11, 0x04}}};
        std::set<int> seen;
        std::size_t at = 0;
        while (at < dht.size()) {
            const int id = dht[at];
            QVERIFY2(bits.count(id), qPrintable(QString::number(id, 16)));
            // The second member of the insert result is false when the id was already there, so a
            // repeated table fails here.
            QVERIFY(seen.insert(id).second);
            QCOMPARE(
                Bytes(dht.begin() + std::ptrdiff_t(at + 1), dht.begin() + std::ptrdiff_t(at + 17)),
                bits.at(id));
            int count = 0;
            for (auto b : bits.at(id))
                count += b;
            const auto& first = firstValues.at(id);
            QCOMPARE(Bytes(dht.begin() + std::ptrdiff_t(at + 17),
                           dht.begin() + std::ptrdiff_t(at + 17 + first.size())),
                     first);
            // A table takes one id byte, 16 counts and as many symbols as the counts add up to: 17
            // + 12 = 29 for DC and 17 + 162 = 179 for AC.
            at += 17 + std::size_t(count);
        }
        // The walk must land exactly on the end: 2 * 29 + 2 * 179 = 416 bytes, with nothing left
        // over.
        QCOMPARE(at, dht.size());
        QCOMPARE(seen.size(), std::size_t(4));

        // Component 1 uses DC and AC table 0, components 2 and 3 use table 1 for both. The range 0
        // to 63 with no bit approximation puts all coefficients into this one sequential scan.
        const Bytes sos{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
        QCOMPARE(segments[6].payload, sos);
        QCOMPARE(Bytes(jpeg.end() - 2, jpeg.end()), (Bytes{0xFF, 0xD9}));
        // No segment hides in the entropy-coded data: only stuffed 0xFF00 and restart-free.
        std::size_t data = 2;
        // Adds marker and length field, four bytes, to each payload, so data ends up at the first
        // byte behind the SOS header.
        for (const auto& s : segments)
            data += 4 + s.payload.size();
        // The bound stops short of the closing FF D9, which would otherwise count as a forbidden
        // marker. A restart marker, FF D0 to FF D7, would fail the check.
        for (std::size_t i = data; i + 2 < jpeg.size(); ++i)
            QVERIFY(jpeg[i] != 0xFF || jpeg[i + 1] == 0x00);

        // The stream decodes to the image it was made from, within JPEG quality-90 loss.
        const Pixels back = decodeToPixels(jpeg);
        QCOMPARE(back.width, image.width);
        QCOMPARE(back.height, image.height);
        // The sizes agree at this point, so both buffers have the same length and one index serves
        // both. The limit is a mean error of 3 levels per channel.
        long long total = 0;
        for (std::size_t i = 0; i < back.data.size(); ++i)
            total += std::abs(int(back.data[i]) - int(image.rgb[i]));
        QVERIFY(double(total) / double(back.data.size()) < 3.0);
    }

    // The first EXIF block decides for all of them: with orientation 1 or no tag they are kept in
    // order, with another value they are all left out. A block still saying 6 on an already
    // upright picture would make a viewer turn it again.
    void exifBlocks_data() {
        QTest::addColumn<std::vector<Bytes>>("app1");
        QTest::addColumn<std::vector<Bytes>>("kept");
        const Bytes o1 = exifBlock(1, false);
        const Bytes none = exifBlock(std::nullopt, true);
        const Bytes o6 = exifBlock(6, true);
        const Bytes o3 = exifBlock(3, false);
        const Bytes o0 = exifBlock(0, false);
        const Bytes xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd'};
        QTest::newRow("no APP1") << std::vector<Bytes>{} << std::vector<Bytes>{};
        QTest::newRow("orientation 1 kept") << std::vector<Bytes>{o1} << std::vector<Bytes>{o1};
        QTest::newRow("no tag kept") << std::vector<Bytes>{none} << std::vector<Bytes>{none};
        QTest::newRow("orientation 6 dropped") << std::vector<Bytes>{o6} << std::vector<Bytes>{};
        QTest::newRow("orientation 3 dropped") << std::vector<Bytes>{o3} << std::vector<Bytes>{};
        // Zero turns nothing, but it is neither 1 nor a missing tag, so the block is dropped like
        // those of turned photos.
        QTest::newRow("value 0 dropped") << std::vector<Bytes>{o0} << std::vector<Bytes>{};
        QTest::newRow("two blocks kept in order")
            << std::vector<Bytes>{o1, none} << std::vector<Bytes>{o1, none};
        // XMP also travels in APP1 and differs by its opening bytes. It neither reaches the upload
        // nor counts as the first block that decides.
        QTest::newRow("XMP is not EXIF") << std::vector<Bytes>{xmp, o1} << std::vector<Bytes>{o1};
        // The second block says 1 and would be kept on its own; the 6 in front of it removes both.
        QTest::newRow("all dropped with the first turned")
            << std::vector<Bytes>{o6, o1} << std::vector<Bytes>{};
    }
    void exifBlocks() {
        QFETCH(std::vector<Bytes>, app1);
        QFETCH(std::vector<Bytes>, kept);
        JpegOptions options;
        options.app1 = app1;
        const auto decoded = decodeBytes(encodeJpeg(photoPixels(64, 48), options));
        QVERIFY(decoded);
        const Bytes jpeg = encodeUploadJpeg(resizeForUpload(*decoded));
        std::vector<Bytes> written;
        for (const auto& s : jpegHeaderSegments(jpeg))
            if (s.marker == 0xE1)
                written.push_back(s.payload);
        // Compares contents, number and order at once, as the vectors must be equal element by
        // element.
        QCOMPARE(written, kept);
    }

    // Colour models, subsamplings and PNG variants all decode to the expected RGB.
    void decoderVariants_data() {
        QTest::addColumn<Bytes>("file");
        QTest::addColumn<Pixels>("expected");
        QTest::addColumn<double>("meanTolerance");
        QTest::addColumn<int>("worstTolerance");
        // 61 and 47 are no multiples of 8 or 16, so the last blocks in each direction are only
        // partly filled and the cropping is tested as well.
        const Pixels smooth = photoPixels(61, 47, 3);
        // Coarser colour sampling blurs sharp details, so single pixels may differ freely (255
        // switches that limit off) and the mean of 8 is what decides.
        for (auto [h, v] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}, {4, 1}}) {
            JpegOptions options;
            options.lumaH = h;
            options.lumaV = v;
            QTest::addRow("JPEG sampling %dx%d", h, v)
                << encodeJpeg(smooth, options) << smooth << 8.0 << 255;
            options.progressive = true;
            QTest::addRow("progressive JPEG sampling %dx%d", h, v)
                << encodeJpeg(smooth, options) << smooth << 8.0 << 255;
        }
        Pixels grey{61, 47, 1, {}};
        Pixels greyRgb{61, 47, 3, {}};
        for (int i = 0; i < 61 * 47; ++i) {
            // Spreads the greys over 20 to 219, clear of black and white, where clipping could
            // hide an error.
            const std::uint8_t v = std::uint8_t((i * 37) % 200 + 20);
            grey.data.push_back(v);
            greyRgb.data.insert(greyRgb.data.end(), {v, v, v});
        }
        JpegOptions greyOptions;
        // Quality 100 divides by 1 throughout, leaving mainly rounding errors; hence the narrow
        // limits of 1 on average and 3 at worst.
        greyOptions.quality = 100;
        QTest::newRow("greyscale JPEG") << encodeJpeg(grey, greyOptions) << greyRgb << 1.0 << 3;

        // Adobe CMYK stores 255 - ink; cyan 40%, black 20% ink is RGB (255*.6*.8, 255*.8, ..).
        Pixels cmyk{16, 16, 4, {}};
        Pixels cmykRgb{16, 16, 3, {}};
        for (int i = 0; i < 256; ++i) {
            // 153 is 255 * 0.6 and 204 is 255 * 0.8. Red becomes 153 * 204 / 255 = 122.4, stored
            // as 122, while green and blue become 255 * 204 / 255 = 204.
            cmyk.data.insert(cmyk.data.end(), {153, 255, 255, 204});
            cmykRgb.data.insert(cmykRgb.data.end(), {122, 204, 204});
        }
        JpegOptions cmykOptions;
        cmykOptions.quality = 100;
        QTest::newRow("Adobe CMYK JPEG") << encodeJpeg(cmyk, cmykOptions) << cmykRgb << 1.0 << 3;
        // The same inks, stored after a colour transform, must lead to the same RGB values, so a
        // decoder that skips the conversion back is caught.
        cmykOptions.ycck = true;
        QTest::newRow("Adobe YCCK JPEG") << encodeJpeg(cmyk, cmykOptions) << cmykRgb << 1.0 << 3;

        // PNG is lossless, so noise can be used here and both tolerances are 0.
        const Pixels rgb = noisePixels(33, 21, 3, 5);
        const Pixels rgba = noisePixels(33, 21, 4, 6);
        Pixels rgbaColour{33, 21, 3, {}};
        // The expected colours are the plain RGB values: alpha is dropped, not blended against a
        // background.
        for (std::size_t i = 0; i < rgba.data.size(); i += 4)
            rgbaColour.data.insert(rgbaColour.data.end(), rgba.data.begin() + std::ptrdiff_t(i),
                                   rgba.data.begin() + std::ptrdiff_t(i + 3));
        QTest::newRow("PNG RGB") << encodePng(rgb) << rgb << 0.0 << 0;
        // The options are bit depth, PNG colour type, interlacing, palette and transparency.
        // Colour type 2 is RGB, 6 RGBA, 0 grey, 4 grey with alpha and 3 palette.
        QTest::newRow("PNG RGB 16-bit")
            << encodePng(rgb, {16, 2, false, {}, {}}) << rgb << 0.0 << 0;
        QTest::newRow("PNG RGB interlaced")
            << encodePng(rgb, {8, 2, true, {}, {}}) << rgb << 0.0 << 0;
        QTest::newRow("PNG RGBA") << encodePng(rgba, {8, 6, false, {}, {}}) << rgbaColour << 0.0
                                  << 0;
        QTest::newRow("PNG RGBA 16-bit interlaced")
            << encodePng(rgba, {16, 6, true, {}, {}}) << rgbaColour << 0.0 << 0;
        QTest::newRow("PNG grey") << encodePng(grey, {8, 0, false, {}, {}}) << greyRgb << 0.0 << 0;
        QTest::newRow("PNG grey 16-bit")
            << encodePng(grey, {16, 0, false, {}, {}}) << greyRgb << 0.0 << 0;
        Pixels greyAlpha{61, 47, 2, {}};
        // The cast lets alpha run through 0 to 255 again and again, so blending would visibly
        // change the greys.
        for (std::size_t i = 0; i < grey.data.size(); ++i)
            greyAlpha.data.insert(greyAlpha.data.end(), {grey.data[i], std::uint8_t(i)});
        QTest::newRow("PNG grey+alpha")
            << encodePng(greyAlpha, {8, 4, false, {}, {}}) << greyRgb << 0.0 << 0;
        for (int depth : {1, 2, 4}) {
            Pixels low{19, 7, 1, {}};
            Pixels lowRgb{19, 7, 3, {}};
            // The highest value at this depth must become 255: at 2 bits top is 3, and 0, 1, 2, 3
            // turn into 0, 85, 170, 255.
            const int top = (1 << depth) - 1;
            // Because 5 is odd, the remainder passes through all values of each depth. A row of 19
            // pixels does not fill its last byte at these depths, so padding bits must be skipped.
            for (int i = 0; i < 19 * 7; ++i) {
                const int v = (i * 5) % (top + 1);
                low.data.push_back(std::uint8_t(v));
                const auto scaled = std::uint8_t(v * 255 / top);
                lowRgb.data.insert(lowRgb.data.end(), {scaled, scaled, scaled});
            }
            QTest::addRow("PNG grey %d-bit", depth)
                << encodePng(low, {depth, 0, false, {}, {}}) << lowRgb << 0.0 << 0;
        }
        Pixels indices{19, 7, 1, {}};
        Pixels paletteRgb{19, 7, 3, {}};
        // Four colours of three bytes each; index 2 starts at byte 6 and is 10, 20, 250.
        const Bytes palette{255, 0, 0, 0, 128, 0, 10, 20, 250, 77, 77, 77};
        for (int i = 0; i < 19 * 7; ++i) {
            const int index = (i * 3) % 4;
            indices.data.push_back(std::uint8_t(index));
            paletteRgb.data.insert(paletteRgb.data.end(), palette.begin() + 3 * index,
                                   palette.begin() + 3 * index + 3);
        }
        QTest::newRow("PNG palette")
            << encodePng(indices, {8, 3, false, palette, {}}) << paletteRgb << 0.0 << 0;
        // The first colour is fully transparent and the second half so, the others have no entry.
        // The expected RGB stays as in the row above, and the indices are packed four to a byte.
        QTest::newRow("PNG palette with tRNS")
            << encodePng(indices, {2, 3, false, palette, {0, 128}}) << paletteRgb << 0.0 << 0;
    }
    void decoderVariants() {
        QFETCH(Bytes, file);
        QFETCH(Pixels, expected);
        QFETCH(double, meanTolerance);
        QFETCH(int, worstTolerance);
        // A file that cannot be opened comes back with width 0 and fails the size comparison,
        // before the loop below could index anything.
        const Pixels decoded = decodeToPixels(file);
        QCOMPARE(decoded.width, expected.width);
        QCOMPARE(decoded.height, expected.height);
        int worst = 0;
        long long total = 0;
        for (std::size_t i = 0; i < decoded.data.size(); ++i) {
            const int d = std::abs(int(decoded.data[i]) - int(expected.data[i]));
            worst = std::max(worst, d);
            total += d;
        }
        // Lossy JPEG stays close on average; a wrong colour model or a shifted plane does not.
        QVERIFY2(double(total) / double(decoded.data.size()) <= meanTolerance,
                 qPrintable(QStringLiteral("mean %1").arg(double(total) / decoded.data.size())));
        QVERIFY2(worst <= worstTolerance, qPrintable(QStringLiteral("worst %1").arg(worst)));
        QVERIFY(decodeBytes(file)); // and the whole pipeline takes it
    }

    // Damaged files count as no image at all: no row accepts a partly decoded photo.
    void noImage_data() {
        QTest::addColumn<Bytes>("file");
        const Bytes jpeg = encodeJpeg(photoPixels(320, 240));
        // The lambda keeps the options local and allows the result to be const.
        const Bytes progressive = [] {
            JpegOptions options;
            options.progressive = true;
            return encodeJpeg(photoPixels(320, 240), options);
        }();
        const Bytes png = encodePng(noisePixels(40, 30));
        QTest::newRow("zero bytes") << Bytes{};
        QTest::newRow("one byte") << Bytes{0xFF};
        QTest::newRow("text") << Bytes{'h', 'e', 'l', 'l', 'o', '\n'};
        QTest::newRow("SOI only") << Bytes{0xFF, 0xD8};
        QTest::newRow("PNG signature only") << Bytes(png.begin(), png.begin() + 8);
        // The cuts fall anywhere from the headers to almost the end. At 98 % most of the picture
        // is there, and it still has to be refused.
        for (double cut : {0.02, 0.3, 0.7, 0.98}) {
            const auto keep = std::ptrdiff_t(double(jpeg.size()) * cut);
            QTest::addRow("JPEG cut at %d%%", int(cut * 100))
                << Bytes(jpeg.begin(), jpeg.begin() + keep);
            const auto keepP = std::ptrdiff_t(double(progressive.size()) * cut);
            QTest::addRow("progressive JPEG cut at %d%%", int(cut * 100))
                << Bytes(progressive.begin(), progressive.begin() + keepP);
            const auto keepPng = std::ptrdiff_t(double(png.size()) * cut);
            QTest::addRow("PNG cut at %d%%", int(cut * 100))
                << Bytes(png.begin(), png.begin() + keepPng);
        }
        // Only the closing FF D9 is missing, so even a stream whose picture data is complete must
        // be refused without its end marker.
        QTest::newRow("JPEG without EOI") << Bytes(jpeg.begin(), jpeg.end() - 2);
        Bytes garbled = jpeg;
        // The run starts in the middle of the file, which is compressed data. There FF may be
        // followed only by a stuffed zero or a marker.
        for (std::size_t i = garbled.size() / 2; i < garbled.size() / 2 + 64; ++i)
            garbled[i] = 0xFF;
        QTest::newRow("JPEG with a run of FF in its data") << garbled;

        // SOF declaring 65535 x 65535: over the pixel limit before anything is allocated.
        Bytes huge = jpeg;
        // Searches for the frame header FF C0. Behind it come two length bytes and the precision,
        // so height and width occupy offsets 5 to 8.
        for (std::size_t i = 2; i + 9 < huge.size(); ++i) {
            if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
                huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
                break;
            }
        }
        QTest::newRow("JPEG declaring 4.3 gigapixels") << huge;
        // IHDR declaring 20000 x 20000 with a valid CRC.
        Bytes hugePng = png;
        // 0x4E20 is 20000 in big-endian order. In a PNG the width starts at byte 16, after the
        // signature (8), the chunk length (4) and the type IHDR (4), and the height at byte 20.
        const std::uint8_t side[4] = {0, 0, 0x4E, 0x20};
        std::copy(side, side + 4, hugePng.begin() + 16);
        std::copy(side, side + 4, hugePng.begin() + 20);
        // The checksum covers 4 type bytes and 13 data bytes from byte 12 on, and is stored behind
        // them at 29. With a matching CRC, only the declared size remains as a reason to refuse
        // the file.
        const auto crc = std::uint32_t(crc32(0, hugePng.data() + 12, 17)); // chunk type and data
        for (int i = 0; i < 4; ++i)
            hugePng[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
        QTest::newRow("PNG declaring 400 megapixels") << hugePng;
        Bytes badCrc = png;
        // Changes a byte covered by the checksum and leaves the stored CRC alone, so the two no
        // longer match.
        badCrc[20] ^= 0x01;
        QTest::newRow("PNG with a broken IHDR CRC") << badCrc;
    }
    void noImage() {
        QFETCH(Bytes, file);
        // The same bytes are tried from memory, from a file and through the whole preparation.
        // Each must return an empty result, and an exception would fail the test too.
        QVERIFY(!decodeBytes(file));
        const fs::path photo = path("broken.jpg");
        writeFile(photo, file);
        QVERIFY(!decodePhoto(photo));
        QVERIFY(!preparePhoto(photo));
    }

    void oversizedDecoderMemoryIsNoImage() {
        JpegOptions options;
        options.progressive = true;
        const Bytes file = encodeJpeg(photoPixels(800, 600), options);
        DecodeLimits tight;
        // A progressive JPEG has to keep its coefficients until the last scan. At two bytes each,
        // the brightness plane alone needs 800 * 600 * 2 = 960,000 bytes.
        tight.maxDecoderMemory = 200'000; // far below the coefficient buffer's needs
        QVERIFY(!decodeBytes(file, tight));
        // The same file passes with the default limits, which shows that the tight limit was the
        // reason above.
        QVERIFY(decodeBytes(file));
        DecodeLimits fewPixels;
        // One pixel less than the photo has, so the limit is tested right at its edge.
        fewPixels.maxPixels = 800 * 600 - 1;
        QVERIFY(!decodeBytes(file, fewPixels));
    }

    void pngNamedJpgDecodesAsPng() {
        const Pixels pixels = noisePixels(50, 40, 3, 9);
        const fs::path photo = path("really_a_png.jpg");
        writeFile(photo, encodePng(pixels));
        const auto decoded = decodePhoto(photo);
        QVERIFY(decoded);
        // PNG loses nothing, so the reference can start from the original pixels and the
        // comparison can be exact.
        const auto reference = referenceResize(referenceFromPixels(pixels, std::nullopt));
        QVERIFY(samePixels(resizeForUpload(*decoded), reference.rgba));
    }

    void unreadablePhotoThrows() {
        // A photo that cannot be read raises an error, whereas a readable file that is no image
        // returns an empty result. Callers depend on this difference; the command line turns it
        // into exit codes 1 and 3.
        QVERIFY_THROWS_EXCEPTION(std::system_error, decodePhoto(path("missing.jpg")));
        // A folder opens but cannot be read.
        QVERIFY_THROWS_EXCEPTION(std::system_error, decodePhoto(path(".")));
    }

    void thinStripCannotBeEncoded() {
        // Decoding and resizing accept the strip although its height comes out as 0. The encoder
        // is the step that throws, as a JPEG cannot have zero rows.
        const auto decoded = decodeBytes(encodePng(noisePixels(4001, 2)));
        QVERIFY(decoded);
        const UploadImage image = resizeForUpload(*decoded);
        QCOMPARE(image.width, 2000);
        QCOMPARE(image.height, 0);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, encodeUploadJpeg(image));
    }

    void oversizedUploadSizeThrows() {
        // A 37 x 4000 strip turned by a quarter is classified by its stored size, so its long
        // upright side would get 2000 * 4000 / 37 pixels: beyond JPEG, refused before allocating.
        const Bytes file = jpegWithOrientation(photoPixels(37, 4000), Tag(6));
        // 2000 * 4000 / 37 is 216216, far above 65500. The outcome is an exception and not an
        // empty result, since the file itself is a valid image.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, decodeBytes(file));
    }

    void writeOutputFileCreatesAndOverwrites() {
        const fs::path folder = path("event");
        // Only the event folder is created here; the out folder inside it has to come from
        // writeOutputFile.
        fs::create_directory(folder);
        const fs::path photo = folder / "IMG_0412.jpg";
        const Bytes first(5000, 0xAB);
        const fs::path written = writeOutputFile(folder, photo, first);
        QCOMPARE(written, folder / "out" / "IMG_0412.jpg");
        QCOMPARE(readFile(written), first);
        // A longer leftover from a failed run is replaced, not partly overwritten.
        const Bytes second{1, 2, 3};
        // Three bytes replace 5000 under the same name. Without truncation the comparison below
        // would still find the old tail.
        QCOMPARE(writeOutputFile(folder, photo, second), written);
        QCOMPARE(readFile(written), second);
        // The photo's own folder plays no part, only its name.
        QCOMPARE(writeOutputFile(folder, fs::path("/elsewhere/IMG_0412.jpg"), first), written);
    }

    void writeOutputFileFailuresThrow() {
        const fs::path file = path("plain-file");
        writeFile(file, Bytes{1});
        // The folder argument is a plain file, so no out folder can be created beneath it.
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                                 writeOutputFile(file, "a.jpg", Bytes{1}));
        const fs::path locked = path("locked");
        fs::create_directories(locked / "out");
        // Reading and entering the folder stay allowed while writing does not, so the out folder
        // is found and only creating the file in it fails.
        fs::permissions(locked / "out", fs::perms::owner_read | fs::perms::owner_exec);
        if (::geteuid() != 0) // root writes anyway
            QVERIFY_THROWS_EXCEPTION(std::system_error, writeOutputFile(locked, "a.jpg", Bytes{1}));
        // Gives the write permission back so that the temporary folder can be cleaned up at the
        // end.
        fs::permissions(locked / "out", fs::perms::owner_all);
    }
};

QTEST_GUILESS_MAIN(TestPhotoPreparation)
#include "tst_photo_preparation.moc"
