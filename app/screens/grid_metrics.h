#pragma once

namespace snapvane::screens {

// Columns and tile width of a grid whose tiles are at most `extent` wide (a little wider when the
// width demands it), `spacing` apart: n = ceil(width / (extent + spacing)) columns, each
// (width - spacing * (n - 1)) / n wide, never negative.
struct GridMetrics {
    int columns = 0;
    double tileWidth = 0;

    static GridMetrics forWidth(double width, double extent, double spacing);
    // Event tiles: at most 200 wide, 10 apart.
    static GridMetrics events(double width) { return forWidth(width, 200, 10); }
    // Photo thumbnails: 100 wide, 10 apart.
    static GridMetrics thumbnails(double width) { return forWidth(width, 100, 10); }
};

} // namespace snapvane::screens
