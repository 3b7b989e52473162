/*
 * Works out how many columns fill a width and how wide each tile becomes.
 */
#include "app/screens/grid_metrics.h"

#include <algorithm>
#include <cmath>

namespace snapvane::screens {

GridMetrics GridMetrics::forWidth(double width, double extent, double spacing) {
    GridMetrics metrics;
    // Written as a negation so that NaN also yields zero columns.
    if (!(width > 0))
        return metrics;
    // Width 650 with extent 200 and spacing 10 gives ceil(3.1) = 4 columns of (650 - 30) / 4 =
    // 155.
    metrics.columns = static_cast<int>(std::ceil(width / (extent + spacing)));
    metrics.tileWidth = std::max(0.0, (width - spacing * (metrics.columns - 1)) / metrics.columns);
    return metrics;
}

} // namespace snapvane::screens
