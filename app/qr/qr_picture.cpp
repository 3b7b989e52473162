/*
 * Turns text into a QR symbol and the symbol into a PNG held in memory. renderQrPng gets the
 * symbol from encodeQr, wraps it in a QrRasterizer and passes that to writePng, which draws and
 * compresses one row at a time, so the full uncompressed picture is never held. The output and row
 * vectors belong to renderQrPng, out of reach of a libpng jump.
 */
#include "app/qr/qr_picture.h"

#include "app/qr/qr_rasterizer.h"

#include <csetjmp>

#include <png.h>

namespace snapvane::qr {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector that writePng registered through png_set_write_fn; libpng hands
    // over its output in pieces, which are appended in order.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// No object with a destructor may live here: libpng leaves by longjmp on errors.
bool writePng(const QrRasterizer& raster, std::vector<std::uint8_t>* out, std::uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // With no error handler given, a libpng error in the calls below returns here with a nonzero
    // value. png and info are not changed after setjmp, so both are still valid to destroy.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, QrGeometry::pictureSize, QrGeometry::pictureSize, 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < QrGeometry::pictureSize; ++y) {
        raster.drawRow(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::optional<qrcodegen::QrCode> encodeQr(std::string_view utf8Text) {
    if (utf8Text.size() > maxQrTextBytes)
        return std::nullopt;
    try {
        const std::vector<std::uint8_t> bytes(utf8Text.begin(), utf8Text.end());
        // The -1 leaves the mask to the encoder, and false keeps level LOW even where a higher
        // level would fit the same version.
        return qrcodegen::QrCode::encodeSegments({qrcodegen::QrSegment::makeBytes(bytes)},
                                                 qrcodegen::QrCode::Ecc::LOW, 1, 40, -1, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> renderQrPng(std::string_view utf8Text) {
    const auto code = encodeQr(utf8Text);
    if (!code)
        return std::nullopt;
    const QrRasterizer raster(*code);
    std::vector<std::uint8_t> png;
    png.reserve(64 * 1024);
    // One RGBA row is 2000 * 4 = 8000 bytes, the length drawRow fills and png_write_row reads.
    std::vector<std::uint8_t> row(std::size_t(QrGeometry::pictureSize) * 4);
    if (!writePng(raster, &png, row.data()))
        return std::nullopt;
    return png;
}

} // namespace snapvane::qr
