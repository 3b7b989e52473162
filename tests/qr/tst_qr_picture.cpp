// The event QR picture: version choice, module size and placement, exact edge coverage, the
// module matrix, and that real scanners read it at every version.
#include "app/qr/qr_geometry.h"
#include "app/qr/qr_picture.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace snapvane::qr;

namespace {

// A text whose UTF-8 length is exactly n bytes, varied so masks differ between versions.
std::string textOfLength(std::size_t n, std::uint32_t seed = 7) {
    // The literal carries a terminating NUL, which the "- 1" in the index below keeps out of the
    // text; 82 characters remain to choose from.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                   "-._~:/?#@!$&'()*+,;=";
    std::string text = "https://snapvane.test/e/";
    std::uint32_t state = seed;
    while (text.size() < n) {
        // Unsigned arithmetic wraps at 32 bits, so one seed gives the same text on every run and
        // platform. The index comes from the top byte of the state.
        state = state * 1664525u + 1013904223u;
        text.push_back(alphabet[(state >> 24) % (sizeof(alphabet) - 1)]);
    }
    text.resize(n);
    return text;
}

// The shortest text length that needs the given version (byte mode, level L).
std::size_t lengthForVersion(int version) {
    // Binary search that relies on the version never falling as the text grows; the answer stays
    // within low..high. As mid is always below high, no text exceeds maxQrTextBytes and the result
    // can be dereferenced. For version 2 the search ends at 18, since 17 bytes still fit version
    // 1.
    std::size_t low = 1, high = maxQrTextBytes;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (encodeQr(textOfLength(mid))->getVersion() >= version)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

QImage loadPng(const std::vector<std::uint8_t>& png) {
    QImage image;
    image.loadFromData(png.data(), int(png.size()), "PNG");
    return image;
}

// Share of pixel (px, py) covered by dark modules, computed with doubles from the geometry.
double coverage(const qrcodegen::QrCode& code, const QrGeometry& g, int px, int py) {
    const double s = g.moduleSize();
    const double start = g.start();
    double area = 0;
    // Rounding down gives -1 for a pixel that begins before the matrix. In version 1, with start
    // 2.5 and size 95, pixel 2 gives (2 - 2.5) / 95, so module -1; the loop's second column is
    // then module 0, which covers the pixel's right half.
    const int mx0 = int(std::floor((px - start) / s)), my0 = int(std::floor((py - start) / s));
    // Two modules per axis are enough because a module is wider than a pixel, 11 at the smallest,
    // so a pixel can cross one module edge at most in each direction.
    for (int my = my0; my <= my0 + 1; ++my) {
        for (int mx = mx0; mx <= mx0 + 1; ++mx) {
            // Neighbours outside the matrix count as light and add nothing, which also keeps the
            // margin transparent.
            if (mx < 0 || my < 0 || mx >= g.modules || my >= g.modules || !code.getModule(mx, my))
                continue;
            const double w =
                std::min(px + 1.0, start + (mx + 1) * s) - std::max(px + 0.0, start + mx * s);
            const double h =
                std::min(py + 1.0, start + (my + 1) * s) - std::max(py + 0.0, start + my * s);
            // Both sides are tested before multiplying: where a module misses the pixel on both
            // axes, two negative lengths would give a positive area.
            if (w > 0 && h > 0)
                area += w * h;
        }
    }
    return area;
}

} // namespace

// The pixel checks take their module size and start from QrGeometry, so on their own they would
// follow a wrong placement without noticing. The two geometry tests pin those numbers
// independently, and the scan test closes the loop with an outside reader.
class TestQrPicture : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

  private slots:
    void geometry_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<double>("moduleSize");
        QTest::addColumn<double>("start");
        // 21 modules: 2000 / 21 is 95.24, nearest half pixel 95.0. They take 1995 pixels, and the
        // 5 left over are split into 2.5 on each side.
        QTest::newRow("v1") << 1 << 95.0 << 2.5;
        QTest::newRow("v2") << 2 << 80.0 << 0.0;
        // 29 modules of 69.0 pixels need 2001, one more than there is, so the start turns negative
        // and half a pixel is lost at each edge.
        QTest::newRow("v3") << 3 << 69.0 << -0.5;
        QTest::newRow("v10") << 10 << 35.0 << 2.5;
        // Nearest half pixel would cut more than half a module off each edge here.
        QTest::newRow("v32") << 32 << 13.5 << 21.25;
        // 169 modules: 2000 / 169 is 11.83, nearest half pixel 12.0. That needs 2028 pixels and
        // would cut 14 off each edge, more than half a module (6), so the size steps down to 11.5
        // and leaves a margin of 28.25.
        QTest::newRow("v38") << 38 << 11.5 << 28.25;
        QTest::newRow("v40") << 40 << 11.0 << 26.5;
    }
    void geometry() {
        QFETCH(int, version);
        QFETCH(double, moduleSize);
        QFETCH(double, start);
        const auto g = QrGeometry::forModules(17 + 4 * version);
        QCOMPARE(g.moduleSize(), moduleSize);
        QCOMPARE(g.start(), start);
    }

    void nearestHalfPixelEverywhereElse() {
        for (int version = 1; version <= 40; ++version) {
            const int n = 17 + 4 * version;
            const auto g = QrGeometry::forModules(n);
            // Doubling before rounding and halving after it rounds to steps of half a pixel.
            const double nearest = std::round(2.0 * 2000 / n) / 2;
            // Pixels lost at each edge if the nearest size were used; negative when the matrix
            // leaves a margin instead.
            const double cut = (n * nearest - 2000) / 2;
            if (cut > nearest / 2) {
                QVERIFY2(version == 32 || version == 38 || version == 40,
                         qPrintable(QString::number(version)));
                // Rounding down on the same half-pixel grid always leaves a matrix that fits, so
                // these versions get a margin rather than a cut.
                QCOMPARE(g.moduleSize(), std::floor(2.0 * 2000 / n) / 2);
            } else {
                QCOMPARE(g.moduleSize(), nearest);
            }
            // Sizes are multiples of a half and starts of a quarter, both exact in a double, so
            // the expected values carry no rounding error of their own.
            QCOMPARE(g.start(), (2000 - n * g.moduleSize()) / 2);
            QVERIFY(-g.start() <= g.moduleSize() / 2); // never more than half a module lost
        }
    }

    void versionAndCapacity_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("version");
        // The rows sit on both sides of a limit: 17 and 18 bytes around the end of version 1, 2953
        // and 2954 around the end of version 40. Version 0 stands for a text that must be refused.
        QTest::newRow("17 bytes") << 17 << 1;
        QTest::newRow("18 bytes") << 18 << 2;
        QTest::newRow("2953 bytes") << 2953 << 40;
        QTest::newRow("2954 bytes") << 2954 << 0;
    }
    void versionAndCapacity() {
        QFETCH(int, bytes);
        QFETCH(int, version);
        const std::string text = textOfLength(std::size_t(bytes));
        const auto code = encodeQr(text);
        const auto png = renderQrPng(text);
        // The encoder and the renderer must refuse the same text. Returning here also keeps the
        // checks below from dereferencing an empty code.
        if (version == 0) {
            QVERIFY(!code);
            QVERIFY(!png);
            return;
        }
        QVERIFY(code && png);
        QCOMPARE(code->getVersion(), version);
        // qrcodegen can raise the error correction level when a version has room to spare. The
        // 18-byte row leaves such room in version 2, so a raised level would show here.
        QCOMPARE(code->getErrorCorrectionLevel(), qrcodegen::QrCode::Ecc::LOW);
    }

    void nonAsciiCountsUtf8Bytes() {
        // 1476 two-byte letters are 2952 bytes: fits; one more byte does not.
        std::string text;
        for (int i = 0; i < 1476; ++i)
            text += "ş";
        QVERIFY(encodeQr(text));
        QCOMPARE(encodeQr(text)->getVersion(), 40);
        // Either letter adds one character, but "ğ" takes two bytes and makes 2954, which is
        // refused, while "g" makes 2953 and still fits.
        QVERIFY(!encodeQr(text + "ğ"));
        QVERIFY(encodeQr(text + "g"));
    }

    // Every pixel of the picture: alpha is the exact dark share of its area, colour black.
    void pictureCoverage_data() {
        QTest::addColumn<int>("version");
        // The versions cover the different placements: a margin (1), an exact fit (2), a cut edge
        // (3), a half-pixel size with a quarter-pixel start (7: 44.5 and -1.25), and the
        // stepped-down sizes (32 and 40).
        for (int v : {1, 2, 3, 7, 32, 40})
            QTest::addRow("v%d", v) << v;
    }
    void pictureCoverage() {
        QFETCH(int, version);
        const std::string text = textOfLength(lengthForVersion(version), std::uint32_t(version));
        const auto code = encodeQr(text);
        // The length was searched with the default seed, while this text uses another one; this
        // confirms that the version is still the intended one.
        QCOMPARE(code->getVersion(), version);
        const auto png = renderQrPng(text);
        QVERIFY(png);
        // A PNG file begins with a non-ASCII byte followed by these three letters.
        QCOMPARE(std::string(png->begin() + 1, png->begin() + 4), std::string("PNG"));
        const QImage picture = loadPng(*png);
        QCOMPARE(picture.size(), QSize(2000, 2000));
        QVERIFY(picture.hasAlphaChannel());
        // This format keeps the bytes in the order red, green, blue, alpha on any machine, so
        // alpha is at 4 * x + 3, and the colours are not multiplied by alpha.
        const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
        const auto g = QrGeometry::forModules(code->getSize());
        int partial = 0;
        for (int y = 0; y < 2000; ++y) {
            const uchar* row = rgba.constScanLine(y);
            for (int x = 0; x < 2000; ++x) {
                const double c = coverage(*code, g, x, y);
                // Rounds halves up: a half covered pixel gives 127.5 and so 128, a quarter covered
                // one 63.75 and so 64.
                const int alpha = int(std::floor(255 * c + 0.5));
                if (row[4 * x + 3] != alpha)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: alpha %3, coverage %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(row[4 * x + 3])
                                         .arg(c)));
                // Colour is checked only where something is visible; a fully transparent pixel may
                // hold any.
                if (alpha != 0 && (row[4 * x] || row[4 * x + 1] || row[4 * x + 2]))
                    QFAIL("dark pixels must be black");
                // Counts the pixels that are neither empty nor full. The check after the loops
                // wants some exactly when start or size has a fraction: none for version 2 (0 and
                // 80), some for version 1 (start 2.5).
                partial += alpha != 0 && alpha != 255;
            }
        }
        // Half-pixel module sizes leave partly covered pixels along module edges.
        QCOMPARE(partial > 0,
                 std::fmod(g.start(), 1.0) != 0 || std::fmod(g.moduleSize(), 1.0) != 0);
    }

    // Sampled at each module's centre, the picture holds qrcodegen's matrix.
    void moduleMatrix() {
        const std::string text = "Karekod: Yaz Şenliği 2022 — https://snapvane.test/e/42";
        const auto code = encodeQr(text);
        const QImage picture = loadPng(*renderQrPng(text)).convertToFormat(QImage::Format_RGBA8888);
        const auto g = QrGeometry::forModules(code->getSize());
        for (int my = 0; my < g.modules; ++my) {
            for (int mx = 0; mx < g.modules; ++mx) {
                // The centre pixel lies wholly inside its module, so its alpha is exactly 0 or
                // 255. It is also inside the picture for modules cut at the edge, since no more
                // than half a module is ever lost.
                const int px = int(std::floor(g.start() + (mx + 0.5) * g.moduleSize()));
                const int py = int(std::floor(g.start() + (my + 0.5) * g.moduleSize()));
                const int alpha = qAlpha(picture.pixel(px, py));
                QCOMPARE(alpha, code->getModule(mx, my) ? 255 : 0);
            }
        }
    }

    // Composited on white, zbarimg reads the text back at every version.
    void scans_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("text");
        for (int v = 1; v <= 40; ++v) {
            const std::string text = textOfLength(lengthForVersion(v), std::uint32_t(v));
            QTest::addRow("v%d", v) << v << QByteArray::fromStdString(text);
        }
        // 32 bytes in UTF-8, the most version 2 holds at this level, though far fewer characters.
        QTest::newRow("non-ASCII") << 2 << QByteArray("Yaz Şenliği – ağaç çiçek");
    }
    void scans() {
        QFETCH(int, version);
        QFETCH(QByteArray, text);
        const auto png = renderQrPng(std::string_view(text.constData(), std::size_t(text.size())));
        QVERIFY(png);
        QCOMPARE(encodeQr(text.toStdString())->getVersion(), version);
        const QImage rgba = loadPng(*png).convertToFormat(QImage::Format_RGBA8888);
        QImage onWhite(2000, 2000, QImage::Format_Grayscale8);
        for (int y = 0; y < 2000; ++y) {
            const uchar* in = rgba.constScanLine(y);
            uchar* out = onWhite.scanLine(y);
            // The dark colour is black, so laying it over white leaves 255 minus alpha: 64 becomes
            // 191.
            for (int x = 0; x < 2000; ++x)
                out[x] = uchar(255 - in[4 * x + 3]);
        }
        // The non-ASCII row shares its file name with row v2. That works because every row writes
        // its picture before scanning it.
        const QString file = dir_.filePath(QStringLiteral("qr-v%1.png").arg(version));
        QVERIFY(onWhite.save(file));
        QProcess zbar;
        // Only QR decoding is switched on, so no other symbology can add a false reading, and
        // --raw leaves out the type prefix that would spoil the comparison.
        zbar.start(QStringLiteral("zbarimg"),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                    QStringLiteral("-Sqrcode.enable"), file});
        // Also false when zbarimg could not be started, so the program has to be installed where
        // the test runs.
        QVERIFY(zbar.waitForFinished(120000));
        QCOMPARE(zbar.exitCode(), 0);
        QByteArray out = zbar.readAllStandardOutput();
        // zbarimg ends its output with a line break that is not part of the text; only that one is
        // taken off.
        if (out.endsWith('\n'))
            out.chop(1);
        QCOMPARE(out, text);
    }
};

QTEST_GUILESS_MAIN(TestQrPicture)
#include "tst_qr_picture.moc"
