#include "app/screens/grid_paging.h"

#include <algorithm>

namespace snapvane::screens {

int GridPaging::target(Move move, int current, int count, int columns, int visibleRows) {
    if (count <= 0)
        return -1;
    const int last = count - 1;
    current = std::clamp(current, 0, last);
    // A view shorter than one row still moves by a row, or the keys would do nothing.
    const int page = std::max(1, columns) * std::max(1, visibleRows);
    switch (move) {
    case Move::first:
        return 0;
    case Move::last:
        return last;
    case Move::pageUp:
        return current - page >= 0 ? current - page : current % std::max(1, columns);
    case Move::pageDown:
        return std::min(current + page, last);
    }
    return current;
}

} // namespace snapvane::screens
