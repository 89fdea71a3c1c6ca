// X11: the window manager's client list in stacking order
// (_NET_CLIENT_LIST_STACKING, bottom first) when it keeps one; without a
// window manager, the root window's mapped children (the query tree, also
// bottom first). Each window's rectangle is taken in root coordinates.
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "capture/top_windows.hpp"

namespace skiff::capture {
namespace {

// xcb allocates replies with malloc, so they must go back through free, not delete.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> owned(T* reply) {
    // A null reply is fine here: unique_ptr does not call its deleter for null.
    return Reply<T>(reply, &std::free);
}

// The window manager's own list, bottom first. Empty when the atom or the property is missing,
// which sends topWindows to the query tree instead.
std::vector<xcb_window_t> clientList(xcb_connection_t* connection, xcb_window_t root) {
    static constexpr char kName[] = "_NET_CLIENT_LIST_STACKING";
    // The 1 asks for the atom only if it already exists, so nothing is created on the server; the
    // length leaves out the closing zero byte.
    auto atom = owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return {};
    // Reads from the start without deleting the property. The length counts 32-bit units, so up to
    // 4096 windows are returned.
    auto property = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    // A property that is not set comes back with format 0, not as a null reply.
    if (!property || property->format != 32) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
    // The length is in bytes and an id takes four: 12 bytes are 3 windows. The ids are copied out,
    // as the reply is freed on return.
    return {windows, windows + xcb_get_property_value_length(property.get()) / 4};
}

std::vector<xcb_window_t> rootChildren(xcb_connection_t* connection, xcb_window_t root) {
    auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) return {};
    // Points into the reply, so tree must outlive the loop.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<xcb_window_t> shown;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = owned(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        // Viewable means the window and all its ancestors are mapped. Input-only windows are left
        // out because they have nothing to show.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            shown.push_back(children[i]);
    }
    return shown;
}

}  // namespace

QList<QRect> topWindows() {
    // Null when Qt does not run on X11, for example on Wayland; the list is then empty.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return {};
    // The iterator starts at the first X screen, and that one's root is used.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::vector<xcb_window_t> windows = clientList(connection, root);
    // An empty list is treated like a missing one.
    if (windows.empty()) windows = rootChildren(connection, root);
    // X counts real pixels; Qt's rectangles are device-independent.
    const qreal scale = qGuiApp->devicePixelRatio();
    QList<QRect> rects;
    // Both sources list the bottom window first; walking backwards puts the top-most first, as
    // windowAt needs.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, *it), nullptr));
        // A window's own x and y are relative to its parent, which may be the window manager's
        // frame, so its corner (0, 0) is translated to the root instead.
        auto place = owned(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, *it, root, 0, 0), nullptr));
        // A window closed since the list was read gives no reply and is skipped, as are windows
        // one pixel wide or high.
        if (!geometry || !place || geometry->width <= 1 || geometry->height <= 1) continue;
        // At scale 2 a window of 300 by 200 at (100, 50) becomes 150 by 100 at (50, 25).
        rects.append(QRect(qRound(place->dst_x / scale), qRound(place->dst_y / scale), qRound(geometry->width / scale),
                           qRound(geometry->height / scale)));
    }
    return rects;
}

}  // namespace skiff::capture
