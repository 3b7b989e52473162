/*
 * Turns a PNG stream into 8-bit RGB rows with libpng, which gets its bytes through readData from
 * the chunks of a ByteReader. Errors leave libpng by longjmp: a message or an exception is stored
 * in the shared Context, and the method that set the jump target throws it. The constructor reads
 * the header and sets up the transforms that make each row width * 3 bytes. readRows then streams
 * the rows, or decodes an interlaced picture whole on its first call and copies from that; finish
 * comes last.
 */
#include "app/imaging/png_photo_decoder.h"

#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/image_too_large_error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace snapvane::imaging {

namespace {

using Context = PngPhotoDecoder::Context;

constexpr png_uint_32 maxSide = 1'000'000;
constexpr png_alloc_size_t maxAncillaryChunk = 8 * 1024 * 1024;
// No single allocation of libpng's needs more: a row of the widest allowed image at 16-bit RGBA
// is 8 MB. libpng does not hold text chunks to the chunk limit above, so a chunk that claims
// gigabytes would otherwise be allocated whole before its missing bytes are noticed.
constexpr png_alloc_size_t maxLibpngAllocation = 2 * (std::size_t(maxSide) * 8 + 64);

// The limit works out at 16,000,128 bytes; for anything larger libpng gets null and treats it as
// out of memory.
png_voidp boundedMalloc(png_structp, png_alloc_size_t size) {
    return size <= maxLibpngAllocation ? std::malloc(size) : nullptr;
}

void boundedFree(png_structp, png_voidp pointer) {
    std::free(pointer);
}

// libpng requires that this handler does not return, so the text is stored first and raiseFailure
// uses it after the jump.
void onError(png_structp png, png_const_charp message) {
    static_cast<Context*>(png_get_error_ptr(png))->message = message ? message : "";
    png_longjmp(png, 1);
}

// Without a handler libpng would print its warnings to stderr; decoding goes on either way.
void onWarning(png_structp, png_const_charp) {}

bool fetchChunk(Context* context) noexcept {
    try {
        context->chunk = context->reader->next();
        return true;
    } catch (...) {
        // Failure is reported by the return value, so that readData makes the jump after this
        // catch block has been left.
        context->readError = std::current_exception();
        return false;
    }
}

void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* context = static_cast<Context*>(png_get_io_ptr(png));
    // libpng expects exactly length bytes: if 10 are wanted and the chunk has 4 left, those are
    // copied and 6 come from the next one.
    while (length > 0) {
        if (context->chunk.empty()) {
            if (!fetchChunk(context))
                png_longjmp(png, 1);
            // A chunk that is still empty after a fetch means the end of the stream.
            if (context->chunk.empty())
                png_error(png, "truncated");
        }
        const std::size_t take = std::min(length, context->chunk.size());
        std::memcpy(out, context->chunk.data(), take);
        context->chunk = context->chunk.subspan(take);
        out += take;
        length -= take;
    }
}

} // namespace

PngPhotoDecoder::PngPhotoDecoder(ByteReader& reader, const DecodeLimits& limits) {
    context_.reader = &reader;
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context_, onError, onWarning, nullptr,
                                    boundedMalloc, boundedFree);
    if (png_)
        info_ = png_create_info_struct(png_);
    if (!png_ || !info_) {
        // Accepts null pointers, so it serves whichever of the two creations failed.
        png_destroy_read_struct(&png_, &info_, nullptr);
        throw std::bad_alloc();
    }
    readHeader(limits);
}

PngPhotoDecoder::~PngPhotoDecoder() {
    png_destroy_read_struct(&png_, &info_, nullptr);
}

void PngPhotoDecoder::raiseFailure() {
    // A size beyond the pixel limit arrives here too, and rethrowing keeps its type and numbers.
    if (context_.readError)
        std::rethrow_exception(context_.readError);
    throw CorruptImageError("PNG: " + context_.message);
}

void PngPhotoDecoder::readHeader(const DecodeLimits& limits) {
    if (setjmp(png_jmpbuf(png_))) {
        png_destroy_read_struct(&png_, &info_, nullptr);
        raiseFailure();
    }
    png_set_read_fn(png_, &context_, readData);
    // Both limits must be set before png_read_info, which parses the header and the chunks before
    // the pixels.
    png_set_user_limits(png_, maxSide, maxSide);
    png_set_chunk_malloc_max(png_, maxAncillaryChunk);
    png_read_info(png_, info_);

    const png_uint_32 width = png_get_image_width(png_, info_);
    const png_uint_32 height = png_get_image_height(png_, info_);
    // Two sides at the allowed maximum make 10^12 pixels, which 32 bits cannot hold.
    if (std::uint64_t(width) * height > limits.maxPixels) {
        // Travels past the jump like a read error, so that the size is not lost.
        context_.readError =
            std::make_exception_ptr(ImageTooLargeError(width, height, limits.maxPixels));
        png_error(png_, "declared size beyond the pixel limit");
    }
    const int colorType = png_get_color_type(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);

    // Each step brings one stored form closer to 8-bit RGB: a 2-bit grey sample of 2 becomes 170
    // and is then repeated for three channels.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png_);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png_);
    if (depth == 16)
        png_set_scale_16(png_);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png_);
    // Also drops the alpha that a tRNS chunk would add while expanding.
    png_set_strip_alpha(png_);
    // Returns the number of passes, 7 for an interlaced image and 1 otherwise.
    interlaced_ = png_set_interlace_handling(png_) > 1;
    png_read_update_info(png_, info_);
    // The row buffers are laid out for width * 3 bytes, so a longer row would be written past its
    // place.
    if (png_get_rowbytes(png_, info_) != std::size_t(width) * 3)
        png_error(png_, "unexpected row layout");
    // Only interlaced images are held whole: 4000 x 3000 pixels take 36,000,000 bytes.
    if (interlaced_ && std::uint64_t(width) * height * 3 > limits.maxDecoderMemory)
        png_error(png_, "interlaced image beyond the memory limit");
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
}

// The pixels of a row can arrive over several passes, so the whole picture is decoded before the
// first row is handed out.
void PngPhotoDecoder::decodeInterlaced() {
    whole_.resize(std::size_t(width_) * 3 * height_);
    rowPointers_.resize(height_);
    for (int y = 0; y < height_; ++y)
        rowPointers_[y] = whole_.data() + std::size_t(width_) * 3 * y;
    readWhole();
    rowPointers_ = {};
}

void PngPhotoDecoder::readWhole() {
    if (setjmp(png_jmpbuf(png_)))
        raiseFailure();
    png_read_image(png_, rowPointers_.data());
}

int PngPhotoDecoder::readRows(std::uint8_t* rows, int maxRows) {
    // A height of 20 read in batches of 16 gives 16, then 4, then 0.
    const int count = std::min(maxRows, height_ - nextRow_);
    if (count <= 0)
        return 0;
    const std::size_t stride = std::size_t(width_) * 3;
    if (interlaced_) {
        // An empty buffer marks that the picture has not been decoded yet.
        if (whole_.empty())
            decodeInterlaced();
        std::memcpy(rows, whole_.data() + stride * nextRow_, stride * count);
        nextRow_ += count;
        return count;
    }
    readStreamed(rows, stride, count);
    // Reached only when all count rows were read, since a failure in readStreamed throws.
    nextRow_ += count;
    return count;
}

void PngPhotoDecoder::readStreamed(std::uint8_t* rows, std::size_t stride, int count) {
    if (setjmp(png_jmpbuf(png_)))
        raiseFailure();
    for (int i = 0; i < count; ++i)
        png_read_row(png_, rows + stride * i, nullptr);
}

void PngPhotoDecoder::finish() {
    // The decoded interlaced rows are dropped here, so finish belongs after readRows has returned
    // 0.
    whole_ = {};
    if (setjmp(png_jmpbuf(png_)))
        raiseFailure();
    // Reads the chunks up to the end of the PNG, so a file cut off after its pixels fails here.
    png_read_end(png_, nullptr);
}

} // namespace snapvane::imaging
