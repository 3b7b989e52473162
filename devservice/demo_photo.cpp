/*
 * Draws a simple landscape pixel by pixel and compresses it in memory, one row at a time,
 * returning the JPEG bytes in a string. Nothing is random, so the picture depends only on the size
 * and the variant.
 */
#include "demo_photo.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <cmath>
#include <vector>

namespace snapvane::devservice {

std::string DemoPhoto::make(int width, int height, int variant) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and may replace it as the data grows;
    // pointer and size are final only after jpeg_finish_compress, and freeing it is left to the
    // caller.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and would overwrite a quality set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    // A sky-to-ground gradient with a sun whose place and hue depend on the variant.
    const double sunX = width * (0.25 + 0.2 * (variant % 3));
    const double sunY = height * 0.3;
    const double sunR = height * 0.12;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const double t = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &row[static_cast<std::size_t>(x) * 3];
            // With 320 rows the ground begins at row 209, as row 208 gives exactly 0.65.
            const bool ground = t > 0.65;
            double r = ground ? 60 + 40 * t : 90 + 120 * t;
            double g = ground ? 120 - 30 * t : 140 + 60 * t;
            double b = ground ? 50 : 230 - 80 * t;
            if (std::hypot(x - sunX, y - sunY) < sunR) {
                r = 250;
                g = 200 + 15 * (variant % 4);
                b = 60 + 30 * (variant % 5);
            }
            // For variants from 0 up, the formulas stay within 0 to 255, so the casts need no
            // clamping.
            px[0] = static_cast<unsigned char>(r);
            px[1] = static_cast<unsigned char>(g);
            px[2] = static_cast<unsigned char>(b);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

} // namespace snapvane::devservice
