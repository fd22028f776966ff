// Quillvane: the text-mode catalog writer and the catalog line reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// The catalog stream: text written as a text-mode stream writes it, every "\n" becoming CR LF
// on disk. Writes are buffered; the first failed write makes the stream fail for good (ok()).
//
// A writer to a file never touches the catalog of the final name until commit(): it writes a
// temporary file in the same directory (a name that is never taken for a catalog) and moves it
// over the old catalog only when every write succeeded, so a failed or interrupted scan leaves
// the previous catalog as it was.
class CatalogWriter {
  public:
    // A writer that keeps the bytes in memory (tests, the command line's archive listing).
    CatalogWriter();
    ~CatalogWriter();
    CatalogWriter(const CatalogWriter&) = delete;
    CatalogWriter& operator=(const CatalogWriter&) = delete;

    // Starts a catalog named final_name in directory dir. Fails (returns false, nothing left
    // behind) when the name cannot stand as one file name there, e.g. a label holding "/".
    bool open_file(const std::string& dir, const std::string& final_name);

    // Text mode: each "\n" in text is written as CR LF.
    void write(std::string_view text);
    // Writes a, b and c and then a line end: the common shape of every catalog line.
    void line(std::string_view a, std::string_view b = {}, std::string_view c = {});
    // The same for text the caller knows holds no "\n" (the walker's file names): no scan.
    void verbatim_line(std::string_view a, std::string_view b = {});

    // A writer to an open descriptor that it does not own (the command line's standard output),
    // ending lines with "\n" instead of CR LF when plain_line_ends is set. commit() flushes.
    void open_stream(int fd, bool plain_line_ends);

    // File writer: the file name of the temporary file within the directory, empty otherwise.
    std::string temp_name() const;

    bool ok() const { return ok_; }
    bool is_file() const { return fd_ >= 0; }
    std::uint64_t lines_written() const { return lines_; }

    // File writer: flushes, syncs and moves the temporary file over the catalog. Returns false
    // (and removes the temporary file) when any write failed. Memory writer: just returns ok().
    bool commit();
    // File writer: drops the temporary file, the old catalog stays. Called by the destructor
    // when commit() was never called.
    void abandon();

    // Memory writer: everything written so far, CR LF line ends included.
    const std::string& bytes() const { return memory_; }

    // For text written ahead of its place in a catalog (the scan's read-ahead): a memory writer
    // that ends its lines as other does, and fails (ok() false, nothing more kept) once it
    // would hold more than limit bytes; then its bytes and line count, appended to the writer
    // where they belong as if written there.
    void write_ahead_for(const CatalogWriter& other, std::size_t limit);
    std::string take_bytes() { return std::move(memory_); }
    void append_written(std::string_view bytes, std::uint64_t lines);

  private:
    void flush_buffer();
    void append_raw(const char* data, std::size_t n);

    int fd_ = -1;
    std::string dir_;
    std::string temp_path_;
    std::string final_path_;
    std::string memory_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t lines_ = 0;
    bool ok_ = true;
    bool owns_fd_ = true;
    std::size_t memory_limit_ = ~std::size_t{0};
    std::string_view line_end_ = "\r\n";
};

// Writes the n bytes at data to fd whole, going on after short writes and interruptions.
// False when a write fails.
bool write_all(int fd, const char* data, std::size_t n);

// One read of a catalog line, as fgets() with a 540-byte buffer on a text-mode stream gives it:
// at most 539 bytes of text, CR LF read as "\n". A line longer than that comes in pieces.
struct CatalogPiece {
    std::string_view text; // the piece without its line end
    bool line_end = false; // whether the piece ended with the line end (the last piece of a line)
};

// Reads a catalog file piece by piece. Reads in large blocks; pieces point into its buffer and
// stay valid until the next call of next(). A file that cannot be opened or read reads as empty.
class CatalogLineReader {
  public:
    static constexpr std::size_t kLineBuffer = 540;           // the reader's line buffer
    static constexpr std::size_t kMaxPiece = kLineBuffer - 1; // bytes one read can return

    explicit CatalogLineReader(const std::string& path);
    // Reads from memory (tests, fuzzing). The bytes must outlive the reader. Note that a
    // std::string argument picks the path constructor: pass a std::string_view for bytes.
    explicit CatalogLineReader(std::string_view bytes);
    struct InMemory {};
    CatalogLineReader(std::string_view bytes, InMemory) : CatalogLineReader(bytes) {}
    ~CatalogLineReader();
    CatalogLineReader(const CatalogLineReader&) = delete;
    CatalogLineReader& operator=(const CatalogLineReader&) = delete;

    bool is_open() const { return open_; }
    // The next piece; false at the end of the file or on a read error.
    bool next(CatalogPiece& piece);

  private:
    bool refill();

    int fd_ = -1;
    bool open_ = false;
    bool eof_ = false;
    std::unique_ptr<char[]> storage_;
    const char* data_ = nullptr;
    std::size_t size_ = 0; // valid bytes at data_
    std::size_t pos_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace qv
