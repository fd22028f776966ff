// Quillvane: the sorted list box of the main window.
#include "formlib/sorted_list_box.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <algorithm>
#include <cstring>

#include "browser/folder_level.h"

namespace qv {

namespace {
// Supplies a list model whose byte strings stay sorted, and a view that selects at most one of
// them. Bulk loading sorts first and resets the model once, while a single item is placed by
// binary search, which works only while the items are already in this order. Rows are positions in
// the sorted order, so a row number kept by a caller may name another item after an insertion.
bool list_order_less(const std::string& a, const std::string& b) {
    return list_item_less(a, b);
}
} // namespace

int SortedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant SortedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const std::string& s = items_[std::size_t(index.row())];
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return {};
}

void SortedListModel::set_items(std::vector<std::string> items) {
    sort_list_items(items);
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

void SortedListModel::add_item(std::string item) {
    auto at = std::upper_bound(items_.begin(), items_.end(), item, list_order_less);
    // The row is taken before the insertion, which invalidates the iterator, because views must
    // hear of it beforehand. Adding "b" to "a", "c" gives row 1; an equal item goes after those
    // present.
    int row = static_cast<int>(at - items_.begin());
    beginInsertRows(QModelIndex(), row, row);
    items_.insert(at, std::move(item));
    endInsertRows();
}

void SortedListModel::clear() {
    beginResetModel();
    items_.clear();
    endResetModel();
}

SortedListBox::SortedListBox(QWidget* parent)
    : QListView(parent), model_(new SortedListModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // every item is one line: large levels lay out at once
}

int SortedListBox::selected_row() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SortedListBox::select_row(int row) {
    // An out-of-range row such as -1 clears the selection but leaves the current index, from which
    // keyPressEvent() can resume.
    if (row < 0 || row >= count()) {
        selectionModel()->clearSelection();
        return;
    }
    QModelIndex index = model_->index(row);
    setCurrentIndex(index);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
}

void SortedListBox::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    // Some platforms flag arrow keys as keypad keys, so that modifier is ignored; Shift or Ctrl
    // still goes to QListView.
    if (arrow && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && count() > 0 &&
        !selectionModel()->hasSelection()) {
        const QModelIndex current = currentIndex();
        select_row(current.isValid() ? current.row() : 0);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace qv
