/*
 * Encodes an RGB picture as a JPEG in memory, then rebuilds the header segments. encodeUploadJpeg
 * checks the picture, compress runs libjpeg into a growing byte vector, and relayout copies the
 * result with merged tables, a new density and the EXIF blocks. A libjpeg error leaves compress by
 * longjmp and becomes an exception only in encodeUploadJpeg, once no C library frame is left on
 * the stack.
 */
#include "app/imaging/photo_preparation.h"

#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace snapvane::imaging {

namespace {

constexpr int quality = 90;
// libjpeg's usual side limit (JPEG_MAX_DIMENSION), a little below the 65535 that the format's
// 16-bit size fields can hold.
constexpr int maxJpegSide = 65500;

// pub must stay the first member: libjpeg keeps a pointer to it, which jumpOut casts back to the
// whole struct. Destination relies on the same layout.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct Destination {
    jpeg_destination_mgr pub;
    std::vector<std::uint8_t>* bytes;
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// info is still intact, into storage owned by encodeUploadJpeg.
[[noreturn]] void jumpOut(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

void initDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<Destination*>(info->dest);
    dest->pub.next_output_byte = dest->bytes->data();
    dest->pub.free_in_buffer = dest->bytes->size();
}

// Called when the buffer is full, so its whole size counts as used, whatever free_in_buffer says.
// Growing may move the bytes, hence the new pointer: 65536 bytes become 131072, and writing goes
// on at offset 65536.
boolean growDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<Destination*>(info->dest);
    const std::size_t used = dest->bytes->size();
    dest->bytes->resize(used * 2);
    dest->pub.next_output_byte = dest->bytes->data() + used;
    dest->pub.free_in_buffer = dest->bytes->size() - used;
    return TRUE;
}

// Called by jpeg_finish_compress; drops the unused tail, so relayout sees only JPEG bytes. A
// 65536-byte buffer with 15536 free ends up 50000 long.
void termDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<Destination*>(info->dest);
    dest->bytes->resize(dest->bytes->size() - dest->pub.free_in_buffer);
}

// Kept free of objects with destructors: libjpeg may longjmp out of any call here.
bool compress(const UploadImage& image, Destination* dest, ErrorManager* error) {
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&error->pub);
    error->pub.error_exit = jumpOut;
    // Set before the first libjpeg call that can fail. An error returns here with 1, and because
    // info started zeroed, destroying it works even if its creation failed.
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    dest->pub.init_destination = initDestination;
    dest->pub.empty_output_buffer = growDestination;
    dest->pub.term_destination = termDestination;
    info.dest = &dest->pub;
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and overwrites the sampling and header fields, so
    // the settings below must follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Sampling factors of 1 x 1 keep colour at full resolution; libjpeg's default would halve it
    // in both directions.
    for (int c = 0; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    info.optimize_coding = FALSE;
    info.dct_method = JDCT_ISLOW;
    info.write_JFIF_header = TRUE;
    info.JFIF_major_version = 1;
    info.JFIF_minor_version = 1;
    info.density_unit = 0;
    info.X_density = 1;
    info.Y_density = 1;
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(image.width) * 3;
    JSAMPROW rows[16];
    while (info.next_scanline < info.image_height) {
        JDIMENSION count = 0;
        // The last batch may be short: a height of 100 ends with 4 rows. next_scanline is advanced
        // by libjpeg, so the loop follows what it really consumed.
        for (; count < 16 && info.next_scanline + count < info.image_height; ++count)
            rows[count] =
                const_cast<JSAMPROW>(image.rgb.data() + stride * (info.next_scanline + count));
        jpeg_write_scanlines(&info, rows, count);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

struct Segment {
    std::uint8_t marker;
    std::size_t payload; // offset of the bytes after the length field
    std::size_t length;  // payload bytes
};

// The length field counts its own two bytes: a 14-byte payload is written as 00 10. The caller
// keeps length at 65533 or less.
void putSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, std::size_t length) {
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<std::uint8_t>((length + 2) >> 8));
    out.push_back(static_cast<std::uint8_t>((length + 2) & 0xFF));
}

// libjpeg writes one DQT per table and one DHT per table; the upload stream wants each kind in
// a single segment, and the EXIF blocks right after APP0.
std::vector<std::uint8_t> relayout(const std::vector<std::uint8_t>& in,
                                   const std::vector<std::vector<std::uint8_t>>& exifBlocks) {
    // Skips the two-byte start marker. Each segment after it is FF, a marker, a two-byte length
    // and the payload.
    std::size_t at = 2;
    std::vector<Segment> app0, dqt, sof, dht;
    while (true) {
        if (at + 4 > in.size() || in[at] != 0xFF)
            throw std::runtime_error("JPEG encoder produced an unexpected stream");
        const std::uint8_t marker = in[at + 1];
        // Start of scan: the header ends here, and at stays on this marker for the final copy.
        if (marker == 0xDA)
            break;
        const std::size_t length = std::size_t(in[at + 2]) << 8 | in[at + 3];
        // For APP0 at offset 2, a length of 16 means 14 payload bytes from offset 6, and the next
        // segment starts at 20.
        const Segment segment{marker, at + 4, length - 2};
        switch (marker) {
        case 0xE0:
            app0.push_back(segment);
            break;
        case 0xDB:
            dqt.push_back(segment);
            break;
        case 0xC0:
            sof.push_back(segment);
            break;
        case 0xC4:
            dht.push_back(segment);
            break;
        default:
            throw std::runtime_error("JPEG encoder produced an unexpected segment");
        }
        at += 2 + length;
    }
    // The density patch below uses fixed offsets, which hold only for a plain 14-byte APP0
    // payload.
    if (app0.size() != 1 || app0[0].length != 14 || sof.size() != 1 || dqt.empty() || dht.empty())
        throw std::runtime_error("JPEG encoder produced an unexpected header");

    std::size_t exifBytes = 0;
    for (const auto& block : exifBlocks) {
        if (block.size() > 0xFFFF - 2)
            throw std::runtime_error("EXIF block too long for one APP1 segment");
        exifBytes += block.size() + 4;
    }
    std::vector<std::uint8_t> out;
    out.reserve(in.size() + exifBytes);
    out.push_back(0xFF);
    out.push_back(0xD8);
    const auto copySegment = [&](const Segment& s) {
        putSegment(out, s.marker, s.length);
        out.insert(out.end(), in.begin() + s.payload, in.begin() + s.payload + s.length);
    };
    // A DQT or DHT segment may hold several tables back to back, each starting with its own id, so
    // payloads can simply be joined. Two 65-byte tables make one segment with length field 132.
    const auto mergeSegments = [&](const std::vector<Segment>& parts) {
        std::size_t total = 0;
        for (const auto& s : parts)
            total += s.length;
        putSegment(out, parts[0].marker, total);
        for (const auto& s : parts)
            out.insert(out.end(), in.begin() + s.payload, in.begin() + s.payload + s.length);
    };
    copySegment(app0[0]);
    // Density unit 1 (dots per inch) and 300 x 300, big-endian, at fixed offsets 13 to 17.
    const std::uint8_t density[] = {1, 0x01, 0x2C, 0x01, 0x2C};
    // APP0 must already be the first segment in out: 2 start bytes, 4 of marker and length, 5 of
    // identifier and 2 of version put the density at 13. 0x012C is 300.
    std::memcpy(out.data() + 13, density, sizeof density);
    for (const auto& block : exifBlocks) {
        putSegment(out, 0xE1, block.size());
        out.insert(out.end(), block.begin(), block.end());
    }
    mergeSegments(dqt);
    copySegment(sof[0]);
    mergeSegments(dht);
    // Copies the scan header, the compressed data and the end marker unchanged.
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at), in.end());
    return out;
}

} // namespace

std::vector<std::uint8_t> encodeUploadJpeg(const UploadImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > maxJpegSide ||
        image.height > maxJpegSide)
        throw std::runtime_error("cannot encode an image of " + std::to_string(image.width) +
                                 " x " + std::to_string(image.height) + " pixels as JPEG");
    // compress computes row addresses from width and height alone, so a shorter vector would be
    // read past its end.
    if (image.rgb.size() != std::size_t(image.width) * image.height * 3)
        throw std::invalid_argument("image pixels do not match its size");
    // A first guess that limits regrowth: 2000 x 1500 starts at 2250000 bytes. It must not be
    // empty, since doubling zero gives no room.
    std::vector<std::uint8_t> encoded(std::max<std::size_t>(65536, image.rgb.size() / 4));
    Destination dest{};
    dest.bytes = &encoded;
    ErrorManager error{};
    if (!compress(image, &dest, &error))
        throw std::runtime_error(std::string("JPEG encoder: ") + error.message);
    return relayout(encoded, image.exifBlocks);
}

} // namespace snapvane::imaging
