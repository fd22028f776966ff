// Quillvane: opening a list's popup menu from the keyboard.
#pragma once

class QAbstractItemView;
class QMenu;

namespace qv {

// Shift+F10 and the Menu key open menu over list, below its current item (or at the list's top
// left corner when there is none), as a right click opens it under the mouse.
void open_menu_from_keyboard(QAbstractItemView* list, QMenu* menu);

} // namespace qv
