// Quillvane: the bounded byte reader every archive lister reads through.
#include "archive/archive_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
// Small enough that skipping over member data costs no wasted reading, large enough that
// runs of small headers are served from one read.
constexpr std::size_t kBufferSize = 16 * 1024;
} // namespace

// A bad descriptor or anything but a regular file leaves size_ at 0, so the first read ends at
// once without touching fd.
ArchiveStream::ArchiveStream(int fd) : fd_(fd) {
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        size_ = static_cast<std::uint64_t>(st.st_size);
    buffer_.reset(new unsigned char[kBufferSize]);
}

// No buffer is needed here. A view with a null pointer leaves memory_ null; read then takes the
// buffered branch and stops because size_ is 0.
ArchiveStream::ArchiveStream(std::string_view bytes)
    : memory_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

ArchiveStream::ArchiveStream(ByteSource& source) : source_(&source) {
    buffer_.reset(new unsigned char[kBufferSize]);
}

ArchiveStream::~ArchiveStream() = default;

bool ArchiveStream::fill_from_source(std::uint64_t offset) {
    // Bytes before offset that were skipped are read and dropped: a source cannot seek.
    if (offset < source_pos_) return false;
    // The window is emptied first, since the buffer doubles as scratch space for dropped bytes and
    // must not pass for data if the source ends early.
    buffer_offset_ = offset;
    buffer_len_ = 0;
    while (source_pos_ < offset) {
        // With source_pos_ at 16384 and offset 40000, 23616 bytes are dropped: at most 16384 in
        // the first pull, then the rest.
        const std::uint64_t left = offset - source_pos_;
        const std::size_t want = left < kBufferSize ? static_cast<std::size_t>(left) : kBufferSize;
        const std::size_t got = source_->pull(buffer_.get(), want);
        if (got == 0) return false;
        source_pos_ += got;
        fetched_ += got;
    }
    // A pull may return less than asked; only 0 means the end.
    while (buffer_len_ < kBufferSize) {
        const std::size_t got =
            source_->pull(buffer_.get() + buffer_len_, kBufferSize - buffer_len_);
        if (got == 0) break;
        buffer_len_ += got;
        source_pos_ += got;
        fetched_ += got;
    }
    return buffer_len_ > 0;
}

bool ArchiveStream::fill(std::uint64_t offset) {
    if (source_) return fill_from_source(offset);
    buffer_offset_ = offset;
    buffer_len_ = 0;
    while (buffer_len_ < kBufferSize) {
        // pread takes its offset from pos_, so the descriptor's own file position is neither used
        // nor moved.
        ssize_t got = ::pread(fd_, buffer_.get() + buffer_len_, kBufferSize - buffer_len_,
                              static_cast<off_t>(offset + buffer_len_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        buffer_len_ += static_cast<std::size_t>(got);
        fetched_ += static_cast<std::uint64_t>(got);
        // Saves a last call that would return 0: with size_ 20000 and offset 16384, 3616 bytes
        // complete the data.
        if (offset + buffer_len_ >= size_) break;
    }
    return buffer_len_ > 0;
}

std::size_t ArchiveStream::read(void* dst, std::size_t n) {
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t done = 0;
    if (end_) return 0;
    if (memory_) {
        std::uint64_t left = pos_ < size_ ? size_ - pos_ : 0;
        done = n < left ? n : static_cast<std::size_t>(left);
        if (done) std::memcpy(out, memory_ + pos_, done);
        pos_ += done;
    } else {
        while (done < n) {
            // The buffer covers buffer_offset_ up to, not including, buffer_offset_ + buffer_len_.
            // Skips and seeks move only pos_, so a target still inside is served without a new
            // fetch.
            if (pos_ < buffer_offset_ || pos_ >= buffer_offset_ + buffer_len_) {
                if ((!source_ && pos_ >= size_) || !fill(pos_)) break;
            }
            std::size_t at = static_cast<std::size_t>(pos_ - buffer_offset_);
            std::size_t take = buffer_len_ - at;
            if (take > n - done) take = n - done;
            std::memcpy(out + done, buffer_.get() + at, take);
            done += take;
            pos_ += take;
        }
    }
    if (done < n) end_ = true;
    return done;
}

bool ArchiveStream::read_exact(void* dst, std::size_t n) {
    std::size_t got = read(dst, n);
    if (got < n) {
        // The zeroed tail lets the number readers ignore the result. A partial field keeps the
        // bytes it got: u32 with only 0x34 0x12 left gives 0x1234.
        std::memset(static_cast<unsigned char*>(dst) + got, 0, n - got);
        end_ = true;
        return false;
    }
    return true;
}

std::uint8_t ArchiveStream::u8() {
    unsigned char b[1];
    read_exact(b, 1);
    return b[0];
}

std::uint16_t ArchiveStream::u16() {
    unsigned char b[2];
    read_exact(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ArchiveStream::u32() {
    unsigned char b[4];
    read_exact(b, 4);
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would
    // overflow.
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

std::uint64_t ArchiveStream::u64() {
    // Two statements fix the order of the reads; operands of one expression could be evaluated in
    // either order.
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return lo | (hi << 32);
}

bool ArchiveStream::skip(std::uint64_t n) {
    if (end_) return false;
    if (source_) {
        // The end of a source shows only when the bytes are read; the next read finds it.
        if (pos_ > UINT64_MAX - n) {
            end_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }
    // Written as subtractions so that a huge n cannot wrap. With size_ 100 and pos_ 90, skipping
    // 10 succeeds and lands on the end without setting end_; skipping 11 sets it.
    if (n > size_ || pos_ > size_ - n) {
        pos_ = size_;
        end_ = true;
        return false;
    }
    pos_ += n;
    return true;
}

bool ArchiveStream::seek(std::uint64_t offset) {
    if (source_) {
        if (offset < pos_) {
            end_ = true;
            return false;
        }
        // Unlike the branch below, this never clears end_: skip refuses once it is set.
        return skip(offset - pos_);
    }
    if (offset > size_) {
        pos_ = size_;
        end_ = true;
        return false;
    }
    pos_ = offset;
    // ListCompressedTarArchive relies on this to read the archive again from 0 after decompression
    // has run to its end.
    end_ = false;
    return true;
}

std::string read_file_head(const char* path, std::size_t n) {
    std::string head;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return head;
    struct stat st;
    // Checked on the open descriptor, so the file tested is the one read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(n);
        std::size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(fd, head.data() + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += std::size_t(r);
        }
        // Cuts the string to the bytes that arrived, so a file shorter than n gives a shorter
        // head, not padding.
        head.resize(got);
    }
    ::close(fd);
    return head;
}

} // namespace qv
