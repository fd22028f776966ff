// Quillvane: opening a list's popup menu from the keyboard.
#include "formlib/keyboard_menu.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMenu>

namespace qv {

namespace {
// An event filter on the list turns Shift+F10 or the Menu key into a popup of the menu and lets
// other events through. The filter is a child of the list and is destroyed with it, while the menu
// is held by plain pointer and must stay alive as long as keys can arrive.
class KeyboardMenu : public QObject {
  public:
    KeyboardMenu(QAbstractItemView* list, QMenu* menu) : QObject(list), list_(list), menu_(menu) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != list_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shift_f10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (!shift_f10 && key->key() != Qt::Key_Menu) return false;
        QPoint at;
        const QRect item = list_->visualRect(list_->currentIndex());
        // With no current item, or one scrolled out of view, the point stays (0, 0), the
        // viewport's corner.
        if (item.isValid() && list_->viewport()->rect().intersects(item))
            at = QPoint(item.left(), item.bottom() + 1);
        menu_->popup(list_->viewport()->mapToGlobal(at));
        return true;
    }

  private:
    QAbstractItemView* list_;
    QMenu* menu_;
};
} // namespace

void open_menu_from_keyboard(QAbstractItemView* list, QMenu* menu) {
    list->installEventFilter(new KeyboardMenu(list, menu));
}

} // namespace qv
