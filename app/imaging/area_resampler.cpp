#include "app/imaging/area_resampler.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace snapvane::imaging {

namespace {

// Maps spans of an upright axis to the stored axis; a mirrored axis reverses them, so the
// result is re-ordered by begin to keep the row sweep monotonic.
std::vector<std::pair<AxisSpan, int>> storedSpans(int length, int target, bool mirrored) {
    const auto spans = areaSpans(length, target);
    std::vector<std::pair<AxisSpan, int>> out;
    out.reserve(spans.size());
    for (int i = 0; i < static_cast<int>(spans.size()); ++i) {
        const auto s = spans[i];
        out.push_back({mirrored ? AxisSpan{length - s.end, length - s.begin} : s, i});
    }
    if (mirrored)
        std::reverse(out.begin(), out.end());
    return out;
}

// Exact n / d for 32-bit n and d >= 2 with c = ceil(2^64 / d): floor(c * n / 2^64) == n / d
// (Lemire, Kaser, Kurz 2019, "Faster remainder by direct computation", theorem 1 with F = 64).
std::uint64_t magicFor(std::uint64_t d) {
    return d < 2 ? 0 : std::numeric_limits<std::uint64_t>::max() / d + 1;
}

inline std::uint32_t divide(std::uint32_t n, std::uint64_t magic) {
#if defined(__SIZEOF_INT128__)
    return magic == 0
               ? n
               : static_cast<std::uint32_t>((static_cast<unsigned __int128>(magic) * n) >> 64);
#else
    return magic == 0 ? n
                      : static_cast<std::uint32_t>(
                            n / (std::numeric_limits<std::uint64_t>::max() / magic + 1));
#endif
}

// Averages n spans of W pixels each, laid end to end from the line's start, dividing by a
// shift or by multiplication. A fixed W lets the compiler unroll what is, with the column sums,
// the whole cost of resampling.
template <typename In, int W, bool shifted>
void averageFixed(const In* in, std::uint8_t* out, std::size_t n, int shift, std::uint64_t magic) {
    for (std::size_t i = 0; i < n; ++i, in += 3 * W, out += 3) {
        std::uint32_t r = in[0], g = in[1], b = in[2];
        for (int k = 1; k < W; ++k) {
            r += in[3 * k];
            g += in[3 * k + 1];
            b += in[3 * k + 2];
        }
        if constexpr (shifted) {
            out[0] = static_cast<std::uint8_t>(r >> shift);
            out[1] = static_cast<std::uint8_t>(g >> shift);
            out[2] = static_cast<std::uint8_t>(b >> shift);
        } else {
            out[0] = static_cast<std::uint8_t>(divide(r, magic));
            out[1] = static_cast<std::uint8_t>(divide(g, magic));
            out[2] = static_cast<std::uint8_t>(divide(b, magic));
        }
    }
}

template <typename In, bool shifted>
bool averageUniform(int width, const In* in, std::uint8_t* out, std::size_t n, int shift,
                    std::uint64_t magic) {
    switch (width) {
    case 1:
        averageFixed<In, 1, shifted>(in, out, n, shift, magic);
        return true;
    case 2:
        averageFixed<In, 2, shifted>(in, out, n, shift, magic);
        return true;
    case 3:
        averageFixed<In, 3, shifted>(in, out, n, shift, magic);
        return true;
    case 4:
        averageFixed<In, 4, shifted>(in, out, n, shift, magic);
        return true;
    default:
        return false;
    }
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
    const auto& sweep = transposed ? uprightX : uprightY;
    const auto& line = transposed ? uprightY : uprightX;
    lineReversed_ = transposed ? mirrorY : mirrorX;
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
    if (!line_.empty()) {
        const int w = line_[0].end - line_[0].begin;
        uniformWidth_ = w;
        for (std::size_t i = 0; i < line_.size(); ++i) {
            if (line_[i].begin != int(i) * w || line_[i].end != int(i + 1) * w) {
                uniformWidth_ = 0;
                break;
            }
        }
    }
    if (255ull * std::uint64_t(maxSweep) * std::uint64_t(maxLine) >
        std::numeric_limits<std::uint32_t>::max())
        precision_ = Precision::bits64;
    else if (255ull * std::uint64_t(maxSweep) <= std::numeric_limits<std::uint16_t>::max())
        precision_ = Precision::bits16;
    averages_.resize(line_.size() * 3);
    out_.width = geometry.width;
    out_.height = geometry.height;
    out_.rgb.resize(std::size_t(std::max(geometry.width, 0)) * std::max(geometry.height, 0) * 3);
}

template <> std::vector<std::vector<std::uint16_t>>& AreaResampler::accumulators() {
    return accumulators16_;
}

template <> std::vector<std::vector<std::uint32_t>>& AreaResampler::accumulators() {
    return accumulators32_;
}

template <> std::vector<std::vector<std::uint64_t>>& AreaResampler::accumulators() {
    return accumulators64_;
}

void AreaResampler::addRows(const std::uint8_t* rows, int count) {
    const std::size_t stride = std::size_t(geometry_.storedWidth) * 3;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* row = rows + stride * i;
        switch (precision_) {
        case Precision::bits16:
            addRow<std::uint16_t, std::uint32_t>(row);
            break;
        case Precision::bits32:
            addRow<std::uint32_t, std::uint32_t>(row);
            break;
        case Precision::bits64:
            addRow<std::uint64_t, std::uint64_t>(row);
            break;
        }
    }
}

template <typename Acc, typename Sum> void AreaResampler::addRow(const std::uint8_t* row) {
    const std::size_t values = std::size_t(geometry_.storedWidth) * 3;
    auto& blocks = accumulators<Acc>();
    while (nextSweep_ < sweep_.size() && sweep_[nextSweep_].begin == row_) {
        std::size_t acc = 0;
        if (sweep_[nextSweep_].end - sweep_[nextSweep_].begin > 1) {
            if (freeAccumulators_.empty()) {
                blocks.emplace_back(values);
                acc = blocks.size() - 1;
            } else {
                acc = freeAccumulators_.back();
                freeAccumulators_.pop_back();
            }
        }
        open_.push_back({nextSweep_, acc});
        ++nextSweep_;
    }
    for (std::size_t k = 0; k < open_.size();) {
        const Span& span = sweep_[open_[k].span];
        const auto rows = static_cast<std::uint32_t>(span.end - span.begin);
        if (rows == 1) {
            emit<std::uint8_t, Sum>(row, 1, open_[k].span);
        } else {
            Acc* acc = blocks[open_[k].accumulator].data();
            if (row_ == span.begin) {
                for (std::size_t i = 0; i < values; ++i)
                    acc[i] = row[i];
            } else {
                for (std::size_t i = 0; i < values; ++i)
                    acc[i] += row[i];
            }
            if (row_ + 1 != span.end) {
                ++k;
                continue;
            }
            emit<Acc, Sum>(acc, rows, open_[k].span);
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
    dividerVictim_ ^= 1;
    dividerRows_[slot] = rows;
    auto& table = dividerTables_[slot];
    table.resize(line_.size());
    for (std::size_t i = 0; i < line_.size(); ++i)
        table[i] = magicFor(std::uint64_t(rows) * std::uint64_t(line_[i].end - line_[i].begin));
    return table;
}

// Averages a finished block (the column sums of its rows stored rows) into the output row, or
// the strip column, of sweep span sweep.
template <typename In, typename Sum>
void AreaResampler::emit(const In* columnSums, std::uint32_t rows, std::size_t sweep) {
    const std::size_t n = line_.size();
    if (n == 0)
        return;
    const int target = sweep_[sweep].target;
    const bool transposed = geometry_.transposes();
    std::uint8_t* line = nullptr; // n pixels in target order
    if (!transposed) {
        line = out_.rgb.data() + std::size_t(target) * geometry_.width * 3;
    } else {
        if (stripFilled_ == 0) {
            // Sweep spans finish in order and their targets are consecutive, rising or falling.
            const std::size_t count = std::min(stripWidth, sweep_.size() - sweep);
            stripFirst_ = std::min(target, sweep_[sweep + count - 1].target);
            stripColumns_ = static_cast<int>(count);
            if (strip_.empty())
                strip_.resize(stripWidth * n * 3 + 1); // + 1: flushStrip moves 4 bytes at once
        }
        line = strip_.data() + std::size_t(target - stripFirst_) * n * 3;
    }
    // Line targets run 0, 1, ... or, mirrored, the other way round.
    std::uint8_t* averages = lineReversed_ ? averages_.data() : line;
    average<In, Sum>(columnSums, rows, averages);
    if (lineReversed_) {
        std::uint8_t* px = line + (n - 1) * 3;
        for (std::size_t i = 0; i < n; ++i, px -= 3)
            std::memcpy(px, averages + 3 * i, 3);
    }
    if (transposed && ++stripFilled_ == std::size_t(stripColumns_))
        flushStrip();
}

// The averages of one finished block along the line spans, in span order. Averages of bytes
// never exceed 255, so the clamp to 0..255 is implicit.
template <typename In, typename Sum>
void AreaResampler::average(const In* columnSums, std::uint32_t rows, std::uint8_t* out) {
    const std::size_t n = line_.size();
    if constexpr (sizeof(Sum) == 4) {
        if (uniformWidth_ != 0) {
            const std::uint32_t d = rows * std::uint32_t(uniformWidth_);
            const bool done =
                std::has_single_bit(d)
                    ? averageUniform<In, true>(uniformWidth_, columnSums, out, n,
                                               std::countr_zero(d), 0)
                    : averageUniform<In, false>(uniformWidth_, columnSums, out, n, 0, magicFor(d));
            if (done)
                return;
        }
        const auto& magic = dividers(rows);
        for (std::size_t i = 0; i < n; ++i) {
            const Span& span = line_[i];
            const In* p = columnSums + std::size_t(span.begin) * 3;
            std::uint32_t r = 0, g = 0, b = 0;
            for (const In* e = columnSums + std::size_t(span.end) * 3; p != e; p += 3) {
                r += p[0];
                g += p[1];
                b += p[2];
            }
            out[3 * i] = static_cast<std::uint8_t>(divide(r, magic[i]));
            out[3 * i + 1] = static_cast<std::uint8_t>(divide(g, magic[i]));
            out[3 * i + 2] = static_cast<std::uint8_t>(divide(b, magic[i]));
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const Span& span = line_[i];
            Sum r = 0, g = 0, b = 0;
            for (int s = span.begin; s < span.end; ++s) {
                r += columnSums[std::size_t(s) * 3];
                g += columnSums[std::size_t(s) * 3 + 1];
                b += columnSums[std::size_t(s) * 3 + 2];
            }
            const Sum count = Sum(rows) * Sum(span.end - span.begin);
            out[3 * i] = static_cast<std::uint8_t>(r / count);
            out[3 * i + 1] = static_cast<std::uint8_t>(g / count);
            out[3 * i + 2] = static_cast<std::uint8_t>(b / count);
        }
    }
}

// Writes the strip's columns into the output, one output row at a time: each row's pixels are
// gathered in a small buffer and copied out whole, so the writes to the large output run along
// its rows.
void AreaResampler::flushStrip() {
    const std::size_t column = line_.size() * 3;
    const std::size_t stride = std::size_t(geometry_.width) * 3;
    const std::size_t columns = std::size_t(stripColumns_);
    std::uint8_t* to = out_.rgb.data() + std::size_t(stripFirst_) * 3;
    std::uint8_t buffer[stripWidth * 3 + 1];
    for (std::size_t y = 0; y < line_.size(); ++y, to += stride) {
        const std::uint8_t* from = strip_.data() + y * 3;
        // Four-byte moves: each one's last byte is overwritten by the next pixel.
        for (std::size_t k = 0; k < columns; ++k, from += column)
            std::memcpy(buffer + k * 3, from, 4);
        std::memcpy(to, buffer, columns * 3);
    }
    stripFilled_ = 0;
}

UploadImage AreaResampler::take() {
    if (stripFilled_ != 0)
        flushStrip();
    strip_ = {};
    return std::move(out_);
}

} // namespace snapvane::imaging
