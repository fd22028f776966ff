// Quillvane: the frame the window manager draws round a window.
#include "formlib/window_frame.h"

#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace qv {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

// Atoms stay the same for the life of the server; each is asked once (the placement asks for
// the frame at every move and resize of the main window).
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    static xcb_connection_t* asked_on = nullptr;
    static std::map<std::string, xcb_atom_t> known;
    if (asked_on != c) {
        known.clear();
        asked_on = c;
    }
    if (auto at = known.find(name); at != known.end()) return at->second;
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    if (!r) return XCB_ATOM_NONE;
    known.emplace(name, r->atom);
    return r->atom;
}

std::vector<std::uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                    xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr));
    if (!r || r->format != 32 || r->type != type) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return {values, values + xcb_get_property_value_length(r.get()) / 4};
}

std::optional<QMargins> frame_extents(xcb_connection_t* c, xcb_window_t window,
                                      xcb_atom_t extents) {
    const auto v = property(c, window, extents, XCB_ATOM_CARDINAL);
    if (v.size() != 4) return std::nullopt;
    // The property lists left, right, top, bottom.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

} // namespace

std::optional<QMargins> window_manager_frame(QWidget* window) {
    // Only the xcb platform draws windows on an X server (the offscreen one may answer the X11
    // interface too, without a connection that serves windows).
    if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window || !window->isWindow() ||
        !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry) return std::nullopt;
    const xcb_window_t root = geometry->root;

    // Only a running window manager that follows the desktop conventions answers.
    if (property(c, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        return std::nullopt;
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (auto now = frame_extents(c, id, extents)) return now;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const auto supported = property(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), request) == supported.end())
        return std::nullopt;

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    // The answer is a property the window manager sets at once; a short wait is all it takes.
    for (int turn = 0; turn < 50; ++turn) {
        if (auto answer = frame_extents(c, id, extents)) return answer;
        QThread::msleep(4);
    }
    return std::nullopt;
}

} // namespace qv

namespace qv {

void send_frame_place(QWidget* dialog) {
    QWindow* window = dialog->windowHandle();
    const std::optional<QMargins> frame = window_manager_frame(dialog);
    if (!window || !frame) return;
    const QRect outer = dialog->frameGeometry(), inner = dialog->geometry();
    const QPoint known_offset = inner.topLeft() - outer.topLeft();
    // Qt knows the frame once the window has been shown: its place is then right already.
    if (known_offset == QPoint(frame->left(), frame->top())) return;
    window->setGeometry(QRect(outer.topLeft() + QPoint(frame->left(), frame->top()), inner.size()));
}

} // namespace qv
