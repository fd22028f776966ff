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

// Puts a dialog where Qt placed its frame (centred, by QDialog::showEvent) the first time it is
// shown too. Qt does not know the frame of a window that was never mapped and put the client
// area where the frame belongs, so every later opening, with the frame known, stood lower by
// the title bar. Called at the end of the dialog's showEvent, before the window is mapped.
void send_frame_place(QWidget* dialog);

} // namespace qv
