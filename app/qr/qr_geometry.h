#pragma once

namespace snapvane::qr {

// Where a QR symbol of `modules` modules per side lands in the square picture. Module size and
// start are multiples of a half and a quarter pixel, so they are kept exactly as integers.
struct QrGeometry {
    static constexpr int pictureSize = 2000;

    int modules = 0;
    int moduleHalves = 0;  // module size in half pixels
    int startQuarters = 0; // symbol start on both axes in quarter pixels, may be negative

    double moduleSize() const { return moduleHalves / 2.0; }
    double start() const { return startQuarters / 4.0; }

    // Module size = pictureSize / modules rounded to the nearest half pixel, symbol centred.
    // Where that would cut more than half a module off each edge (versions 32, 38 and 40),
    // the module size is rounded down to the half pixel instead, so the symbol still scans.
    static QrGeometry forModules(int modules);
};

} // namespace snapvane::qr
