// Quillvane: the sorted list box of the main window.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <string>
#include <vector>

namespace qv {

// The items of a sorted list box: byte strings kept in case-insensitive alphabetical order
// (list_item_less: the locale's collation ignoring case, then the bytes). Shown decoded as UTF-8.
class SortedListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Replaces every item at once: one sort, one reset (a level of 100,000 entries fills
    // without item-by-item sorted insertion).
    void set_items(std::vector<std::string> items);
    // Inserts one item at its sorted place.
    void add_item(std::string item);
    void clear();
    const std::vector<std::string>& items() const { return items_; }

  private:
    std::vector<std::string> items_;
};

// A list box whose items stay sorted, with one item selectable at a time.
class SortedListBox : public QListView {
  public:
    explicit SortedListBox(QWidget* parent = nullptr);

    SortedListModel* items() const { return model_; }
    int count() const { return model_->rowCount(); }
    const std::string& item(int row) const { return model_->items()[std::size_t(row)]; }
    // The row of the selected item, or -1 when none is selected.
    int selected_row() const;
    void select_row(int row);

  protected:
    // With nothing selected, the first Up or Down selects the item with the focus frame (the
    // first item when none has it), as a list box does; Qt's list moved past it first.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    SortedListModel* model_;
};

} // namespace qv
