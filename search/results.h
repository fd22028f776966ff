// Quillvane: the rows of the search results list, their order, and their export lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The rows of the results list: for every hit its Filename (the row's caption), Path and Disk,
// kept as the catalog's bytes. Built for a million rows: the texts live in large shared blocks
// and a row is 16 bytes besides its text; each catalog's disk text is held once.
class ResultRows {
  public:
    ResultRows();
    ~ResultRows();
    ResultRows(const ResultRows&) = delete;
    ResultRows& operator=(const ResultRows&) = delete;

    // Removes every row and disk text and gives their memory back.
    void clear();
    // The disk text of the rows added from now on, and the catalog file they come from
    // (empty: the disk text followed by ".qvl").
    void begin_disk(std::string_view disk, std::string_view catalog_file = {});
    // Appends a row of the current disk. Name and path together hold at most 65535 bytes per
    // column (catalog lines are far shorter); longer columns are cut there.
    void add(std::string_view name, std::string_view path);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::string_view name(std::size_t row) const;
    std::string_view path(std::size_t row) const;
    std::string_view disk(std::size_t row) const;
    // The name of the catalog file the row was found in, as the search opened it.
    const std::string& catalog_file(std::size_t row) const;

    // The bytes of all names, paths and disk texts of the rows (the hit text).
    std::size_t text_bytes() const { return text_bytes_; }

    // Puts the rows in ascending caption order: locale_compare's order, the locale's collation
    // with a byte comparison as the tie-break, so that equal captions stand together. Rows with
    // equal captions keep their order. Returns, for every new position, the row's old position.
    // Many rows are sorted on the worker threads (worker_count()), with the same result.
    std::vector<std::uint32_t> sort_by_caption();
    // Each sorting thread takes at least this many rows (fewer are sorted on the calling thread
    // alone): where the keys are the captions themselves, and where the locale's keys are built,
    // which is most of the work then.
    static constexpr std::size_t kRowsPerSortThread = 8192;
    static constexpr std::size_t kRowsPerCollatedSortThread = 2048;

  private:
    struct Row {
        std::uint64_t text; // offset of path, then name, in the text blocks
        std::uint16_t path_len;
        std::uint16_t name_len;
        std::uint32_t disk; // index into disks_
    };
    const char* text_at(std::uint64_t offset) const;
    // sort_by_caption's work spread over the given number of threads (2 or more).
    std::vector<std::uint32_t> sort_by_caption_on(std::size_t threads);

    std::vector<Row> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = 0;
    std::vector<std::string> disks_;
    std::vector<std::string> catalog_files_; // one for each disk text
    std::size_t text_bytes_ = 0;
};

// Where an export line goes: the file and the clipboard put the disk in braces, the printer in
// square brackets.
enum class ExportTarget { FileOrClipboard, Printer };

// The export line of one row: the caption; with full_path the row's Path and a backslash in
// front of it; with add_disk two spaces and the Disk in brackets after it.
// A.TXT, C:\DOCS, MYDISK(c), both on: "C:\DOCS\A.TXT  {MYDISK(c)}" (printer: "[MYDISK(c)]").
std::string export_line(const ResultRows& rows, std::size_t row, bool full_path, bool add_disk,
                        ExportTarget target);
std::vector<std::string> export_lines(const ResultRows& rows, bool full_path, bool add_disk,
                                      ExportTarget target);

// The results window's caption after a search that found n rows.
std::string search_count_caption(std::size_t n);

} // namespace qv
