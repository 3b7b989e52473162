/*
 * Makes pictures from seeded pseudo-random numbers, encodes them in memory as JPEG or PNG, and
 * assembles EXIF blocks byte by byte. Pixels from noisePixels or photoPixels can go through
 * encodeJpeg or encodePng and then to disk with writeFile. An EXIF block enters a JPEG through the
 * app1 option, which encodeJpeg writes ahead of the picture data. For checking results,
 * jpegHeaderSegments splits a stream back into its segments and storedPoint maps upright positions
 * to stored ones. No state is kept between calls, so equal arguments give equal pixels.
 */
#include "imaging_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace snapvane::imaging::testing {

namespace {

// A xorshift generator: each number is the new state, so a sequence depends on the starting state
// alone. A state of zero would stay zero for good, which is why the callers add a constant to the
// scaled seed; seed 0 then starts noisePixels at 12345.
struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Appends the high byte first when be is set, else the low byte first: 0x010F becomes 01 0F or 0F
// 01.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v, bool be) {
    if (be) {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    } else {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
}

// The halves must follow the same order as the bytes within them: 8 becomes 00 00 00 08 or 08 00
// 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool be) {
    if (be) {
        put16(out, std::uint16_t(v >> 16), be);
        put16(out, std::uint16_t(v), be);
    } else {
        put16(out, std::uint16_t(v), be);
        put16(out, std::uint16_t(v >> 16), be);
    }
}

} // namespace

Pixels noisePixels(int width, int height, int channels, std::uint32_t seed) {
    Pixels p{width, height, channels, {}};
    p.data.resize(std::size_t(width) * height * channels);
    Random random{seed * 2654435761u + 12345u};
    for (auto& v : p.data)
        v = std::uint8_t(random.next() >> 24);
    return p;
}

Pixels photoPixels(int width, int height, std::uint32_t seed) {
    Pixels p{width, height, 3, {}};
    p.data.resize(std::size_t(width) * height * 3);
    Random random{seed * 2654435761u + 777u};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            // Sky-to-ground shading, a few soft blobs, a hard-edged shape and sensor grain.
            double r = 90 + 120 * v + 30 * std::sin(u * 17.0 + v * 5.0);
            double g = 110 + 60 * std::sin(u * 6.0) * std::cos(v * 9.0) + 40 * u;
            double b = 200 - 150 * v + 25 * std::cos(u * 23.0 - v * 13.0);
            // Integer division cuts the picture into cells of 97 by 131 pixels, and cells whose
            // column and row add up to a multiple of 7 take the flat colour. Pixel (300, 550) is
            // in column 3, row 4, so it is painted if the picture is 600 wide (u = 0.5).
            if ((x / 97 + y / 131) % 7 == 0 && u > 0.3 && u < 0.7) {
                r = 230;
                g = 200 - 100 * v;
                b = 40;
            }
            // The top four bits give 0 to 15, so the grain runs from -8 to 7. One draw per pixel
            // shifts all three channels alike, which changes brightness rather than hue.
            const int grain = int(random.next() >> 28) - 8;
            std::uint8_t* px = p.at(x, y);
            px[0] = std::uint8_t(std::clamp(int(r) + grain, 0, 255));
            px[1] = std::uint8_t(std::clamp(int(g) + grain, 0, 255));
            px[2] = std::uint8_t(std::clamp(int(b) + grain, 0, 255));
        }
    }
    return p;
}

std::vector<std::uint8_t> encodeJpeg(const Pixels& pixels, const JpegOptions& options) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The standard handler prints a message and exits the process on a fatal libjpeg error, so no
    // error path follows.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(pixels.width);
    info.image_height = JDIMENSION(pixels.height);
    info.input_components = pixels.channels;
    info.in_color_space = pixels.channels == 1   ? JCS_GRAYSCALE
                          : pixels.channels == 4 ? JCS_CMYK
                                                 : JCS_RGB;
    // The defaults are derived from in_color_space, so the input fields must be set before this
    // call, and every setting below must come after it or be overwritten.
    jpeg_set_defaults(&info);
    if (pixels.channels == 4)
        jpeg_set_colorspace(&info, options.ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&info, options.quality, TRUE);
    // Sampling factors come after jpeg_set_colorspace, which resets them for each component. Grey
    // input has a single component and keeps the default.
    if (pixels.channels >= 3) {
        info.comp_info[0].h_samp_factor = options.lumaH;
        info.comp_info[0].v_samp_factor = options.lumaV;
    }
    if (options.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline. One
    // marker holds at most 65533 payload bytes.
    for (const auto& block : options.app1)
        jpeg_write_marker(&info, JPEG_APP0 + 1, block.data(), unsigned(block.size()));
    const std::size_t stride = std::size_t(pixels.width) * pixels.channels;
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the row, but its row type is not const. The library advances
        // next_scanline itself, which moves the loop on.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress. The memory belongs to the
    // caller, outlives the compressor and comes from malloc, hence the copy followed by free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> encodePng(const Pixels& pixels, const PngOptions& options) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors with longjmp, which returns here with a nonzero value and turns into
    // an exception.
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("PNG fixture failed");
    // Output is appended to the vector handed over as the I/O pointer. The flush callback has
    // nothing to do for memory.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), options.bitDepth,
                 options.colorType, options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alpha must be set before png_write_info writes the header chunks. Six
    // palette bytes make two colours; colours beyond the end of paletteAlpha stay opaque.
    if (options.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> colors(options.palette.size() / 3);
        for (std::size_t i = 0; i < colors.size(); ++i)
            colors[i] = {options.palette[3 * i], options.palette[3 * i + 1],
                         options.palette[3 * i + 2]};
        png_set_PLTE(png, info, colors.data(), int(colors.size()));
        if (!options.paletteAlpha.empty())
            png_set_tRNS(png, info, options.paletteAlpha.data(), int(options.paletteAlpha.size()),
                         nullptr);
    }
    png_write_info(png, info);
    // The rows below hold one byte per sample; with packing on, libpng squeezes them, so at depth
    // 1 eight pixels share a byte.
    if (options.bitDepth < 8)
        png_set_packing(png);
    const int samples = pixels.channels;
    const int bytesPerSample = options.bitDepth == 16 ? 2 : 1;
    // All rows are built before writing because an interlaced image is written in several passes
    // over them.
    std::vector<std::vector<std::uint8_t>> rows(pixels.height);
    std::vector<png_bytep> pointers(pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        auto& row = rows[y];
        for (int x = 0; x < pixels.width; ++x) {
            for (int c = 0; c < samples; ++c) {
                const std::uint8_t v = pixels.at(x, y)[c];
                // Repeating the byte turns 0xAB into 0xABAB, so byte order makes no difference and
                // 255 maps to the full 65535.
                for (int k = 0; k < bytesPerSample; ++k)
                    row.push_back(v);
            }
        }
        // Taken after the last push_back, since growing the row may move its storage.
        pointers[y] = row.data();
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// Writes one 12-byte IFD entry with a count of 1. Orientation 6 as a big-endian SHORT ends in 00
// 06 00 00; written as a LONG it would end in 00 00 00 06, and a reader taking the first two bytes
// would see 0.
void putEntry(std::vector<std::uint8_t>& tiff, std::uint16_t tag, std::uint16_t type,
              std::uint32_t value, bool bigEndian) {
    put16(tiff, tag, bigEndian);
    put16(tiff, type, bigEndian);
    put32(tiff, 1, bigEndian);
    if (type == 3) { // a SHORT sits left-aligned in the value field
        put16(tiff, std::uint16_t(value), bigEndian);
        put16(tiff, 0, bigEndian);
    } else {
        put32(tiff, value, bigEndian);
    }
}

// Lays out a TIFF structure in order: header, IFD0, the make text, then IFD1 and the preview if
// there is one. Offsets count from the byte-order mark, so the six-byte Exif header is put in
// front only at the end.
std::vector<std::uint8_t> exifBlockWith(std::optional<std::uint16_t> orientation, bool bigEndian,
                                        const std::string& make, const ExifPreview* preview) {
    std::vector<std::uint8_t> tiff;
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    put16(tiff, 42, bigEndian);
    put32(tiff, 8, bigEndian);
    const std::uint16_t entries = orientation ? 2 : 1;
    put16(tiff, entries, bigEndian);
    // Header, entry count, entries and the link to the next IFD: 38 with an orientation, 26
    // without. Entries stand in ascending tag order, so Make comes before Orientation.
    const std::uint32_t dataOffset = 8 + 2 + 12 * entries + 4;
    // Make (ASCII) with its text stored after the IFD.
    put16(tiff, 0x010F, bigEndian);
    put16(tiff, 2, bigEndian);
    put32(tiff, std::uint32_t(make.size() + 1), bigEndian);
    put32(tiff, dataOffset, bigEndian);
    if (orientation)
        putEntry(tiff, 0x0112, 3, *orientation, bigEndian);
    const std::uint32_t ifd1 = dataOffset + std::uint32_t(make.size() + 1);
    // A zero link ends the chain. A claimed value changes just this link; IFD1 itself is still
    // written straight after the make text.
    put32(tiff, preview ? preview->claimedIfd1.value_or(ifd1) : 0, bigEndian);
    tiff.insert(tiff.end(), make.begin(), make.end());
    tiff.push_back(0);
    if (preview) {
        // The preview follows IFD1's count, three entries and link. With an orientation and
        // "Snapvane", IFD1 is at 38 + 9 = 47 and the preview at 47 + 42 = 89. Claims alter the
        // entries, not where the bytes go.
        const std::uint32_t at = ifd1 + 2 + 12 * 3 + 4;
        const auto length = std::uint32_t(preview->jpeg.size());
        put16(tiff, 3, bigEndian);
        putEntry(tiff, 0x0103, 3, 6, bigEndian); // compression: JPEG
        putEntry(tiff, 0x0201, 4, preview->claimedOffset.value_or(at), bigEndian);
        putEntry(tiff, 0x0202, preview->lengthAsShort ? 3 : 4,
                 preview->claimedLength.value_or(length), bigEndian);
        put32(tiff, 0, bigEndian);
        tiff.insert(tiff.end(), preview->jpeg.begin(), preview->jpeg.end());
    }
    const std::uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
    tiff.insert(tiff.begin(), std::begin(header), std::end(header));
    return tiff;
}

} // namespace

std::vector<std::uint8_t> exifBlock(std::optional<std::uint16_t> orientation, bool bigEndian,
                                    const std::string& make) {
    return exifBlockWith(orientation, bigEndian, make, nullptr);
}

std::vector<std::uint8_t> exifBlockWithPreview(std::optional<std::uint16_t> orientation,
                                               bool bigEndian, const ExifPreview& preview) {
    return exifBlockWith(orientation, bigEndian, "Snapvane", &preview);
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write fixture " + path.string());
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks from marker to marker by their length fields and stops at SOS, because the picture data
// after it has no length to follow. A stream that ends before SOS gives an empty result, even if
// segments were found.
std::vector<JpegSegment> jpegHeaderSegments(const std::vector<std::uint8_t>& jpeg) {
    std::vector<JpegSegment> segments;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return {};
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF)
            return {};
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // The length counts its own two bytes: a length of 4 means two payload bytes, from at + 4
        // up to at + 6, where the next marker starts. A value below 2 would put the end before the
        // start.
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        segments.push_back(
            {marker, std::vector<std::uint8_t>(jpeg.begin() + std::ptrdiff_t(at + 4),
                                               jpeg.begin() + std::ptrdiff_t(at + 2 + length))});
        if (marker == 0xDA)
            return segments;
        at += 2 + length;
    }
    return {};
}

// Orientations 5 to 8 swap the axes. For 6, the upright top left (0, 0) is stored at (0, 1), the
// bottom left, which a clockwise turn brings back up. Values outside 2 to 8 leave the point as it
// is.
std::pair<double, double> storedPoint(int orientation, double u, double v) {
    switch (orientation) {
    case 2:
        return {1 - u, v};
    case 3:
        return {1 - u, 1 - v};
    case 4:
        return {u, 1 - v};
    case 5:
        return {v, u};
    case 6:
        return {v, 1 - u};
    case 7:
        return {1 - v, 1 - u};
    case 8:
        return {1 - v, u};
    default:
        return {u, v};
    }
}

} // namespace snapvane::imaging::testing
