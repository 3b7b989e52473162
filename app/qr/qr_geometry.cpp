#include "app/qr/qr_geometry.h"

namespace snapvane::qr {

QrGeometry QrGeometry::forModules(int modules) {
    QrGeometry g;
    g.modules = modules;
    const int halves = 2 * pictureSize;
    // Nearest integer of halves / modules; a tie cannot occur for odd module counts.
    g.moduleHalves = (2 * halves + modules) / (2 * modules);
    const int overhang = modules * g.moduleHalves - halves; // both edges together, half pixels
    if (overhang > g.moduleHalves)
        g.moduleHalves = halves / modules;
    // start = (pictureSize - modules * size) / 2 pixels = (halves - modules * halves_) / 4 px.
    g.startQuarters = halves - modules * g.moduleHalves;
    return g;
}

} // namespace snapvane::qr
