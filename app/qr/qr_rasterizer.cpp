/*
 * Scales a QR symbol to the picture with exact integer coverage instead of sampling. The
 * constructor copies the modules and works out, for each pixel position along an axis, which
 * modules it touches and by how many quarter pixels. drawRow combines the entries for its row and
 * column into an alpha value.
 */
#include "app/qr/qr_rasterizer.h"

#include <algorithm>

namespace snapvane::qr {

namespace {

// Division rounding down: plain / rounds toward zero and would put a pixel just before the symbol
// into module 0 instead of -1.
int floorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

QrRasterizer::QrRasterizer(const qrcodegen::QrCode& code)
    : geometry_(QrGeometry::forModules(code.getSize())) {
    const int n = geometry_.modules;
    modules_.resize(std::size_t(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x)
            modules_[std::size_t(y) * n + x] = code.getModule(x, y) ? 1 : 0;
    }
    // A module is at least 11 px wide, so a pixel meets at most two modules per axis.
    const int step = 2 * geometry_.moduleHalves; // module size in quarter pixels
    covers_.resize(QrGeometry::pictureSize);
    for (int p = 0; p < QrGeometry::pictureSize; ++p) {
        // Example with 21 modules: step is 380 and startQuarters 10. Pixel 2 has left = -2, module
        // -1 and boundary 0, so 2 quarters lie in the margin and 2 in module 0.
        const int left = 4 * p - geometry_.startQuarters;
        const int module = floorDiv(left, step);
        const int boundary = (module + 1) * step;
        const int first = std::min(boundary - left, 4);
        covers_[p] = {module, first, 4 - first};
    }
}

// Coordinates outside the symbol count as light, which lets drawRow ask for module -1 or for the
// one after the last.
bool QrRasterizer::dark(int x, int y) const {
    const int n = geometry_.modules;
    return x >= 0 && y >= 0 && x < n && y < n && modules_[std::size_t(y) * n + x];
}

void QrRasterizer::drawRow(int y, std::uint8_t* rgba) const {
    const Cover& cy = covers_[y];
    for (int x = 0; x < QrGeometry::pictureSize; ++x, rgba += 4) {
        const Cover& cx = covers_[x];
        // Covered area in sixteenths of the pixel.
        const int area = cy.first * (cx.first * dark(cx.module, cy.module) +
                                     cx.second * dark(cx.module + 1, cy.module)) +
                         cy.second * (cx.first * dark(cx.module, cy.module + 1) +
                                      cx.second * dark(cx.module + 1, cy.module + 1));
        rgba[0] = 0;
        rgba[1] = 0;
        rgba[2] = 0;
        // Adding 8 rounds to nearest: an area of 4 sixteenths gives 1028 / 16 = 64, and a full 16
        // gives 255.
        rgba[3] = static_cast<std::uint8_t>((255 * area + 8) / 16);
    }
}

} // namespace snapvane::qr
