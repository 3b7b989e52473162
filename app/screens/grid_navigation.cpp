/*
 * Translates Qt key codes into grid moves and the view's height into rows, then leaves the index
 * arithmetic to GridPaging.
 */
#include "app/screens/grid_navigation.h"

#include "app/screens/grid_paging.h"

#include <cmath>

namespace snapvane::screens {

int GridNavigation::targetForKey(int key, int current, int count, int columns, double visibleHeight,
                                 double cellHeight) const {
    using Move = screens::GridPaging::Move;
    Move move;
    switch (key) {
    case Qt::Key_Home:
        move = Move::first;
        break;
    case Qt::Key_End:
        move = Move::last;
        break;
    case Qt::Key_PageUp:
        move = Move::pageUp;
        break;
    case Qt::Key_PageDown:
        move = Move::pageDown;
        break;
    default:
        return -1;
    }
    // Only whole rows count: 350 over 100 gives 3. A cell height of zero would divide by zero, so
    // it counts as one row.
    const int rows = cellHeight > 0 ? int(std::floor(visibleHeight / cellHeight)) : 1;
    return screens::GridPaging::target(move, current, count, columns, rows);
}

} // namespace snapvane::screens
