/*
 * Draws photo-like RGB images from a seed, wraps each in a JPEG with a hand-built EXIF block, and
 * keeps the files as benchmark input. The two ensure functions walk an index that decides name,
 * size or orientation, and seed; for a missing file the pixels go through the preview encoder and
 * the EXIF builder into writeJpeg. An existing file is accepted by name alone, so a change to the
 * drawing or encoding shows only after the old files are deleted.
 */
#include "camera_photos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <jpeglib.h>

namespace snapvane::benchsupport {

namespace fs = std::filesystem;

namespace {

// Camera-like content that compresses like a photo: a graded sky, a horizon with hard-edged
// buildings, soft bright blobs, fine periodic texture on the ground and light sensor grain.
std::vector<std::uint8_t> photoContent(int width, int height, std::uint32_t seed) {
    // The whole picture follows from the order of draws on this generator: adding, removing or
    // moving one changes everything drawn after it.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double horizon = 0.45 + 0.2 * unit(random);
    const double hue = unit(random);
    struct Building {
        int x0, x1, top;
        int shade;
    };
    std::vector<Building> buildings;
    // Each step advances by at least w, which is 1 or more from a width of 34 up (34 * 0.03 =
    // 1.02); narrower images could stand still. At 4240 pixels a building is 127 to 466 wide.
    for (int x = 0; x < width;) {
        const int w = int(width * (0.03 + 0.08 * unit(random)));
        // Braced initialisers are evaluated left to right, so the draws for top and shade keep a
        // fixed order. The top lies at or above the horizon, and x1 is cut at the image edge
        // because it later bounds writes into the column arrays.
        buildings.push_back({x, std::min(width, x + w),
                             int(height * (horizon - 0.25 * unit(random))),
                             int(40 + 120 * unit(random))});
        x += w + int(width * 0.01 * unit(random));
    }
    struct Blob {
        double cx, cy, radius;
        int r, g, b;
    };
    std::vector<Blob> blobs;
    for (int i = 0; i < 6; ++i)
        blobs.push_back({unit(random) * width, unit(random) * height * horizon,
                         (0.03 + 0.08 * unit(random)) * width, int(200 + 55 * unit(random)),
                         int(150 + 100 * unit(random)), int(80 + 120 * unit(random))});
    // Per-column texture and building tops, so the inner loop stays cheap.
    std::vector<double> texture(static_cast<std::size_t>(width));
    // A top equal to height means no building: such a column passes the sky test on every row down
    // to the horizon.
    std::vector<int> top(std::size_t(width), height), shade(std::size_t(width), 0);
    const double f1 = 0.05 + 0.2 * unit(random), f2 = 0.3 + 0.4 * unit(random);
    for (int x = 0; x < width; ++x)
        texture[std::size_t(x)] = 18 * std::sin(x * f1) + 9 * std::sin(x * f2);
    for (const Building& b : buildings)
        for (int x = b.x0; x < b.x1; ++x) {
            top[std::size_t(x)] = b.top;
            shade[std::size_t(x)] = b.shade;
        }

    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    // Unsigned arithmetic wraps by definition here. The + 1 gives seed 0 a non-zero state; the
    // xorshift steps below would keep a zero state at zero and produce no varying grain.
    std::uint32_t noise = seed * 2654435761u + 1;
    const int horizonRow = int(horizon * height);
    for (int y = 0; y < height; ++y) {
        const double v = double(y) / height;
        const double rowTexture = 14 * std::sin(y * f1 * 1.3);
        std::uint8_t* px = rgb.data() + std::size_t(y) * width * 3;
        for (int x = 0; x < width; ++x, px += 3) {
            double r, g, b;
            if (y < top[std::size_t(x)] && y < horizonRow) { // sky with streaks of cloud
                const double cloud = texture[std::size_t(x)] * 0.5 + rowTexture;
                r = 90 + 100 * v + 30 * hue + cloud;
                g = 130 + 80 * v + cloud;
                b = 230 - 60 * v + cloud * 0.5;
            } else if (y < horizonRow) { // building faces with windows
                const int s = shade[std::size_t(x)];
                // Windows are 23 pixels wide and repeat every 69, 31 rows high and repeat every
                // 62: x 0 to 22 is lit, 23 to 68 is wall, 69 is lit again. The grid is fixed to
                // the image, not to a building, so a building's edge can cut through a window.
                const bool window = (x / 23) % 3 == 0 && (y / 31) % 2 == 0;
                r = window ? 220 : s;
                g = window ? 200 : s * 0.9;
                b = window ? 120 : s * 0.8;
            } else { // textured ground
                r = 70 + 60 * hue + texture[std::size_t(x)] + rowTexture;
                g = 110 + 40 * (1 - v) + texture[std::size_t(x)] * 0.6;
                b = 50 + rowTexture;
            }
            px[0] = std::uint8_t(std::clamp(int(r), 0, 255));
            px[1] = std::uint8_t(std::clamp(int(g), 0, 255));
            px[2] = std::uint8_t(std::clamp(int(b), 0, 255));
        }
    }
    for (const Blob& blob : blobs) { // soft lights blended over the sky and buildings
        // The box around the circle is clipped to the image, since a centre near an edge reaches
        // past it.
        const int x0 = std::max(0, int(blob.cx - blob.radius)),
                  x1 = std::min(width, int(blob.cx + blob.radius));
        const int y0 = std::max(0, int(blob.cy - blob.radius)),
                  y1 = std::min(height, int(blob.cy + blob.radius));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double d = std::hypot(x - blob.cx, y - blob.cy) / blob.radius;
                if (d >= 1)
                    continue;
                // The weight falls from 0.8 at the centre to 0 at the rim. Halfway out (d = 0.5)
                // it is 0.6, turning a sample of 100 under a blob of 200 into about 160. The
                // result stays between the two colours, so no clamp is needed.
                const double a = (1 - d * d) * 0.8;
                std::uint8_t* px = rgb.data() + (std::size_t(y) * width + x) * 3;
                px[0] = std::uint8_t(px[0] + (blob.r - px[0]) * a);
                px[1] = std::uint8_t(px[1] + (blob.g - px[1]) * a);
                px[2] = std::uint8_t(px[2] + (blob.b - px[2]) * a);
            }
    }
    for (std::uint8_t& sample : rgb) { // sensor grain of +-6
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // The remainder 0 to 12 becomes -6 to 6, drawn separately for each colour sample. Without
        // the clamp, 255 + 6 would wrap to 5 and leave dark specks in bright areas.
        sample = std::uint8_t(std::clamp(int(sample) + int(noise % 13) - 6, 0, 255));
    }
    return rgb;
}

// A camera's preview: 160 pixels wide in the photo's proportions, stored the same way round,
// box-averaged from the photo and compressed like one.
std::vector<std::uint8_t> previewJpeg(const std::vector<std::uint8_t>& rgb, int width, int height) {
    // The floating-point 160.0 avoids integer division: 6000 x 4000 gives 106.67, rounded to 107
    // rows. A very wide photo still gets one row.
    const int w = 160, h = std::max(1, int(std::lround(160.0 * height / width)));
    std::vector<std::uint8_t> small(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each box ends where the next begins, so every photo pixel counts exactly once even
            // when the ratio is uneven: at width 4240 the first two boxes span 0 to 26 and 26 to
            // 53. The photo must be at least 160 wide, or some box would be empty and n zero.
            const int x0 = x * width / w, x1 = (x + 1) * width / w;
            const int y0 = y * height / h, y1 = (y + 1) * height / h;
            std::uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgb[(std::size_t(sy) * width + sx) * 3 + c];
            const std::uint64_t n = std::uint64_t(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; ++c)
                small[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(sum[c] / n);
        }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // With a null pointer and zero size, libjpeg allocates the buffer itself and may replace it as
    // it grows. Both values are final only after jpeg_finish_compress, and the buffer is then ours
    // to free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = small.data() + std::size_t(cinfo.next_scanline) * w * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// A camera's APP1 block (big-endian): IFD0 with the orientation tag when the photo has one,
// IFD1 pointing to the preview stored after it.
std::vector<std::uint8_t> exifBlock(int orientation, const std::vector<std::uint8_t>& preview) {
    // Six bytes of EXIF identifier come before the TIFF header that starts at 'M'. TIFF offsets
    // count from that 'M', so each is 6 less than the matching index in b.
    std::vector<std::uint8_t> b{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    const auto put16 = [&b](unsigned v) {
        b.push_back(std::uint8_t(v >> 8));
        b.push_back(std::uint8_t(v));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    // Writes 12 bytes: tag, type, a count of one and the value field. The offset sums below rely
    // on that size.
    const auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(1);
        if (type == 3) { // a SHORT sits left-aligned
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    };
    const unsigned ifd0Entries = orientation > 0 ? 1 : 0;
    // Header, entry count, entries and the link to the next directory: 8 + 2 + 12 + 4 = 26 with an
    // orientation, 14 without.
    const std::uint32_t ifd1 = 8 + 2 + 12 * ifd0Entries + 4;
    put16(ifd0Entries);
    if (orientation > 0)
        entry(0x0112, 3, std::uint32_t(orientation));
    put32(ifd1);
    // The preview follows IFD1's three entries and closing link, so it starts at 68 with an
    // orientation and 56 without. Adding an entry means changing this 3 and the count below
    // together, and TIFF wants tags in ascending order.
    const std::uint32_t previewAt = ifd1 + 2 + 12 * 3 + 4;
    put16(3);
    entry(0x0103, 3, 6); // compression: JPEG
    entry(0x0201, 4, previewAt);
    entry(0x0202, 4, std::uint32_t(preview.size()));
    // A zero link ends the chain of directories. The preview must be appended directly after it to
    // match previewAt.
    put32(0);
    b.insert(b.end(), preview.begin(), preview.end());
    return b;
}

// A camera's photo at quality 85 with its EXIF block: the orientation tag and the preview.
bool writeCameraJpeg(const fs::path& path, const std::vector<std::uint8_t>& rgb, int width,
                     int height, int orientation = 0) {
    return writeJpeg(path, rgb, width, height, 85,
                     exifBlock(orientation, previewJpeg(rgb, width, height)));
}

} // namespace

bool writeJpeg(const fs::path& path, const std::vector<std::uint8_t>& rgb, int width, int height,
               int quality, const std::vector<std::uint8_t>& app1) {
    const fs::path partial = path.string() + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline. The
    // segment's 16-bit length includes its own two bytes, so app1 can hold at most 65533.
    if (!app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, though compression only reads the samples. The library
        // advances next_scanline itself, which ends the loop.
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.data() + std::size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes what stdio still buffers, so a late write error can surface here. The rename
    // waits for that result; on failure the .part file stays behind.
    const bool ok = std::fclose(file) == 0;
    if (ok)
        fs::rename(partial, path);
    return ok;
}

std::vector<fs::path> ensureCameraPhotos(const fs::path& folder, int count,
                                         const std::function<void(const std::string&)>& progress) {
    static const int sizes[][2] = {{4240, 2832}, {4928, 3264}, {5472, 3648}, {6000, 4000}};
    fs::create_directories(folder);
    std::vector<fs::path> photos;
    for (int i = 0; i < count; ++i) {
        int width = sizes[i % 4][0], height = sizes[i % 4][1];
        // Sizes repeat every 4 photos and upright ones every 5, so over 20 photos each size is
        // upright once: the fifth is 2832 x 4240. The pixels themselves are upright, and no
        // orientation tag is written.
        if (i % 5 == 4)
            std::swap(width, height);
        char name[64];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
        const fs::path path = folder / name;
        if (!fs::exists(path)) {
            char line[128];
            std::snprintf(line, sizeof line, "generating %s (%d x %d)", name, width, height);
            progress(line);
            // Seeding from the index alone makes a photo independent of count, so a larger run can
            // keep those already there.
            if (!writeCameraJpeg(path, photoContent(width, height, std::uint32_t(i + 1)), width,
                                 height))
                throw std::runtime_error("cannot write " + path.string());
        }
        // Files that already existed are listed too, because the clean-up below deletes every
        // regular file not in this list. Paths are formed as folder / name, just as
        // directory_iterator forms them, so the comparison matches.
        photos.push_back(path);
    }
    // Photos beyond COUNT from an earlier, larger run would join the listing.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() &&
            std::find(photos.begin(), photos.end(), entry.path()) == photos.end())
            fs::remove(entry.path());
    return photos;
}

std::vector<fs::path>
ensureTurnedCameraPhotos(const fs::path& folder, int count,
                         const std::function<void(const std::string&)>& progress) {
    fs::create_directories(folder);
    std::vector<fs::path> photos;
    for (int i = 0; i < count; ++i) {
        // Only the tag differs: the pixels are 6000 x 4000 either way. DSC_0001 gets 1, DSC_0002
        // gets 6.
        const int orientation = i % 2 ? 6 : 1;
        char name[64];
        std::snprintf(name, sizeof name, "DSC_%04d.jpg", i + 1);
        const fs::path path = folder / name;
        if (!fs::exists(path)) {
            char line[128];
            std::snprintf(line, sizeof line, "generating %s (6000 x 4000, orientation %d)", name,
                          orientation);
            progress(line);
            // Seeds start at 101, apart from those of the first hundred IMG photos.
            if (!writeCameraJpeg(path, photoContent(6000, 4000, std::uint32_t(i + 101)), 6000, 4000,
                                 orientation))
                throw std::runtime_error("cannot write " + path.string());
        }
        photos.push_back(path);
    }
    return photos;
}

} // namespace snapvane::benchsupport
