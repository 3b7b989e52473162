#pragma once

#include "app/upload/upload_geometry.h"
#include "app/upload/upload_image.h"

#include <cstdint>
#include <vector>

namespace snapvane::upload {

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

    void addRow(const std::uint8_t* row);
    template <typename Sum, typename In> void emit(const In* row, std::uint32_t rows, int target);
    template <typename Sum, typename In>
    void emitLine(const In* row, std::uint32_t rows, std::uint8_t* out);
    void flushColumns();
    const std::vector<std::uint64_t>& dividers(std::uint32_t rows);

    UploadGeometry geometry_;
    std::vector<Span> sweep_; // spans of stored rows, ordered by begin
    std::vector<Span> line_;  // spans of stored columns
    std::size_t nextSweep_ = 0;
    int row_ = 0;
    bool wideSums_ = false;
    std::vector<OpenBlock> open_;
    std::vector<std::vector<std::uint32_t>> accumulators_;
    std::vector<std::size_t> freeAccumulators_;
    std::uint32_t dividerRows_[2] = {0, 0};
    std::vector<std::uint64_t> dividerTables_[2];
    int dividerVictim_ = 0;
    UploadImage out_;
    // Turned photos finish one output column at a time; a few are gathered and written out
    // together so that the writes run along output rows instead of striding down a column.
    static constexpr std::size_t columnBatch = 16;
    std::vector<std::uint8_t> columns_;
    std::vector<int> columnTargets_;
};

} // namespace snapvane::upload
