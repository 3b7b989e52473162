#pragma once

#include "app/imaging/upload_geometry.h"
#include "app/imaging/upload_image.h"

#include <cstdint>
#include <vector>

namespace snapvane::imaging {

// Turns and area-averages a photo while its rows are decoded, top to bottom as stored, so that
// neither the full decoded image nor an upright copy is ever held. The orientation is folded
// into the source spans: each destination pixel's block is a rectangle of stored pixels, and
// integer sums do not depend on the order they are added in, so the result equals averaging an
// upright copy.
class AreaResampler {
  public:
    explicit AreaResampler(const UploadGeometry& geometry);

    // Feeds the next stored rows (packed RGB, storedWidth * 3 bytes each).
    void addRows(const std::uint8_t* rows, int count);
    // The finished image once every stored row was added.
    UploadImage take();

  private:
    struct Span {
        int begin;
        int end;
        int target;
    };
    struct OpenBlock {
        std::size_t span;
        std::size_t accumulator;
    };
    // Column sums of a block's stored rows, kept as narrow as the block's height allows: the
    // adding runs over every decoded byte.
    enum class Precision { bits16, bits32, bits64 };

    template <typename Acc, typename Sum> void addRow(const std::uint8_t* row);
    template <typename In, typename Sum>
    void emit(const In* columnSums, std::uint32_t rows, std::size_t sweep);
    template <typename In, typename Sum>
    void average(const In* columnSums, std::uint32_t rows, std::uint8_t* out);
    template <typename Acc> std::vector<std::vector<Acc>>& accumulators();
    const std::vector<std::uint64_t>& dividers(std::uint32_t rows);
    void flushStrip();

    UploadGeometry geometry_;
    std::vector<Span> sweep_; // spans of stored rows, ordered by begin
    std::vector<Span> line_;  // spans of stored columns, ordered by begin
    // Set when the line spans tile the stored row evenly from its start, all this many pixels
    // wide: the averaging then takes a fixed-width loop and one divider per block.
    int uniformWidth_ = 0;
    bool lineReversed_ = false; // line targets run right to left
    Precision precision_ = Precision::bits32;
    std::size_t nextSweep_ = 0;
    int row_ = 0;
    std::vector<OpenBlock> open_;
    std::vector<std::vector<std::uint16_t>> accumulators16_;
    std::vector<std::vector<std::uint32_t>> accumulators32_;
    std::vector<std::vector<std::uint64_t>> accumulators64_;
    std::vector<std::size_t> freeAccumulators_;
    std::uint32_t dividerRows_[2] = {0, 0};
    std::vector<std::uint64_t> dividerTables_[2];
    int dividerVictim_ = 0;
    std::vector<std::uint8_t> averages_; // one finished line, in line span order
    UploadImage out_;
    // Turned photos finish one output column per block. A strip of such columns is gathered
    // and then written out along the output's rows: writing each column straight down the
    // output would miss the cache on every pixel.
    static constexpr std::size_t stripWidth = 64;
    std::vector<std::uint8_t> strip_;
    int stripFirst_ = 0; // output column of the strip's first pixel
    int stripColumns_ = 0;
    std::size_t stripFilled_ = 0;
};

} // namespace snapvane::imaging
