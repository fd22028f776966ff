// Quillvane: the results list's model: the rows of a search as a three-column table.
#include "search/results_model.h"

#include <vector>

namespace qv {

namespace {

// The length is passed along because a row's bytes need not end in a NUL; sequences that are not
// valid UTF-8 come out as replacement characters.
QString column_text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    // Only announced rows count, so a view that asks between append and publish still gets the old
    // number. A valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : published_;
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= published_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (index.column()) {
    case 0:
        return column_text(rows_.name(row));
    case 1:
        return column_text(rows_.path(row));
    case 2:
        return column_text(rows_.disk(row));
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
    case 0:
        return QStringLiteral("Filename");
    case 1:
        return QStringLiteral("Path");
    case 2:
        return QStringLiteral("Disk");
    default:
        return {};
    }
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ResultsModel::clear() {
    beginResetModel();
    rows_.clear();
    published_ = 0;
    endResetModel();
}

void ResultsModel::set_sorted(bool on) {
    sorted_ = on;
    if (!on) return;
    // Publishing first tells the views of the rows appended so far, since sort_now reorders all of
    // rows_ and its index() calls accept only published positions.
    publish();
    sort_now();
}

void ResultsModel::publish() {
    const auto total = static_cast<int>(rows_.size());
    if (total == published_) return;
    // The last row is inclusive: with 3 rows published and 5 held, the new ones are 3 to 4. The
    // equality test above keeps an empty range out.
    beginInsertRows(QModelIndex(), published_, total - 1);
    published_ = total;
    endInsertRows();
    if (sorted_) sort_now();
}

void ResultsModel::sort_now() {
    if (rows_.size() < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, because views and selection models may create persistent indexes in
    // answer to it.
    const QModelIndexList before = persistentIndexList();
    const std::vector<std::uint32_t> order = rows_.sort_by_caption(); // new position -> old
    if (!before.isEmpty()) {
        // Selection and current item follow their rows.
        std::vector<std::uint32_t> position(order.size());
        // Inverts the permutation: order {2, 0, 1} gives position {1, 2, 0}, so an index on old
        // row 2 moves to row 0.
        for (std::size_t i = 0; i < order.size(); ++i)
            position[order[i]] = static_cast<std::uint32_t>(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before)
            after.append(index(static_cast<int>(position[static_cast<std::size_t>(old.row())]),
                               old.column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace qv
