// Benchmarks of photo preparation and the QR picture. Every figure is a ratio against a
// reference measured in the same run, on the same machine and input:
//   prepare time / (libjpeg-turbo decode of the source + encode of the 2000-px output)
//   ImageMagick convert time / snapvane-cli prepare time, both as processes
//   peak resident memory of snapvane-cli prepare, and its ratio to convert's
//   QR picture + PNG time / PNG encoding alone of the same picture
// Usage: bench_imaging [REPEATS]   (photos are generated in a temporary folder)
#include "camera_photos.h"

#include "app/imaging/photo_preparation.h"
#include "app/qr/qr_picture.h"
#include "app/qr/qr_rasterizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <ctime>
#include <jpeglib.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace snapvane::imaging;
using namespace snapvane::qr;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds of CPU time used by the whole process so far, user and system together. Child processes
// are not counted, which is why runProcess() takes their figures from a report file.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and CPU time of one piece of work. The machine may be shared, so CPU time (this
// process is single-threaded) is the steadier of the two.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

Timing measure(const std::function<void()>& work) {
    const auto start = Clock::now();
    const double cpu = cpuNow();
    work();
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpuNow() - cpu};
}

double seconds(const std::function<void()>& work) {
    return measure(work).cpu;
}

// Takes a copy to sort, so the caller's samples keep their order. The list must not be empty. Five
// values give the third smallest; with four, index 2 picks the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Photo-like 24 MP content: smooth shading, soft shapes, hard edges, fine texture and grain,
// so the JPEG has a camera-like size (roughly 8 to 12 MB at quality 92).
std::vector<std::uint8_t> photoContent(int width, int height) {
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    // A fixed seed gives the same grain on each run with the same standard library, so figures
    // from separate runs rest on the same picture.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < height; ++y) {
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            double r = 80 + 120 * v + 40 * std::sin(u * 21 + v * 7) + 12 * std::sin(x * 0.37);
            double g =
                100 + 70 * std::sin(u * 5) * std::cos(v * 11) + 30 * u + 10 * std::cos(y * 0.29);
            double b = 210 - 160 * v + 30 * std::cos(u * 29 - v * 17);
            const double cx = u - 0.55, cy = v - 0.45;
            // u and v are fractions of width and height, so the shape is an ellipse in pixels: the
            // radius, about 0.173, spans some 1039 columns but 693 rows at 6000 x 4000.
            if (cx * cx + cy * cy < 0.03) { // a bright disc with a sharp rim
                r = 235 - 60 * cy;
                g = 190 + 40 * cx;
                b = 60;
            }
            // Blocks of 53 x 71 pixels are numbered by the sum of their column and row index, and
            // each ninth diagonal is darkened, in the lower 40 percent only. Blue stays as it is.
            if (((x / 53) + (y / 71)) % 9 == 0 && v > 0.6) { // textured ground tiles
                r *= 0.6;
                g *= 0.7;
            }
            std::uint8_t* px = rgb.data() + (std::size_t(y) * width + x) * 3;
            // Red can come close to 252 before the grain adds up to 6, so without the clamp bright
            // pixels could wrap round to values near 0.
            px[0] = std::uint8_t(std::clamp(int(r) + grain(random), 0, 255));
            px[1] = std::uint8_t(std::clamp(int(g) + grain(random), 0, 255));
            px[2] = std::uint8_t(std::clamp(int(b) + grain(random), 0, 255));
        }
    }
    return rgb;
}

std::vector<std::uint8_t> exifWithOrientation(std::uint16_t orientation) {
    // Little-endian TIFF, IFD0 with the orientation tag only.
    std::vector<std::uint8_t> b{'E', 'x', 'i', 'f', 0,    0,    'I', 'I', 42, 0, 8, 0,
                                0,   0,   1,   0,   0x12, 0x01, 3,   0,   1,  0, 0, 0};
    // The low byte comes first, then three zeros that fill the rest of the entry's four-byte value
    // field, and four more for a next-directory offset of 0, meaning no further directory.
    b.push_back(std::uint8_t(orientation));
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0});
    return b;
}

// The reference, the least any preparation must do with libjpeg-turbo: decode every row of
// the source with the decoder's default settings (into one reused row buffer, so not even a
// full image is stored), and encode an image of the output size at quality 90, 4:4:4,
// baseline, standard tables.
Timing referenceDecode(const fs::path& photo) {
    return measure([&] {
        jpeg_decompress_struct d{};
        jpeg_error_mgr de{};
        d.err = jpeg_std_error(&de);
        jpeg_create_decompress(&d);
        FILE* file = std::fopen(photo.c_str(), "rb");
        jpeg_stdio_src(&d, file);
        jpeg_read_header(&d, TRUE);
        // jpeg_read_header() fills in the default output colour space, so this has to come after
        // it and before decompression starts.
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        // Sixteen rows at a time: for a source 6000 pixels wide that is 6000 x 3 x 16 = 288,000
        // bytes, overwritten as decoding goes on.
        std::vector<std::uint8_t> rows(std::size_t(d.output_width) * 3 * 16);
        JSAMPROW pointers[16];
        for (int i = 0; i < 16; ++i)
            pointers[i] = rows.data() + std::size_t(i) * d.output_width * 3;
        // A call may return fewer rows than asked for, so progress is taken from output_scanline
        // rather than counted in sixteens.
        while (d.output_scanline < d.output_height)
            jpeg_read_scanlines(&d, pointers, 16);
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(file);
    });
}

Timing referenceEncode(const std::vector<std::uint8_t>& out, int outWidth, int outHeight) {
    return measure([&] {
        jpeg_compress_struct c{};
        jpeg_error_mgr ce{};
        c.err = jpeg_std_error(&ce);
        jpeg_create_compress(&c);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Starting from a null buffer, the library allocates and grows the memory itself; it stays
        // the caller's to free, hence the std::free() once the compressor is done.
        jpeg_mem_dest(&c, &buffer, &size);
        c.image_width = JDIMENSION(outWidth);
        c.image_height = JDIMENSION(outHeight);
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; quality and sampling come
        // after, as the defaults would overwrite them.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        // One sample per pixel for all three components gives 4:4:4; the default would halve the
        // colour resolution both ways and make the reference cheaper.
        for (int i = 0; i < 3; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row =
                const_cast<JSAMPROW>(out.data() + std::size_t(c.next_scanline) * outWidth * 3);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::free(buffer);
    });
}

// The defaults double as the failure result: status stays -1 when the command could not be
// spawned, and is -1 too when it did not exit normally.
struct ProcessRun {
    double wall = 0;
    double cpu = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs a command under /usr/bin/time, whose own small footprint keeps the peak resident size
// the command's own (a child spawned straight from this big process would inherit its peak).
ProcessRun runProcess(const std::vector<std::string>& command, const fs::path& report) {
    std::vector<std::string> args{"/usr/bin/time", "-f", "%M %U %S", "-o", report.string()};
    args.insert(args.end(), command.begin(), command.end());
    // argv points into the strings of args, which must therefore not change before the spawn; the
    // trailing null ends the list.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ProcessRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    // Wall time covers the time wrapper as well as the command it starts, alike for both programs
    // compared.
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    double user = 0, sys = 0;
    // After a successful command the report holds what -f asked for, in that order: peak resident
    // kilobytes, then user and system seconds.
    std::ifstream in(report);
    in >> run.peakKb >> user >> sys;
    run.cpu = user + sys;
    return run;
}

// Repeats a 26-character pattern and cuts it at n: a length of 30 gives the whole pattern and then
// "snap".
std::string textOfLength(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; text.size() < n; ++i)
        text.push_back("snapvane-event-0123456789/"[i % 26]);
    return text;
}

// rgba must hold 2000 rows of 2000 four-byte pixels, 8000 bytes a row. The output goes to memory,
// so no disk time enters the reference.
double pngOnlySeconds(const std::vector<std::uint8_t>& rgba) {
    return seconds([&] {
        std::vector<std::uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // An empty flush function is passed because libpng, given none, falls back to one that
        // treats the io pointer as a FILE.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t length) {
                auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + length);
            },
            [](png_structp) {});
        png_set_IHDR(png, info, 2000, 2000, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 2000; ++y)
            png_write_row(png, const_cast<png_bytep>(rgba.data() + std::size_t(y) * 8000));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    });
}

} // namespace

int main(int argc, char** argv) {
    // Text that is no number makes atoi() return 0, which is raised to 1, so the medians below
    // have at least one sample.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path dir = fs::temp_directory_path() / ("snapvane-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const int width = 6000, height = 4000;
    std::printf("generating two %dx%d photos (orientations 1 and 6) in %s\n", width, height,
                dir.c_str());
    {
        // Both files get the same pixels and differ only in the orientation tag. The 72 MB source
        // is released at the end of this block, before any measuring.
        const auto rgb = photoContent(width, height);
        for (const int orientation : {1, 6}) {
            const fs::path photo = dir / ("photo_o" + std::to_string(orientation) + ".jpg");
            if (!snapvane::benchsupport::writeJpeg(
                    photo, rgb, width, height, 92,
                    exifWithOrientation(std::uint16_t(orientation)))) {
                std::printf("cannot write %s\n", photo.c_str());
                return 1;
            }
        }
    }

    for (const int orientation : {1, 6}) {
        const fs::path photo = dir / ("photo_o" + std::to_string(orientation) + ".jpg");
        // Orientation 6 means the picture is stored turned by a quarter, so upright it is 4000 x
        // 6000 and becomes 2000 x 3000; orientation 1 gives 2000 x 1333.
        const int outW = 2000, outH = orientation == 6 ? 3000 : 1333;
        std::printf("\n== %s (%.1f MB, orientation %d, output %dx%d)\n", photo.filename().c_str(),
                    double(fs::file_size(photo)) / 1e6, orientation, outW, outH);

        std::vector<std::uint8_t> outImage(std::size_t(outW) * outH * 3);
        // Six bits of the product are kept and 96 is added, so values lie between 96 and 159: i =
        // 1 gives 158 after the shift, 30 after the mask, and 126 is stored.
        for (std::size_t i = 0; i < outImage.size(); ++i) // stands in for the resized photo
            outImage[i] = std::uint8_t((i * 2654435761u) >> 24 & 0x3F) + 96;
        std::vector<double> prepareWall, prepareCpu, referenceWall, referenceCpu;
        for (int i = 0; i < repeats; ++i) { // interleaved, so load changes hit both alike
            const Timing p = measure([&] {
                auto bytes = preparePhoto(photo);
                if (!bytes)
                    std::abort();
            });
            const Timing d = referenceDecode(photo);
            const Timing e = referenceEncode(outImage, outW, outH);
            prepareWall.push_back(p.wall);
            prepareCpu.push_back(p.cpu);
            referenceWall.push_back(d.wall + e.wall);
            referenceCpu.push_back(d.cpu + e.cpu);
        }
        const double pc = median(prepareCpu), rc = median(referenceCpu);
        std::printf("prepare %.0f ms cpu (%.0f wall); libjpeg-turbo decode+encode %.0f ms cpu "
                    "(%.0f wall)\n",
                    pc * 1e3, median(prepareWall) * 1e3, rc * 1e3, median(referenceWall) * 1e3);
        // Turned photos gather their output by columns, hence their slightly wider allowance.
        std::printf("RATIO prepare/(decode+encode) cpu time o%d = %.2f (goal <= %.2f)\n",
                    orientation, pc / rc, orientation == 6 ? 1.25 : 1.2);
        std::printf("RATIO prepare/(decode+encode) wall time o%d = %.2f\n", orientation,
                    median(prepareWall) / median(referenceWall));

        const fs::path cliOut = dir / "cli.jpg", imOut = dir / "im.jpg";
        std::vector<ProcessRun> cli, im;
        for (int i = 0; i < std::max(3, repeats / 2); ++i) {
            // Both commands write the same report file, which works because runProcess() reads it
            // before it returns.
            cli.push_back(runProcess({SNAPVANE_CLI, "prepare", photo.string(), cliOut.string()},
                                     dir / "time.txt"));
            im.push_back(runProcess({"/usr/bin/convert", photo.string(), "-auto-orient", "-resize",
                                     "2000x2000", "-quality", "90", imOut.string()},
                                    dir / "time.txt"));
            if (cli.back().status != 0 || im.back().status != 0) {
                std::printf("a process failed (cli %d, convert %d)\n", cli.back().status,
                            im.back().status);
                return 1;
            }
        }
        auto pick = [](const std::vector<ProcessRun>& runs, double ProcessRun::*field) {
            std::vector<double> v;
            for (const auto& r : runs)
                v.push_back(r.*field);
            return median(v);
        };
        // Memory takes the worst run rather than the median, so a single run above the limit is
        // enough to show.
        long cliPeak = 0, imPeak = 0;
        for (const auto& r : cli)
            cliPeak = std::max(cliPeak, r.peakKb);
        for (const auto& r : im)
            imPeak = std::max(imPeak, r.peakKb);
        const double cliWall = pick(cli, &ProcessRun::wall), imWall = pick(im, &ProcessRun::wall);
        const double cliCpu = pick(cli, &ProcessRun::cpu), imCpu = pick(im, &ProcessRun::cpu);
        std::printf("snapvane-cli prepare %.0f ms wall, %.0f ms cpu; convert %.0f ms wall, %.0f "
                    "ms cpu\n",
                    cliWall * 1e3, cliCpu * 1e3, imWall * 1e3, imCpu * 1e3);
        // Here convert is the numerator, so larger is better for prepare, the reverse of the
        // ratios above.
        std::printf("RATIO convert/prepare wall time o%d = %.2f (goal >= 3)\n", orientation,
                    imWall / cliWall);
        std::printf("RATIO convert/prepare cpu time o%d = %.2f\n", orientation, imCpu / cliCpu);
        std::printf("RATIO prepare peak RSS o%d = %.1f MB (goal <= 110), convert %.1f MB, "
                    "prepare/convert = %.2f (goal <= 0.33)\n",
                    orientation, double(cliPeak) / 1024, double(imPeak) / 1024,
                    double(cliPeak) / double(imPeak));
    }

    std::printf("\n== QR picture\n");
    for (const int version : {1, 40}) {
        // 17 and 2953 bytes are the byte-mode capacities of versions 1 and 40 at the lowest error
        // correction, so the text fills the smallest and the largest code.
        const std::string text = textOfLength(version == 1 ? 17 : 2953);
        const auto code = encodeQr(text);
        std::vector<std::uint8_t> rgba(std::size_t(2000) * 2000 * 4);
        const QrRasterizer raster(*code);
        // Drawn once and outside the timing, so pngOnlySeconds() measures the compression of
        // finished pixels alone.
        for (int y = 0; y < 2000; ++y)
            raster.drawRow(y, rgba.data() + std::size_t(y) * 8000);
        std::vector<double> full, pngOnly;
        for (int i = 0; i < repeats; ++i) {
            // Starts from the text each time, so encoding and drawing are included.
            full.push_back(seconds([&] {
                if (!renderQrPng(text))
                    std::abort();
            }));
            pngOnly.push_back(pngOnlySeconds(rgba));
        }
        std::printf("v%d: encode+draw+PNG %.1f ms, PNG of the drawn picture alone %.1f ms\n",
                    code->getVersion(), median(full) * 1e3, median(pngOnly) * 1e3);
        std::printf("RATIO qr v%d (encode+draw+PNG)/(PNG alone) = %.2f\n", code->getVersion(),
                    median(full) / median(pngOnly));
    }
    fs::remove_all(dir);
    return 0;
}
