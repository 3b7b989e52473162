#pragma once

#include "app/qr/qr_geometry.h"

#include <cstdint>
#include <vector>

#include <qrcodegen.hpp>

namespace snapvane::qr {

// Draws a QR symbol into the square picture row by row: dark modules opaque black, everything
// else fully transparent, each pixel's alpha the exact share of its area that dark modules
// cover (round(255 * area)).
class QrRasterizer {
  public:
    explicit QrRasterizer(const qrcodegen::QrCode& code);

    const QrGeometry& geometry() const { return geometry_; }
    // Fills one row of pictureSize RGBA pixels.
    void drawRow(int y, std::uint8_t* rgba) const;

  private:
    struct Cover {
        int module; // first module the pixel touches (may be outside the symbol)
        int first;  // quarter pixels of it inside the pixel
        int second; // quarter pixels of the next module inside the pixel
    };

    bool dark(int x, int y) const;

    QrGeometry geometry_;
    std::vector<std::uint8_t> modules_;
    std::vector<Cover> covers_; // same on both axes
};

} // namespace snapvane::qr
