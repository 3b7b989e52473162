#pragma once

namespace snapvane::screens {

// Where Home, End, Page Up and Page Down move the current tile of a grid of `count` tiles,
// `columns` to a row, of which `visibleRows` rows fit into the view. A page keeps the column.
struct GridPaging {
    enum class Move { first, last, pageUp, pageDown };

    // The index of the new current tile; -1 when the grid has no tiles.
    static int target(Move move, int current, int count, int columns, int visibleRows);
};

} // namespace snapvane::screens
