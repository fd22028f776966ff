// Quillvane: the results list's model: the rows of a search as a three-column table.
#pragma once

#include <QAbstractTableModel>
#include <string_view>

#include "search/results.h"

namespace qv {

// The report-style list of the results window over ResultRows: columns Filename, Path and Disk,
// read-only, any number of rows. Rows are appended at the end while sorting is off; views learn
// of them in batches (publish), so that a million rows fill without a signal per row. Turning
// sorting on sorts once, and selected rows keep their selection as they move.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Every row appended, published or not.
    const ResultRows& rows() const { return rows_; }
    int published_rows() const { return published_; }

    // Deletes every row.
    void clear();
    // The list's sort type: off, rows stay where they were appended; on, the rows are in caption
    // order (locale_compare's), sorted now and again after every later publish.
    void set_sorted(bool on);
    bool sorted() const { return sorted_; }

    // Appends rows; they become visible at the next publish().
    void begin_disk(std::string_view disk, std::string_view catalog_file = {}) {
        rows_.begin_disk(disk, catalog_file);
    }
    void append(std::string_view name, std::string_view path) { rows_.add(name, path); }
    // Tells the views about the rows appended since the last publish.
    void publish();

  private:
    void sort_now();

    ResultRows rows_;
    int published_ = 0;
    bool sorted_ = false;
};

} // namespace qv
