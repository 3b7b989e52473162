/*
 * Shrinks an image that arrives in stored rows from the top down, averaging blocks of pixels and
 * turning the result upright on the way. The constructor splits both axes into spans: sweep spans
 * group stored rows, line spans group pixels within a row. addRow() sums the rows of each open
 * sweep span, and after its last row emit() averages it into one output row, or one output column
 * if the image is transposed. Columns are written in batches, so take() must come after the last
 * row to flush the rest.
 */
#include "app/upload/area_resampler.h"

#include <algorithm>
#include <limits>

namespace snapvane::upload {

namespace {

// Maps spans of an upright axis to the stored axis; a mirrored axis reverses them, so the
// result is re-ordered by begin to keep the row sweep monotonic.
std::vector<std::pair<AxisSpan, int>> storedSpans(int length, int target, bool mirrored) {
    const auto spans = areaSpans(length, target);
    std::vector<std::pair<AxisSpan, int>> out;
    out.reserve(spans.size());
    for (int i = 0; i < static_cast<int>(spans.size()); ++i) {
        const auto s = spans[i];
        // Spans exclude their end. On a mirrored axis of length 10, the upright span 0 to 3
        // becomes 7 to 10 but keeps its target index.
        out.push_back({mirrored ? AxisSpan{length - s.end, length - s.begin} : s, i});
    }
    if (mirrored)
        std::reverse(out.begin(), out.end());
    return out;
}

// Exact n / d for 32-bit n and d >= 2 with c = ceil(2^64 / d): floor(c * n / 2^64) == n / d
// (Lemire, Kaser, Kurz 2019, "Faster remainder by direct computation", theorem 1 with F = 64).
std::uint64_t magicFor(std::uint64_t d) {
    // For d = 4 this is 2^62, and 10 * 2^62 / 2^64 rounds down to 2, as 10 / 4 does. For d = 1 the
    // factor would be 2^64, which does not fit, so 0 marks "leave n as it is".
    return d < 2 ? 0 : std::numeric_limits<std::uint64_t>::max() / d + 1;
}

inline std::uint32_t divide(std::uint32_t n, std::uint64_t magic) {
#if defined(__SIZEOF_INT128__)
    return magic == 0
               ? n
               : static_cast<std::uint32_t>((static_cast<unsigned __int128>(magic) * n) >> 64);
#else
    // Without a 128-bit type the divisor is recovered from the factor, 2^62 giving 3 + 1 = 4, and
    // an ordinary division follows.
    return magic == 0 ? n
                      : static_cast<std::uint32_t>(
                            n / (std::numeric_limits<std::uint64_t>::max() / magic + 1));
#endif
}

} // namespace

AreaResampler::AreaResampler(const UploadGeometry& geometry) : geometry_(geometry) {
    const int t = geometry.transform;
    // Which upright axis runs along the stored rows, and which of them is mirrored (EXIF
    // meanings: 2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter turn clockwise,
    // 7 transverse, 8 quarter turn counter-clockwise).
    const bool transposed = geometry.transposes();
    const bool mirrorX = t == 2 || t == 3 || t == 6 || t == 7;
    const bool mirrorY = t == 3 || t == 4 || t == 7 || t == 8;
    const auto uprightX = storedSpans(geometry.uprightWidth, geometry.width, mirrorX);
    const auto uprightY = storedSpans(geometry.uprightHeight, geometry.height, mirrorY);
    // For transform 6, stored rows run along upright x backwards, so the first rows to arrive fill
    // the rightmost output columns.
    const auto& sweep = transposed ? uprightX : uprightY;
    const auto& line = transposed ? uprightY : uprightX;
    int maxSweep = 0;
    int maxLine = 0;
    for (const auto& [s, i] : sweep) {
        sweep_.push_back({s.begin, s.end, i});
        maxSweep = std::max(maxSweep, s.end - s.begin);
    }
    for (const auto& [s, i] : line) {
        line_.push_back({s.begin, s.end, i});
        maxLine = std::max(maxLine, s.end - s.begin);
    }
    // The largest sum of one channel is 255 times the pixels in a block. A block of 4104 x 4104
    // still fits 32 bits, one of 4105 x 4105 does not and needs the slower 64-bit path.
    wideSums_ = 255ull * std::uint64_t(maxSweep) * std::uint64_t(maxLine) >
                std::numeric_limits<std::uint32_t>::max();
    out_.width = geometry.width;
    out_.height = geometry.height;
    out_.rgb.resize(std::size_t(std::max(geometry.width, 0)) * std::max(geometry.height, 0) * 3);
}

void AreaResampler::addRows(const std::uint8_t* rows, int count) {
    const std::size_t stride = std::size_t(geometry_.storedWidth) * 3;
    for (int i = 0; i < count; ++i)
        addRow(rows + stride * i);
}

void AreaResampler::addRow(const std::uint8_t* row) {
    const std::size_t values = std::size_t(geometry_.storedWidth) * 3;
    // Spans open only when their begin equals the current row, which is why sweep_ must be sorted
    // by begin. Several may begin on the same row.
    while (nextSweep_ < sweep_.size() && sweep_[nextSweep_].begin == row_) {
        std::size_t acc = 0;
        // A span of one row is averaged straight from the input, so it takes no accumulator and
        // its acc of 0 is never read.
        if (sweep_[nextSweep_].end - sweep_[nextSweep_].begin > 1) {
            if (freeAccumulators_.empty()) {
                accumulators_.emplace_back(values);
                acc = accumulators_.size() - 1;
            } else {
                acc = freeAccumulators_.back();
                freeAccumulators_.pop_back();
            }
        }
        open_.push_back({nextSweep_, acc});
        ++nextSweep_;
    }
    // k advances only past spans that stay open; erasing a finished one moves the next into its
    // place.
    for (std::size_t k = 0; k < open_.size();) {
        const Span& span = sweep_[open_[k].span];
        const auto rows = static_cast<std::uint32_t>(span.end - span.begin);
        if (rows == 1) {
            if (wideSums_)
                emit<std::uint64_t>(row, 1, span.target);
            else
                emit<std::uint32_t>(row, 1, span.target);
        } else {
            std::uint32_t* acc = accumulators_[open_[k].accumulator].data();
            if (row_ == span.begin) {
                // The first row overwrites rather than adds, because a reused accumulator still
                // holds the sums of an earlier span.
                for (std::size_t i = 0; i < values; ++i)
                    acc[i] = row[i];
            } else {
                for (std::size_t i = 0; i < values; ++i)
                    acc[i] += row[i];
            }
            // A span from 4 to 7 is set at row 4, added to at rows 5 and 6, and emitted at row 6
            // with rows = 3.
            if (row_ + 1 != span.end) {
                ++k;
                continue;
            }
            if (wideSums_)
                emit<std::uint64_t>(acc, rows, span.target);
            else
                emit<std::uint32_t>(acc, rows, span.target);
            // Returned only after emit() has read it, for a span that begins on a later row.
            freeAccumulators_.push_back(open_[k].accumulator);
        }
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
    }
    ++row_;
}

const std::vector<std::uint64_t>& AreaResampler::dividers(std::uint32_t rows) {
    for (int i = 0; i < 2; ++i) {
        if (dividerRows_[i] == rows)
            return dividerTables_[i];
    }
    // Spans come in at most two lengths per axis, so two cached tables nearly always suffice.
    const int slot = dividerVictim_;
    // The two slots are replaced in turn. A returned table therefore stays valid only until later
    // calls reuse its slot; emitLine() is done with it before that.
    dividerVictim_ ^= 1;
    dividerRows_[slot] = rows;
    auto& table = dividerTables_[slot];
    table.resize(line_.size());
    // Each entry divides by the pixel count of its block: 3 rows and a line span of 2 pixels give
    // the factor for 6.
    for (std::size_t i = 0; i < line_.size(); ++i)
        table[i] = magicFor(std::uint64_t(rows) * std::uint64_t(line_[i].end - line_[i].begin));
    return table;
}

template <typename Sum, typename In>
void AreaResampler::emit(const In* row, std::uint32_t rows, int target) {
    // An upright image needs no detour, as each finished line is a whole output row.
    if (!geometry_.transposes()) {
        emitLine<Sum>(row, rows, out_.rgb.data() + std::size_t(target) * geometry_.width * 3);
        return;
    }
    // A finished line is an output column here. Written singly, it would touch every output row
    // for just three bytes, so columns are gathered until columnBatch of them wait.
    const std::size_t column = std::size_t(geometry_.height) * 3;
    if (columns_.empty())
        columns_.resize(column * columnBatch);
    emitLine<Sum>(row, rows, columns_.data() + column * columnTargets_.size());
    columnTargets_.push_back(target);
    // Flushing at exactly a full batch keeps the next column within the buffer.
    if (columnTargets_.size() == columnBatch)
        flushColumns();
}

void AreaResampler::flushColumns() {
    const std::size_t column = std::size_t(geometry_.height) * 3;
    const std::size_t stride = std::size_t(geometry_.width) * 3;
    std::uint8_t* out = out_.rgb.data();
    // Goes row by row through the output, so that each row is visited once per batch. With width
    // 200, row 2 of a column with target 5 lands at byte 2 * 600 + 15 = 1215. Targets may come in
    // descending order, as they do when the sweep is mirrored.
    for (std::size_t y = 0; y < std::size_t(geometry_.height); ++y) {
        for (std::size_t k = 0; k < columnTargets_.size(); ++k) {
            const std::uint8_t* from = columns_.data() + column * k + y * 3;
            std::uint8_t* to = out + y * stride + std::size_t(columnTargets_[k]) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    columnTargets_.clear();
}

// Averages one finished block of stored rows along the line spans into out, one pixel per
// span at its target index.
template <typename Sum, typename In>
void AreaResampler::emitLine(const In* row, std::uint32_t rows, std::uint8_t* out) {
    // The factors are exact only for 32-bit sums, so the wide path below uses plain division.
    if constexpr (sizeof(Sum) == 4) {
        const auto& magic = dividers(rows);
        for (std::size_t i = 0; i < line_.size(); ++i) {
            const Span& span = line_[i];
            Sum r = 0, g = 0, b = 0;
            const In* p = row + std::size_t(span.begin) * 3;
            // Spans are nearly always one to three pixels wide; unrolled, they cost far less.
            switch (span.end - span.begin) {
            case 1:
                r = p[0], g = p[1], b = p[2];
                break;
            case 2:
                r = Sum(p[0]) + p[3], g = Sum(p[1]) + p[4], b = Sum(p[2]) + p[5];
                break;
            case 3:
                r = Sum(p[0]) + p[3] + p[6], g = Sum(p[1]) + p[4] + p[7],
                b = Sum(p[2]) + p[5] + p[8];
                break;
            default:
                for (const In* e = row + std::size_t(span.end) * 3; p != e; p += 3) {
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            }
            // Division drops the fraction: a block of 2 x 2 with reds 10, 11, 11 and 11 sums to 43
            // and gives 10.
            std::uint8_t* px = out + std::size_t(span.target) * 3;
            // Averages of bytes never exceed 255, so the clamp to 0..255 is implicit.
            px[0] = static_cast<std::uint8_t>(divide(r, magic[i]));
            px[1] = static_cast<std::uint8_t>(divide(g, magic[i]));
            px[2] = static_cast<std::uint8_t>(divide(b, magic[i]));
        }
    } else {
        for (const Span& span : line_) {
            Sum r = 0, g = 0, b = 0;
            for (int s = span.begin; s < span.end; ++s) {
                r += row[std::size_t(s) * 3];
                g += row[std::size_t(s) * 3 + 1];
                b += row[std::size_t(s) * 3 + 2];
            }
            // Multiplied as Sum, so the pixel count of a very large block does not overflow
            // either.
            const Sum count = Sum(rows) * Sum(span.end - span.begin);
            std::uint8_t* px = out + std::size_t(span.target) * 3;
            px[0] = static_cast<std::uint8_t>(r / count);
            px[1] = static_cast<std::uint8_t>(g / count);
            px[2] = static_cast<std::uint8_t>(b / count);
        }
    }
}

UploadImage AreaResampler::take() {
    // The last batch is seldom full, and its columns would otherwise be missing from the image.
    if (!columnTargets_.empty())
        flushColumns();
    columns_ = {};
    // Moves the result out, so the resampler cannot be fed or taken from again.
    return std::move(out_);
}

} // namespace snapvane::upload
