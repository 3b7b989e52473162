/*
 * Turns a JPEG stream into RGB rows with libjpeg, which pulls its compressed bytes from a
 * ByteReader through the source callbacks. Failures leave libjpeg by longjmp: the callbacks put a
 * message or a read exception into the shared ErrorManager and jump, and the method that set the
 * jump target throws the matching C++ exception. The constructor, readHeader, readRows and finish
 * therefore each set that target anew before they call libjpeg. Construction reads the header, the
 * EXIF data and the scale and starts decompression; readRows is then called until it returns 0,
 * and finish after that.
 */
#include "app/imaging/jpeg_photo_decoder.h"

#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/exif_reader.h"
#include "app/imaging/image_too_large_error.h"

#include <jerror.h>

#include <algorithm>
#include <span>
#include <string>

namespace snapvane::imaging {

namespace {

using ErrorManager = JpegPhotoDecoder::ErrorManager;
using SourceManager = JpegPhotoDecoder::SourceManager;

[[noreturn]] void jumpOut(j_common_ptr info) {
    // The cast holds because pub is the first member of ErrorManager, so libjpeg's pointer to it
    // is also the address of the whole object.
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Data that libjpeg would patch over with grey is corruption for us, not a warning.
void onMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped.
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        jumpOut(info);
    default:
        ++info->err->num_warnings;
    }
}

// Nothing to prepare: source_ starts zeroed, so libjpeg finds an empty buffer and calls fillInput
// for the first bytes.
void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// Kept apart so no C++ object with a destructor lives in a frame that longjmp leaves.
bool fetchChunk(j_decompress_ptr info) noexcept {
    auto* source = reinterpret_cast<SourceManager*>(info->src);
    try {
        const auto chunk = source->reader->next();
        source->pub.next_input_byte = chunk.data();
        source->pub.bytes_in_buffer = chunk.size();
        return true;
    } catch (...) {
        // An exception must not unwind through libjpeg's C frames, so it is parked here and
        // raiseFailure rethrows it after the jump.
        reinterpret_cast<ErrorManager*>(info->err)->readError = std::current_exception();
        return false;
    }
}

boolean fillInput(j_decompress_ptr info) {
    if (!fetchChunk(info))
        jumpOut(reinterpret_cast<j_common_ptr>(info));
    if (info->src->bytes_in_buffer == 0) {
        // Truncated: libjpeg would invent an end marker and grey rows.
        WARNMS(info, JWRN_JPEG_EOF);
    }
    // WARNMS ends in onMessage, which jumps for this code, so TRUE is returned only with bytes in
    // the buffer.
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    auto* source = info->src;
    auto remaining = static_cast<std::size_t>(count);
    // With 300 bytes buffered and 1000 to skip, the first pass uses up the 300 and refills, then
    // 700 come off the new chunk. A skip past the end of the stream leaves through fillInput's
    // jump, so the loop cannot spin on empty chunks.
    while (remaining > source->bytes_in_buffer) {
        remaining -= source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        fillInput(info);
    }
    source->next_input_byte += remaining;
    source->bytes_in_buffer -= remaining;
}

// The spans point into marker data that libjpeg owns, so they are valid only until info is
// destroyed.
std::vector<std::span<const std::uint8_t>> app1Payloads(const jpeg_decompress_struct& info) {
    std::vector<std::span<const std::uint8_t>> app1;
    for (auto marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1)
            app1.emplace_back(marker->data, marker->data_length);
    }
    return app1;
}

// Multiplies two values on a 0 to 255 scale, rounding to nearest: 200 and 150 give 30127 / 255 =
// 118, where plain division gives 117.
std::uint8_t mul255(unsigned a, unsigned b) {
    return std::uint8_t((a * b + 127) / 255);
}

} // namespace

JpegPhotoDecoder::JpegPhotoDecoder(ByteReader& reader, const DecodeLimits& limits,
                                   int minimumUprightWidth) {
    // The handlers must be in place before jpeg_create_decompress, which already reports its own
    // failures through them.
    info_.err = jpeg_std_error(&error_.pub);
    error_.pub.error_exit = jumpOut;
    error_.pub.emit_message = onMessage;
    if (setjmp(error_.jump)) {
        // The destructor does not run for a throwing constructor.
        jpeg_destroy_decompress(&info_);
        raiseFailure();
    }
    jpeg_create_decompress(&info_);
    info_.mem->max_memory_to_use = static_cast<long>(limits.maxDecoderMemory);
    source_.reader = &reader;
    source_.pub.init_source = initSource;
    source_.pub.fill_input_buffer = fillInput;
    source_.pub.skip_input_data = skipInput;
    source_.pub.resync_to_restart = jpeg_resync_to_restart;
    source_.pub.term_source = termSource;
    info_.src = &source_.pub;
    // libjpeg discards APP1 segments unless told to keep them before the header is read. 0xFFFF
    // covers the longest payload a 16-bit segment length can declare.
    jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
    readHeader(limits, minimumUprightWidth);
}

void JpegPhotoDecoder::readHeader(const DecodeLimits& limits, int minimumUprightWidth) {
    if (setjmp(error_.jump)) {
        jpeg_destroy_decompress(&info_);
        raiseFailure();
    }
    if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK)
        jumpOut(reinterpret_cast<j_common_ptr>(&info_));
    // Checked before jpeg_start_decompress, which allocates working buffers for the declared size.
    if (std::uint64_t(info_.image_width) * info_.image_height > limits.maxPixels) {
        const ImageTooLargeError error(info_.image_width, info_.image_height, limits.maxPixels);
        jpeg_destroy_decompress(&info_);
        throw error;
    }
    cmyk_ = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    adobeInverted_ = info_.saw_Adobe_marker;
    // libjpeg converts YCCK to CMYK but neither of them to RGB, so readRows does that last step
    // itself.
    info_.out_color_space = cmyk_ ? JCS_CMYK : JCS_RGB;

    // A temporary: nothing with a destructor may be alive when libjpeg jumps back out.
    exif_ = collectExif(app1Payloads(info_));
    // Needs the orientation from exif_, and must precede jpeg_start_decompress, which fixes the
    // output size.
    if (minimumUprightWidth > 0)
        chooseScale(minimumUprightWidth);

    jpeg_start_decompress(&info_);
    width_ = static_cast<int>(info_.output_width);
    height_ = static_cast<int>(info_.output_height);
}

void JpegPhotoDecoder::chooseScale(int minimumUprightWidth) {
    // Orientations 5 to 8 turn the stored height into the upright width.
    const bool transposed = exif_.orientation && *exif_.orientation >= 5 && *exif_.orientation <= 8;
    const std::uint64_t upright = transposed ? info_.image_height : info_.image_width;
    // Capped at the stored size, so the loop below can always reach it: asking for 3000 from 2000
    // stored ends at 8/8.
    const std::uint64_t wanted =
        std::min<std::uint64_t>(std::uint64_t(minimumUprightWidth), upright);
    // libjpeg-turbo scales by M/8 and rounds the output size up.
    unsigned eighths = 1;
    // For 4000 stored and 1000 wanted, 1/8 gives 500 and 2/8 gives 1000, so the loop stops at 2.
    while (eighths < 8 && (upright * eighths + 7) / 8 < wanted)
        ++eighths;
    info_.scale_num = eighths;
    info_.scale_denom = 8;
    if (eighths < 8) {
        // At a small fraction of the stored size the faster transforms lose nothing visible.
        info_.dct_method = JDCT_IFAST;
        info_.do_fancy_upsampling = FALSE;
    }
}

JpegPhotoDecoder::~JpegPhotoDecoder() {
    jpeg_destroy_decompress(&info_);
}

void JpegPhotoDecoder::raiseFailure() {
    // Comes first because jumpOut writes a message for a failed read too, and that text would hide
    // the real cause.
    if (error_.readError)
        std::rethrow_exception(error_.readError);
    throw CorruptImageError(std::string("JPEG: ") + error_.message);
}

int JpegPhotoDecoder::readRows(std::uint8_t* rows, int maxRows) {
    if (info_.output_scanline >= info_.output_height)
        return 0;
    const std::size_t rgbStride = std::size_t(width_) * 3;
    // CMYK needs four bytes a pixel and the caller's rows hold three, so it is decoded into a
    // buffer of its own.
    if (cmyk_ && cmykRows_.size() < std::size_t(width_) * 4 * maxRows)
        cmykRows_.resize(std::size_t(width_) * 4 * maxRows);
    std::uint8_t* target = cmyk_ ? cmykRows_.data() : rows;
    const std::size_t stride = cmyk_ ? std::size_t(width_) * 4 : rgbStride;

    if (setjmp(error_.jump))
        raiseFailure();
    JSAMPROW pointers[32];
    const int batch = maxRows < 32 ? maxRows : 32;
    for (int i = 0; i < batch; ++i)
        pointers[i] = target + stride * i;
    // libjpeg may deliver fewer rows than asked for, so only the returned count is converted and
    // reported.
    const int got = static_cast<int>(jpeg_read_scanlines(&info_, pointers, batch));

    if (cmyk_) {
        for (int r = 0; r < got; ++r) {
            const std::uint8_t* in = cmykRows_.data() + stride * r;
            std::uint8_t* out = rows + rgbStride * r;
            for (int x = 0; x < width_; ++x, in += 4, out += 3) {
                // Adobe writers store CMYK inverted: the values are already 255 - ink.
                const unsigned c = adobeInverted_ ? in[0] : 255u - in[0];
                const unsigned m = adobeInverted_ ? in[1] : 255u - in[1];
                const unsigned y = adobeInverted_ ? in[2] : 255u - in[2];
                const unsigned k = adobeInverted_ ? in[3] : 255u - in[3];
                // Without ink both factors are 255 and the channel is 255; k at 0 turns all three
                // channels black.
                out[0] = mul255(c, k);
                out[1] = mul255(m, k);
                out[2] = mul255(y, k);
            }
        }
    }
    return got;
}

void JpegPhotoDecoder::finish() {
    if (setjmp(error_.jump))
        raiseFailure();
    // libjpeg reports an error here if rows are still undelivered. It reads on to the end marker,
    // so a stream cut off after the last row also fails.
    jpeg_finish_decompress(&info_);
}

} // namespace snapvane::imaging
