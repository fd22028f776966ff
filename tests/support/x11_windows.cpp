// Quillvane tests: what the X server and the window manager say about the windows.
#include "support/x11_windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMargins>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace qv::test {

namespace {
// Asks the X server about windows over a separate xcb connection, and sends it close requests and
// clicks. The constructor sets connection_ and root_ together; if it cannot, connection_ stays
// null and the public queries return empty values. Window manager properties holding numbers or
// windows go through cardinals(), which turns a name into an atom and checks the reply before
// reading it. Queries block until their reply arrives, and Reply frees it. wait_until() is for
// changes that come later: it polls while serving Qt's events.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;
} // namespace

X11Windows::X11Windows() {
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    // xcb_connect() returns an object even when connecting fails, and that object still has to be
    // released with xcb_disconnect().
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The iterator can only step forward, so it walks to the screen number taken from the display
    // name; rem reaches 0 if there are fewer screens.
    for (int i = 0; i < screen_number && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = it.data->root;
}

X11Windows::~X11Windows() {
    if (connection_) xcb_disconnect(connection_);
}

// Uses connection_ unchecked, so callers test it first. The 0 asks the server to create an unknown
// name, which then simply matches no property.
std::uint32_t X11Windows::atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> X11Windows::cardinals(XWindow window, const char* property,
                                                 std::uint32_t type) {
    std::vector<std::uint32_t> out;
    if (!connection_) return out;
    // The length 4096 counts 32-bit units, so at most 4096 values are read.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), type, 0, 4096),
        nullptr));
    // An absent property comes back with format 0 and type None, so it ends here as an empty list.
    if (!r || r->format != 32 || r->type != type) return out;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes: four frame extents take 16 bytes, giving 16 / 4 = 4 values.
    out.assign(values, values + xcb_get_property_value_length(r.get()) / 4);
    return out;
}

std::vector<XWindow> X11Windows::stacking() {
    return cardinals(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

XWindow X11Windows::active() {
    const auto v = cardinals(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return v.empty() ? 0 : v[0];
}

QRect X11Windows::inner_geometry(XWindow window) {
    if (!connection_) return {};
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // A window's own x and y are relative to its parent, which may be the window manager's frame,
    // so its corner (0, 0) is translated to the root instead. If the window is gone, the replies
    // are null.
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!g || !t) return {};
    return QRect(t->dst_x, t->dst_y, g->width, g->height);
}

QString X11Windows::title(XWindow window) {
    if (!connection_) return {};
    for (const auto& [name, type] :
         {std::pair<const char*, std::uint32_t>{"_NET_WM_NAME", atom("UTF8_STRING")},
          {"WM_NAME", XCB_ATOM_STRING}}) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(name), type, 0, 1024),
            nullptr));
        // An empty _NET_WM_NAME does not count, so the loop goes on to WM_NAME.
        if (r && r->format == 8 && xcb_get_property_value_length(r.get()) > 0)
            return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                                     xcb_get_property_value_length(r.get()));
    }
    return {};
}

std::int64_t X11Windows::pid(XWindow window) {
    const auto v = cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return v.empty() ? -1 : std::int64_t(v[0]);
}

bool X11Windows::has_frame_extents(XWindow window) {
    return cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4;
}

QMargins X11Windows::frame_extents(XWindow window) {
    const auto v = cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (v.size() != 4) return {};
    // The property's order differs from the constructor's: {5, 6, 20, 7} becomes left 5, top 20,
    // right 6, bottom 7.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

void X11Windows::request_close(XWindow window) {
    if (!connection_) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // from a pager or a test, not from the program itself
    // The window manager selects these masks on the root window, so the message goes there and the
    // window is named inside the event.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // No reply is awaited, so without the flush the request could stay in xcb's buffer.
    xcb_flush(connection_);
}

bool X11Windows::click_at(QPoint at) {
    if (!connection_) return false;
    Reply<xcb_test_get_version_reply_t> version(
        xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 1), nullptr));
    if (!version) return false;
    // Detail 0 makes the coordinates absolute; the button events that follow act wherever the
    // pointer then stands.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        std::int16_t(at.x()), std::int16_t(at.y()), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // The server handles a connection's requests in order, so this reply shows that the three fake
    // events have been processed. Programs may still be reacting to them.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}

bool X11Windows::click(QWidget* widget) {
    QWidget* window = widget->window();
    const QRect inner = inner_geometry(XWindow(window->winId()));
    const QPoint in_window = widget->mapTo(window, widget->rect().center());
    return click_at(inner.topLeft() + in_window);
}

XWindow X11Windows::find(std::int64_t process, const QString& caption) {
    for (XWindow w : stacking())
        if (pid(w) == process && title(w) == caption) return w;
    return 0;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The condition gets one last check after the deadline, so a result that arrived during
        // the final sleep still counts.
        if (clock.elapsed() > timeout_ms) return done();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

} // namespace qv::test
