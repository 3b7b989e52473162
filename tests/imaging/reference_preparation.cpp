/*
 * Computes the expected result of preparing a photo in separate plain steps, each producing a
 * whole new picture. A ReferencePhoto comes from encoded bytes through referenceDecode or from
 * known pixels through referenceFromPixels. referenceResize then makes it upright, works out the
 * target size and averages it down or up to that size. The turn comes before the sizing because
 * the target size needs the upright dimensions as well as the stored ones.
 */
#include "reference_preparation.h"

#include "app/imaging/byte_reader.h"
#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/photo_decoder.h"

#include <algorithm>
#include <cmath>

namespace snapvane::imaging::testing {

namespace {

Pixels blank(int width, int height) {
    Pixels p{width, height, 4, {}};
    p.data.assign(std::size_t(width) * height * 4, 0);
    return p;
}

// Both pictures must have four channels, which holds for whatever blank creates.
void copyPixel(const Pixels& from, int fx, int fy, Pixels& to, int tx, int ty) {
    std::copy_n(from.at(fx, fy), 4, to.at(tx, ty));
}

// Width and height swap, and the top left pixel lands at the top right: in a picture 3 wide and 2
// high, (0, 0) goes to (1, 0).
Pixels turnClockwise(const Pixels& in) {
    Pixels out = blank(in.height, in.width);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            copyPixel(in, x, y, out, in.height - 1 - y, x);
    return out;
}

Pixels turnCounterClockwise(const Pixels& in) {
    Pixels out = blank(in.height, in.width);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            copyPixel(in, x, y, out, y, in.width - 1 - x);
    return out;
}

Pixels mirrorLeftRight(const Pixels& in) {
    Pixels out = blank(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            copyPixel(in, x, y, out, in.width - 1 - x, y);
    return out;
}

// Two quarter turns take (x, y) to (width - 1 - x, height - 1 - y) and restore the original
// dimensions.
Pixels turnHalf(const Pixels& in) {
    return turnClockwise(turnClockwise(in));
}

} // namespace

// Returns nothing when no decoder opens, when a row is not delivered, or when CorruptImageError is
// thrown at any step, including finish after the last row. Other exceptions pass through to the
// caller.
std::optional<ReferencePhoto> referenceDecode(const std::vector<std::uint8_t>& file) {
    auto reader = ByteReader::fromMemory(file);
    try {
        auto decoder = PhotoDecoder::open(reader, DecodeLimits{});
        if (!decoder)
            return std::nullopt;
        ReferencePhoto result;
        result.rgba = blank(decoder->width(), decoder->height());
        std::vector<std::uint8_t> row(std::size_t(decoder->width()) * 3);
        for (int y = 0; y < decoder->height(); ++y) {
            if (decoder->readRows(row.data(), 1) != 1)
                return std::nullopt;
            for (int x = 0; x < decoder->width(); ++x) {
                std::uint8_t* px = result.rgba.at(x, y);
                std::copy_n(row.data() + 3 * x, 3, px);
                px[3] = 255;
            }
        }
        decoder->finish();
        result.orientation = decoder->exif().orientation;
        result.exifBlocks = decoder->exif().rawBlocks;
        return result;
    } catch (const CorruptImageError&) {
        return std::nullopt;
    }
}

// Needs at least three channels, as three bytes are copied from each pixel. Alpha is taken from
// four-channel input and is 255 otherwise.
ReferencePhoto referenceFromPixels(const Pixels& pixels, std::optional<std::uint16_t> orientation) {
    ReferencePhoto result;
    result.rgba = blank(pixels.width, pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            std::uint8_t* px = result.rgba.at(x, y);
            std::copy_n(pixels.at(x, y), 3, px);
            px[3] = pixels.channels == 4 ? pixels.at(x, y)[3] : 255;
        }
    }
    result.orientation = orientation;
    return result;
}

// The turn is made first and the mirror second, and swapping them would change cases 5 and 7. In
// case 5, (x, y) goes to (height - 1 - y, x) and then to (y, x), a swap of the axes. A missing or
// unlisted orientation returns an unchanged copy.
Pixels referenceUpright(const Pixels& image, std::optional<std::uint16_t> orientation) {
    switch (orientation.value_or(1)) {
    case 2:
        return mirrorLeftRight(image);
    case 3:
        return turnHalf(image);
    case 4:
        return mirrorLeftRight(turnHalf(image));
    case 5:
        return mirrorLeftRight(turnClockwise(image));
    case 6:
        return turnClockwise(image);
    case 7:
        return mirrorLeftRight(turnCounterClockwise(image));
    case 8:
        return turnCounterClockwise(image);
    default:
        return image;
    }
}

// The flag compares the stored sides, while the ratio uses the upright ones. Stored and upright at
// 3000 x 4000 gives 1500 x 2000; stored at 4000 x 3000 but upright at 3000 x 4000 gives 2000 x
// 2666. The quotient is taken before the multiplication, and another order could shift a truncated
// side by one pixel.
void referenceTargetSize(int storedWidth, int storedHeight, int uprightWidth, int uprightHeight,
                         int& width, int& height) {
    const bool landscape = storedWidth < storedHeight;
    const double W = uprightWidth;
    const double H = uprightHeight;
    if (landscape) {
        height = 2000;
        width = int(std::trunc(2000 * (W / H)));
    } else {
        width = 2000;
        height = int(std::trunc(2000 * (H / W)));
    }
}

// Each output pixel averages a block of source pixels whose edges are truncated multiples of the
// ratio. Five columns shrunk to two have ratio 2.5, so the blocks are columns 0 to 1 and 2 to 4.
Pixels referenceAreaAverage(const Pixels& upright, int width, int height) {
    Pixels out = blank(width, height);
    const double yRatio = double(upright.height) / height;
    const double xRatio = double(upright.width) / width;
    for (int y = 0; y < height; ++y) {
        const int r0 = int(std::trunc(yRatio * y));
        int r1 = int(std::trunc(yRatio * (y + 1)));
        // When enlarging, a block can come out empty; it is widened to one row, which repeats
        // source pixels and keeps the count from being zero.
        if (r1 == r0)
            r1 = r0 + 1;
        for (int x = 0; x < width; ++x) {
            const int c0 = int(std::trunc(xRatio * x));
            int c1 = int(std::trunc(xRatio * (x + 1)));
            if (c1 == c0)
                c1 = c0 + 1;
            long long sum[4] = {0, 0, 0, 0};
            for (int sy = r0; sy < r1; ++sy)
                for (int sx = c0; sx < c1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += upright.at(sx, sy)[c];
            const long long count = (long long)(r1 - r0) * (c1 - c0);
            // Integer division drops the fraction, so a sum of 7 over 4 pixels gives 1.
            for (int c = 0; c < 4; ++c)
                out.at(x, y)[c] = std::uint8_t(std::clamp(sum[c] / count, 0LL, 255LL));
        }
    }
    return out;
}

ReferenceResult referenceResize(const ReferencePhoto& photo) {
    ReferenceResult result;
    Pixels upright = referenceUpright(photo.rgba, photo.orientation);
    // After a turn the blocks would still ask for one, so they are kept only for orientation 1 or
    // none. A value such as 9 drops them too, although the picture is not turned.
    if (!photo.orientation || *photo.orientation == 1)
        result.exifBlocks = photo.exifBlocks;
    int width = 0;
    int height = 0;
    referenceTargetSize(photo.rgba.width, photo.rgba.height, upright.width, upright.height, width,
                        height);
    // At equal size each block is a single pixel, so averaging would only copy the picture.
    if (width == upright.width && height == upright.height)
        result.rgba = std::move(upright);
    else
        result.rgba = referenceAreaAverage(upright, width, height);
    return result;
}

} // namespace snapvane::imaging::testing
