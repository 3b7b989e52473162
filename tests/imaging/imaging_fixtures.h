#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace snapvane::imaging::testing {

// Packed 8-bit pixels with `channels` per pixel (1 grey, 3 RGB, 4 RGBA/CMYK).
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint8_t> data;

    std::uint8_t* at(int x, int y) { return data.data() + (std::size_t(y) * width + x) * channels; }
    const std::uint8_t* at(int x, int y) const {
        return data.data() + (std::size_t(y) * width + x) * channels;
    }
};

// Noisy, asymmetric content: every pixel differs from its neighbours, so a wrong turn, mirror
// or averaging block shows up in the output.
Pixels noisePixels(int width, int height, int channels = 3, std::uint32_t seed = 1);
// Photo-like content (smooth shading, edges, some grain) for realistic JPEG sizes.
Pixels photoPixels(int width, int height, std::uint32_t seed = 1);

struct JpegOptions {
    int quality = 95;
    int lumaH = 2; // sampling factors of the first component (2 x 2 = 4:2:0)
    int lumaV = 2;
    bool progressive = false;
    // JCS_RGB input with 3 channels, JCS_GRAYSCALE with 1, JCS_CMYK with 4 (Adobe inverted).
    bool ycck = false; // for 4-channel input: store as YCCK instead of CMYK
    std::vector<std::vector<std::uint8_t>> app1; // APP1 payloads, written after APP0
};
std::vector<std::uint8_t> encodeJpeg(const Pixels& pixels, const JpegOptions& options = {});

struct PngOptions {
    int bitDepth = 8;
    int colorType = 2; // PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA)
    bool interlaced = false;
    std::vector<std::uint8_t> palette;      // RGB triples for colour type 3
    std::vector<std::uint8_t> paletteAlpha; // tRNS entries for colour type 3
};
// Samples are taken from pixels (channels matching the colour type; 16-bit samples are the
// 8-bit value repeated in both bytes, palette images hold indices).
std::vector<std::uint8_t> encodePng(const Pixels& pixels, const PngOptions& options = {});

// An EXIF block (APP1 payload) with IFD0 holding the given orientation (if any) among a few
// other tags, in big- or little-endian byte order.
std::vector<std::uint8_t> exifBlock(std::optional<std::uint16_t> orientation, bool bigEndian,
                                    const std::string& make = "Snapvane");

// A camera's preview for exifBlockWithPreview, with optional lies about where it is: each claim
// replaces the true value in the block.
struct ExifPreview {
    std::vector<std::uint8_t> jpeg;
    std::optional<std::uint32_t> claimedOffset; // JPEGInterchangeFormat
    std::optional<std::uint32_t> claimedLength; // JPEGInterchangeFormatLength
    std::optional<std::uint32_t> claimedIfd1;   // IFD0's link to IFD1
    bool lengthAsShort = false;                 // some writers store the length as SHORT
};
// exifBlock's IFD0 followed by IFD1 (compression, preview offset and length) and the preview.
std::vector<std::uint8_t> exifBlockWithPreview(std::optional<std::uint16_t> orientation,
                                               bool bigEndian, const ExifPreview& preview);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

struct JpegSegment {
    std::uint8_t marker = 0;
    std::vector<std::uint8_t> payload; // bytes after the length field
};
// Where a point of the upright picture (u, v in 0..1) lies in the stored one, by the EXIF
// definition of each orientation (which side the stored first row and first column show).
std::pair<double, double> storedPoint(int orientation, double u, double v);

// Header segments of a JPEG stream up to and including SOS (SOI excluded). Fails the calling
// test through an empty result when the stream is not well-formed up to there.
std::vector<JpegSegment> jpegHeaderSegments(const std::vector<std::uint8_t>& jpeg);

} // namespace snapvane::imaging::testing
