// Quillvane: the bounded byte reader every archive lister reads through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Bytes that come one after the other and cannot be gone back over: the decompressed data of a
// compressed archive. pull copies up to n bytes to dst and returns how many; 0 is the end.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::size_t pull(void* dst, std::size_t n) = 0;
};

// An archive opened "rb": buffered reads from a file descriptor or from memory, little-endian
// number reads, forward skips, and a sticky end state. Once a read runs past the end of the
// data, it and every later read give zeros (numbers) or nothing (bytes), so a field read at the
// end of an archive is zero, which ends every lister's loop by its own rule.
class ArchiveStream {
  public:
    // Reads the open file fd (not owned, not closed) from its current start.
    explicit ArchiveStream(int fd);
    // Reads bytes in memory; they must outlive the stream.
    explicit ArchiveStream(std::string_view bytes);
    // Reads a source (not owned) from its start. Its size is unknown (size() is 0), a skip reads
    // over the bytes, and a seek can only move forward.
    explicit ArchiveStream(ByteSource& source);
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Copies up to n bytes to dst; returns how many were copied. A short read sets the end state.
    std::size_t read(void* dst, std::size_t n);
    // Reads exactly n bytes or sets the end state (dst then zero-filled). Returns success.
    bool read_exact(void* dst, std::size_t n);
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();

    // Moves forward by n bytes. Skipping past the end sets the end state. Returns !at_end().
    bool skip(std::uint64_t n);
    // Moves to an absolute offset; for readers that start from a directory at the end of the
    // file (the ZIP central directory). Clears the end state when the offset is within the file.
    bool seek(std::uint64_t offset);

    std::uint64_t tell() const { return pos_; }
    // The size of the data; for a file, its size when opened (0 when it is not a regular file).
    std::uint64_t size() const { return size_; }
    bool at_end() const { return end_; }
    // Bytes actually fetched from the file (a measure for the benchmarks).
    std::uint64_t bytes_fetched() const { return fetched_; }

  private:
    bool fill(std::uint64_t offset);
    bool fill_from_source(std::uint64_t offset);

    int fd_ = -1;
    const unsigned char* memory_ = nullptr;
    ByteSource* source_ = nullptr;
    std::uint64_t source_pos_ = 0; // offset of the source's next byte
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
    bool end_ = false;
    std::unique_ptr<unsigned char[]> buffer_;
    std::uint64_t buffer_offset_ = 0; // file offset of buffer_[0]
    std::size_t buffer_len_ = 0;
    std::uint64_t fetched_ = 0;
};

// Reads up to n first bytes of the file at path, for the probes that tell an archive by its first
// bytes. Opens without blocking and reads only regular files, so a FIFO or a device met during a
// scan never stalls it. Empty when the file cannot be opened.
std::string read_file_head(const char* path, std::size_t n);

} // namespace qv
