// Quillvane: the frame the window manager draws round a window.
#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace qv {

// The frame the window manager gives window (a created top-level window), in pixels on each
// side: the one it has, or, while it is not mapped yet, the one the window manager says it
// will draw (_NET_REQUEST_FRAME_EXTENTS), so that a place can be given before the window is
// shown. nullopt when no window manager tells (none runs, or not on X11): the window then has
// no frame or one that only Qt's own view knows.
std::optional<QMargins> window_manager_frame(QWidget* window);

} // namespace qv
