// Starts a program and prints the milliseconds from its start to the first frame it painted:
// the first moment one of its mapped top-level windows shows more than a blank fill. The
// program is then ended.
//   startup_probe PROGRAM [ARGS...]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Launches the given program under X11 and polls the root window's direct children until one that
// carries the program's process id is viewable and shows enough distinct colours. main starts the
// clock before the launch, matches windows through windowPid and judges their content through
// distinctColours, which reads the screen itself. The elapsed milliseconds go to standard output
// once the program has been told to end. Exit code 2 means that the measurement could not begin, 1
// that nothing painted was seen.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Requests a single 32-bit unit of the property and accepts it only if exactly four bytes arrive.
// A window without the property yields 0, which matches no started program.
std::uint32_t windowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::uint32_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        std::memcpy(&pid, xcb_get_property_value(reply), 4);
    std::free(reply);
    return pid;
}

// Distinct colours on a coarse grid of the window's area on screen.
int distinctColours(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    // The image is read from the root window, so the window's own origin must first be translated
    // to root coordinates. If a request fails, its reply is null and the result stays 0, which the
    // caller treats as not painted yet.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    int colours = 0;
    if (geometry && origin) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, origin->dst_x, origin->dst_y,
                          geometry->width, geometry->height, ~0u),
            nullptr);
        // The pixel loop reads four bytes per pixel without row padding, so depth and data length
        // are checked first; 1280 x 720 needs 3,686,400 bytes.
        if (image && image->depth == 24 &&
            xcb_get_image_data_length(image) >= geometry->width * geometry->height * 4) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
            QSet<std::uint32_t> seen;
            // Every third pixel in both directions is enough: 1280 x 720 gives 427 x 240 = 102,480
            // samples. The mask drops the unused top byte, which could otherwise make equal
            // colours look different.
            for (int y = 0; y < geometry->height; y += 3)
                for (int x = 0; x < geometry->width; x += 3)
                    seen.insert(pixels[y * geometry->width + x] & 0xffffff);
            colours = int(seen.size());
        }
        std::free(image);
    }
    std::free(geometry);
    std::free(origin);
    return colours;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: startup_probe PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = internAtom(connection, "_NET_WM_PID");

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    // Started before the launch, so creating the process is part of the result.
    clock.start();
    program.start(arguments.first(), arguments.mid(1));
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "startup_probe: cannot start %s\n", qPrintable(arguments.first()));
        return 2;
    }
    const auto pid = std::uint32_t(program.processId());

    // Stays negative until a frame is found, which both keeps the loop going and marks failure
    // afterwards. The search gives up after 60 seconds.
    qint64 painted = -1;
    while (painted < 0 && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
            if (windowPid(connection, children[i], pidAtom) != pid)
                continue;
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            // A fill and its edge are two colours; text or pictures bring many more.
            if (viewable && distinctColours(connection, root, children[i]) > 8) {
                // Read after the image has been fetched and examined, so the result includes that
                // work and up to one polling pause.
                painted = clock.elapsed();
                break;
            }
        }
        // children points into this reply, so it may be freed only after the loop over the
        // windows.
        std::free(tree);
        if (painted < 0)
            QThread::msleep(10); // leaves the X server free to serve the program
    }

    // Asks the program to end and forces it only if it is still running after 10 seconds.
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    xcb_disconnect(connection);
    if (painted < 0) {
        std::fprintf(stderr, "startup_probe: %s painted nothing\n", qPrintable(arguments.first()));
        return 1;
    }
    std::printf("%lld\n", painted);
    return 0;
}
