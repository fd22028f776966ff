// Quillvane tests: what the X server and the window manager say about the windows on the
// private display (desktop_services.h), asked over a connection of the test's own.
//
// Qt's own view (QWidget::geometry, isActiveWindow) follows the server with a delay and
// trusts its own requests; these helpers ask the server itself, so a test sees what the user
// sees: where the client area of a window stands on the screen, which window the window
// manager made active, and the stacking order it keeps.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;
class QWidget;

namespace qv::test {

using XWindow = std::uint32_t;

class X11Windows {
  public:
    // Connects to the display in $DISPLAY; connected() tells whether that worked.
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // The managed top-level windows, bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<XWindow> stacking();
    // The window the window manager made active (_NET_ACTIVE_WINDOW), 0 when none.
    XWindow active();
    // The client area of window on the screen (root coordinates).
    QRect inner_geometry(XWindow window);
    // The window's title (_NET_WM_NAME, else WM_NAME) and the PID of its program (_NET_WM_PID).
    QString title(XWindow window);
    std::int64_t pid(XWindow window);
    // The frame the window manager drew round it (_NET_FRAME_EXTENTS: left, right, top, bottom
    // as left, top, right, bottom of the margins); all 0 when it has none (yet).
    QMargins frame_extents(XWindow window);
    bool has_frame_extents(XWindow window);
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its close box does.
    void request_close(XWindow window);

    // Clicks the left mouse button at a point of the screen through the X server (XTEST), as a
    // user's hand does: the window manager sees the click and its time. False without XTEST.
    bool click_at(QPoint on_screen);
    // The same in the middle of a shown widget, as the server places it.
    bool click(QWidget* widget);

    // The managed window of the given PID and title, 0 when there is none.
    XWindow find(std::int64_t pid, const QString& title);

  private:
    std::uint32_t atom(const char* name);
    std::vector<std::uint32_t> cardinals(XWindow window, const char* property, std::uint32_t type);

    xcb_connection_t* connection_ = nullptr;
    XWindow root_ = 0;
};

// Serves this process's events until done() holds or timeout_ms pass; returns done().
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

} // namespace qv::test
