// Writes the imaging fixtures into one folder, for comparing what the Linux and the Windows
// snapvane-cli prepare make of them. Some names carry Turkish letters, so the Windows program
// must reach them through its wide-character paths.   write_imaging_fixtures FOLDER
#include "imaging_fixtures.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace snapvane::imaging::testing;

namespace {

// Holds a function rather than finished bytes, so building the table encodes nothing; each image
// is made only when main calls bytes().
struct Fixture {
    const char* name; // UTF-8
    std::function<std::vector<std::uint8_t>()> bytes;
};

// The orientation goes both into the Exif block and to photoPixels as its third argument. The size
// passed is 900 by 600 for each value, so under Exif rules a reader that honours 5, 6 or 8 shows
// the picture as 600 by 900.
std::vector<std::uint8_t> turnedJpeg(std::uint16_t orientation, bool bigEndian) {
    JpegOptions options;
    options.app1.push_back(exifBlock(orientation, bigEndian));
    return encodeJpeg(photoPixels(900, 600, orientation), options);
}

const std::vector<Fixture>& fixtures() {
    // Built on the first call and kept until exit, so the returned reference stays valid
    // throughout main's loop. Table order is the order of writing and printing. One entry puts PNG
    // bytes under a .jpg name, so its extension and content disagree.
    static const std::vector<Fixture> all = {
        {"orientation-1.jpg", [] { return turnedJpeg(1, false); }},
        {"orientation-3-big-endian.jpg", [] { return turnedJpeg(3, true); }},
        {"orientation-5.jpg", [] { return turnedJpeg(5, false); }},
        {"orientation-6.jpg", [] { return turnedJpeg(6, false); }},
        {"orientation-8-big-endian.jpg", [] { return turnedJpeg(8, true); }},
        {"büyük-ışık-şğ.jpg", [] { return encodeJpeg(photoPixels(3000, 2000, 7)); }},
        {"uzun-İğne.jpg", [] { return encodeJpeg(photoPixels(1200, 2600, 8)); }},
        {"progressive.jpg",
         [] {
             JpegOptions options;
             options.progressive = true;
             return encodeJpeg(photoPixels(2400, 1600, 3), options);
         }},
        {"grey.jpg", [] { return encodeJpeg(noisePixels(640, 480, 1, 4)); }},
        {"cmyk.jpg", [] { return encodeJpeg(noisePixels(300, 200, 4, 5)); }},
        {"ycck.jpg",
         [] {
             JpegOptions options;
             // Takes four-channel pixels of the same size as cmyk.jpg; this option is what sets
             // the two encodings apart.
             options.ycck = true;
             return encodeJpeg(noisePixels(300, 200, 4, 6), options);
         }},
        {"sampling-444.jpg",
         [] {
             JpegOptions options;
             // Luma factors of 1 by 1 leave chroma at full resolution, the 4:4:4 of the name.
             options.lumaH = 1;
             options.lumaV = 1;
             return encodeJpeg(photoPixels(2100, 1400, 9), options);
         }},
        {"png-rgb-named.jpg", [] { return encodePng(noisePixels(30, 20)); }},
        {"png-rgba.png",
         [] {
             PngOptions options;
             // PNG colour type 6 is RGB with alpha, hence the four channels requested below.
             options.colorType = 6;
             return encodePng(noisePixels(500, 300, 4, 10), options);
         }},
        {"png-grey-16-ğ.png",
         [] {
             PngOptions options;
             // Colour type 0 is greyscale, so the pixels have one channel.
             options.colorType = 0;
             options.bitDepth = 16;
             return encodePng(noisePixels(220, 330, 1, 11), options);
         }},
        {"png-interlaced.png",
         [] {
             PngOptions options;
             options.interlaced = true;
             return encodePng(noisePixels(2500, 100, 3, 12), options);
         }},
    };
    return all;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_imaging_fixtures FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // Creates missing parents too and accepts an existing folder; a failure throws.
    std::filesystem::create_directories(folder);
    for (const Fixture& fixture : fixtures()) {
        // The encoded bytes are a temporary, freed before the next fixture is built.
        writeFile(folder / fixture.name, fixture.bytes());
        std::printf("%s\n", fixture.name);
    }
    return 0;
}
