// Quillvane: the text-mode catalog writer and the catalog line reader.
#include "catalog/catalog_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
// Two blocks of write_all() at most go out for one append: what is already buffered, then a text
// too large for this buffer.
constexpr std::size_t kWriteBuffer = 256 * 1024;
constexpr std::size_t kReadBuffer = 1024 * 1024;

mode_t creation_mode() {
    // Catalogs get the mode an ordinary fopen() would give them, not mkstemp's 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644. The mask can only be read by setting it, hence the two
    // calls above.
    return 0666 & ~mask;
}
} // namespace

// A short write moves data forward and leaves the loop to send the remainder; an interrupted one
// is repeated with nothing moved. When n is 0 it succeeds without a system call.
bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

CatalogWriter::CatalogWriter() = default;

CatalogWriter::~CatalogWriter() {
    abandon();
}

bool CatalogWriter::open_file(const std::string& dir, const std::string& final_name) {
    // A reused writer first gives up its previous target, so no descriptor or temporary file is
    // left over.
    abandon();
    // The checks keep the later rename inside dir: a "/" would lead to another directory, and a
    // NUL would cut the path short at c_str().
    if (final_name.empty() || final_name == "." || final_name == ".." ||
        final_name.find('/') != std::string::npos || final_name.find('\0') != std::string::npos)
        return false;
    dir_ = dir.empty() ? std::string(".") : dir;
    // The same directory means the same file system, which rename() needs to replace the old
    // catalog in one step.
    std::string pattern = dir_ + "/.qvscan-XXXXXX";
    // mkostemp() overwrites the six X in place, so it needs a writable copy.
    std::unique_ptr<char[]> buf(new char[pattern.size() + 1]);
    std::memcpy(buf.get(), pattern.c_str(), pattern.size() + 1);
    int fd = ::mkostemp(buf.get(), O_CLOEXEC);
    if (fd < 0) return false;
    ::fchmod(fd, creation_mode());
    fd_ = fd;
    owns_fd_ = true;
    line_end_ = "\r\n";
    temp_path_ = buf.get();
    final_path_ = dir_ + "/" + final_name;
    buffer_.reset(new char[kWriteBuffer]);
    used_ = 0;
    lines_ = 0;
    ok_ = true;
    return true;
}

std::string CatalogWriter::temp_name() const {
    // Cuts off dir_ and the "/" after it: with dir_ "." the path "./.qvscan-XXXXXX" loses two
    // characters.
    return temp_path_.empty() ? std::string() : temp_path_.substr(dir_.size() + 1);
}

void CatalogWriter::open_stream(int fd, bool plain_line_ends) {
    abandon();
    fd_ = fd;
    owns_fd_ = false;
    line_end_ = plain_line_ends ? "\n" : "\r\n";
    buffer_.reset(new char[kWriteBuffer]);
    used_ = 0;
    lines_ = 0;
    ok_ = true;
}

void CatalogWriter::flush_buffer() {
    if (fd_ >= 0 && used_ > 0) {
        // After a failure the buffered bytes are dropped, not retried, so the output never
        // continues past a gap.
        if (ok_ && !write_all(fd_, buffer_.get(), used_)) ok_ = false;
        used_ = 0;
    }
}

// Every write ends here. Without a descriptor the bytes go to memory_, otherwise through buffer_;
// once ok_ is false nothing more is taken.
void CatalogWriter::append_raw(const char* data, std::size_t n) {
    if (fd_ < 0) {
        if (!ok_) return;
        if (n > memory_limit_ - memory_.size()) {
            ok_ = false;
            return;
        }
        memory_.append(data, n);
        return;
    }
    if (!ok_) return;
    // Flushing first keeps the bytes in order: a text larger than the whole buffer then goes
    // straight to the descriptor, and any other fits the emptied buffer.
    if (used_ + n > kWriteBuffer) {
        flush_buffer();
        if (n > kWriteBuffer) {
            if (!write_all(fd_, data, n)) ok_ = false;
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
}

void CatalogWriter::write_ahead_for(const CatalogWriter& other, std::size_t limit) {
    // The view refers to a string literal, so it stays valid after other is gone.
    line_end_ = other.line_end_;
    memory_limit_ = limit;
}

// The bytes already carry their line ends. Passing them through write() would turn each CR LF into
// CR CR LF and count the lines twice.
void CatalogWriter::append_written(std::string_view bytes, std::uint64_t lines) {
    append_raw(bytes.data(), bytes.size());
    lines_ += lines;
}

// "a\nb" gives "a", a line end and "b", and counts one line; the unfinished "b" is not counted.
void CatalogWriter::write(std::string_view text) {
    while (!text.empty()) {
        const void* nl = std::memchr(text.data(), '\n', text.size());
        if (!nl) {
            append_raw(text.data(), text.size());
            return;
        }
        std::size_t n = static_cast<const char*>(nl) - text.data();
        append_raw(text.data(), n);
        append_raw(line_end_.data(), line_end_.size());
        ++lines_;
        text.remove_prefix(n + 1);
    }
}

void CatalogWriter::line(std::string_view a, std::string_view b, std::string_view c) {
    write(a);
    write(b);
    write(c);
    write("\n");
}

void CatalogWriter::verbatim_line(std::string_view a, std::string_view b) {
    append_raw(a.data(), a.size());
    append_raw(b.data(), b.size());
    append_raw(line_end_.data(), line_end_.size());
    ++lines_;
}

bool CatalogWriter::commit() {
    if (fd_ < 0) return ok_;
    flush_buffer();
    if (!owns_fd_) {
        fd_ = -1;
        buffer_.reset();
        return ok_;
    }
    // The data must reach the disk before the rename, or a crash could leave the catalog's name on
    // incomplete contents.
    if (ok_ && ::fdatasync(fd_) != 0) ok_ = false;
    // close() can report a late write error, so it counts as a failed write and prevents the
    // rename.
    if (::close(fd_) != 0) ok_ = false;
    fd_ = -1;
    if (ok_ && ::rename(temp_path_.c_str(), final_path_.c_str()) != 0) ok_ = false;
    if (!ok_) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    buffer_.reset();
    return ok_;
}

void CatalogWriter::abandon() {
    // Makes the destructor harmless after commit(), which leaves fd_ at -1.
    if (fd_ < 0) return;
    if (!owns_fd_) {
        // Output to a borrowed descriptor cannot be taken back, so the buffered rest is sent and
        // the descriptor stays open for its owner.
        flush_buffer();
        fd_ = -1;
        buffer_.reset();
        return;
    }
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
    buffer_.reset();
    ok_ = false;
}

CatalogLineReader::CatalogLineReader(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat st;
    // Only regular files are read: a FIFO or a directory named like a catalog reads as empty.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    capacity_ = kReadBuffer;
    storage_.reset(new char[capacity_]);
    data_ = storage_.get();
    open_ = true;
}

CatalogLineReader::CatalogLineReader(std::string_view bytes) {
    data_ = bytes.data();
    size_ = bytes.size();
    // With eof_ set from the start, next() never calls refill(), which would need storage_ and a
    // descriptor.
    eof_ = true;
    open_ = true;
}

CatalogLineReader::~CatalogLineReader() {
    if (fd_ >= 0) ::close(fd_);
}

// Moves the unread rest to the front and reads more behind it, which invalidates earlier pieces.
// Afterwards either at least kLineBuffer new bytes are there or eof_ is set, so the loop in next()
// always ends.
bool CatalogLineReader::refill() {
    if (fd_ < 0) eof_ = true;
    if (eof_) return false;
    std::size_t rest = size_ - pos_;
    if (pos_ > 0) {
        std::memmove(storage_.get(), storage_.get() + pos_, rest);
        pos_ = 0;
        size_ = rest;
    }
    while (size_ < capacity_) {
        ssize_t got = ::read(fd_, storage_.get() + size_, capacity_ - size_);
        if (got < 0 && errno == EINTR) continue;
        // A read error counts as the end of the file; bytes read before it are still delivered.
        if (got <= 0) {
            eof_ = true;
            break;
        }
        size_ += static_cast<std::size_t>(got);
        if (size_ - rest >= kLineBuffer) break;
    }
    return true;
}

bool CatalogLineReader::next(CatalogPiece& piece) {
    // A text line of k bytes reads whole when k <= 538: in raw bytes it is at most k + CR + LF,
    // so the line end, if it comes in time, lies within the first 540 raw bytes.
    constexpr std::size_t kWindow = kLineBuffer;
    for (;;) {
        std::size_t avail = size_ - pos_;
        if (avail < kWindow && !eof_) {
            refill();
            continue;
        }
        if (avail == 0) return false;
        const char* start = data_ + pos_;
        std::size_t window = avail < kWindow ? avail : kWindow;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', window));
        if (nl) {
            std::size_t j = static_cast<std::size_t>(nl - start);
            // Only a CR directly before the LF belongs to the line end; any other CR stays in the
            // text.
            std::size_t k = (j > 0 && start[j - 1] == '\r') ? j - 1 : j;
            // With 538 bytes and CR LF, j is 539 and k is 538: one whole piece. With 539 bytes the
            // text comes as a piece without line end, then an empty piece with it.
            if (k <= kMaxPiece - 1) {
                piece.text = std::string_view(start, k);
                piece.line_end = true;
                pos_ += j + 1;
                return true;
            }
        }
        // No line end in reach: a full buffer's worth, the rest of the line follows.
        std::size_t n = avail < kMaxPiece ? avail : kMaxPiece;
        piece.text = std::string_view(start, n);
        piece.line_end = false;
        pos_ += n;
        return true;
    }
}

} // namespace qv
