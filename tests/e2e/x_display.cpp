/*
 * Finds, reads and drives windows on an X server over one XCB connection, held from constructor to
 * destructor. The getters send a request, wait for its reply and copy the fields out before Reply
 * frees it. Process id, titles, size hints and protocols come through property() as raw bytes,
 * which the caller decodes. A window that has vanished gives no reply and so an empty result.
 * Apart from topLevelWindows, the methods use the connection unchecked, so isConnected() must hold
 * first.
 */
#include "x_display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Owns one reply, which XCB allocates with malloc and leaves to the caller to free. Copying is
// deleted because two owners would free the same block. Null means the request failed, so test
// before using the arrow.
template <typename T> struct Reply {
    T* value = nullptr;
    explicit Reply(T* reply) : value(reply) {}
    ~Reply() { std::free(value); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

// WM_NORMAL_HINTS: flags, then x, y, width, height, min width, min height, ... as CARD32.
constexpr std::uint32_t programMinSize = 1u << 4;

} // namespace

XDisplay::XDisplay(const QByteArray& name) {
    xcb_connection_t* connection =
        xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    // xcb_connect returns an object even on failure, and it still has to be released. connection_
    // then stays null, which isConnected() reports.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XDisplay::~XDisplay() {
    if (connection_)
        xcb_disconnect(connection_);
}

std::uint32_t XDisplay::atom(const char* name) {
    // The 0 lets the server create an atom it does not know, so XCB_ATOM_NONE is the result only
    // when the request fails.
    Reply reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

QByteArray XDisplay::property(Window window, std::uint32_t name, std::uint32_t type) {
    // The length counts 32-bit units, so at most 4096 bytes are read and the rest is cut off. A
    // property of another type arrives without data and gives an empty result.
    Reply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.value)),
                      xcb_get_property_value_length(reply.value));
}

QList<XDisplay::Window> XDisplay::topLevelWindows(qint64 pid) {
    QList<Window> found;
    if (!connection_)
        return found;
    const std::uint32_t pidAtom = atom("_NET_WM_PID");
    // Three answers: true or false when the window carries a four-byte process id, otherwise
    // nullopt. Only nullopt makes the search below look inside the window.
    auto ownedBy = [&](Window window) {
        const QByteArray value = property(window, pidAtom, XCB_ATOM_CARDINAL);
        std::uint32_t windowPid = 0;
        if (value.size() == 4)
            std::memcpy(&windowPid, value.constData(), 4);
        return value.size() == 4 ? std::optional<bool>(windowPid == pid) : std::nullopt;
    };
    auto viewable = [&](Window window) {
        Reply attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    for (Window top : children(root_)) {
        const std::optional<bool> owned = ownedBy(top);
        if (owned) {
            if (*owned && viewable(top))
                found << top;
            continue;
        }
        // A frame without a process of its own: the client sits inside it.
        for (Window inner : children(top)) {
            if (ownedBy(inner).value_or(false) && viewable(inner))
                found << inner;
        }
    }
    return found;
}

bool XDisplay::windowManagerRunning() {
    // The server grants this mask on a window to one client at a time, so asking for it is the
    // test: an error counts as another holder.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* error = xcb_request_check(
        connection_,
        xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        return true;
    }
    // Nobody held it: give it back at once.
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    // A window manager could not start while this client kept the mask. No reply is awaited, so
    // the flush sends the request.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    xcb_flush(connection_);
    return false;
}

QList<XDisplay::Window> XDisplay::children(Window window) {
    QList<Window> found;
    Reply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree)
        return found;
    const xcb_window_t* list = xcb_query_tree_children(tree.value);
    for (int i = 0; i < xcb_query_tree_children_length(tree.value); ++i)
        found << list[i];
    return found;
}

QString XDisplay::title(Window window) {
    const QByteArray name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

QRect XDisplay::geometry(Window window) {
    Reply geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // The geometry reply is relative to the parent, so the window's own origin is translated: a
    // client at (4, 24) in a borderless frame at (100, 50) gives (104, 74).
    Reply origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

std::optional<QSize> XDisplay::minimumSize(Window window) {
    const QByteArray hints = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    if (hints.size() < 7 * 4)
        return std::nullopt;
    std::uint32_t fields[7];
    std::memcpy(fields, hints.constData(), sizeof fields);
    // Without this flag the minimum fields mean nothing. With it, 400 and 300 in fields 5 and 6
    // give a size of 400 x 300.
    if (!(fields[0] & programMinSize))
        return std::nullopt;
    return QSize(int(fields[5]), int(fields[6]));
}

bool XDisplay::supportsDeleteWindow(Window window) {
    const QByteArray protocols = property(window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM);
    const std::uint32_t wanted = atom("WM_DELETE_WINDOW");
    for (int offset = 0; offset + 4 <= protocols.size(); offset += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, protocols.constData() + offset, 4);
        if (value == wanted)
            return true;
    }
    return false;
}

QImage XDisplay::grab(Window window) {
    const QRect area = geometry(window);
    if (area.isEmpty())
        return {};
    // From the root window, so that the embedded child window's pixels are part of it.
    Reply image(xcb_get_image_reply(connection_,
                                    xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                                  std::int16_t(area.x()), std::int16_t(area.y()),
                                                  std::uint16_t(area.width()),
                                                  std::uint16_t(area.height()), ~0u),
                                    nullptr));
    // The reply is missing when the area reaches beyond the root window, because the server
    // refuses such a request.
    if (!image || image->depth != 24)
        return {};
    const int length = xcb_get_image_data_length(image.value);
    if (length < area.width() * area.height() * 4)
        return {};
    // 24-bit depth travels as 32-bit little-endian pixels: the layout of Format_RGB32.
    QImage picture(xcb_get_image_data(image.value), area.width(), area.height(), area.width() * 4,
                   QImage::Format_RGB32);
    // picture only wraps the reply's memory, which is freed on return, so the caller needs a deep
    // copy.
    return picture.copy();
}

void XDisplay::resize(Window window, QSize size) {
    const std::uint32_t values[] = {std::uint32_t(size.width()), std::uint32_t(size.height())};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    // Sends the request without waiting for its effect: the window may still have its old size on
    // return.
    xcb_flush(connection_);
}

void XDisplay::requestClose(Window window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}
