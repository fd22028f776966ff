// Quillvane: how qvcat writes: exit codes, and text that cannot steer the user's terminal.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qv::cli {

// The exit codes the help text and the manual page promise.
enum Exit : int {
    kExitOk = 0,
    kExitFailed = 1,     // nothing matched, or a catalog, folder or file could not be used
    kExitUsage = 2,      // the command line is wrong
    kExitNoDrive = 3,    // scan: no such drive
    kExitUnreadable = 4, // scan: the volume cannot be read
    kExitNotCreated = 5, // scan: the catalog could not be created or written
};

// Text as a terminal may show it. Catalog names come from disks and archives of any origin: a
// name holding ESC sequences could clear the screen or set the window title. Every byte that
// is not part of a printable character is shown in a visible form, as less(1) shows it:
// control characters in caret notation (ESC is "^[", DEL "^?"), a byte that is not part of a
// character of the locale's encoding as "<E9>", and the Unicode characters that steer a
// terminal or reorder the line (C1 controls, bidirectional overrides and isolates, line and
// paragraph separators) as "<U+009B>". With utf8 false (a locale whose encoding is not UTF-8)
// only printable ASCII passes.
std::string terminal_safe(std::string_view text, bool utf8);

// Whether the locale (LC_CTYPE, as the environment sets it) encodes text in UTF-8.
bool locale_is_utf8();

// Standard output or standard error as the commands write to it. To a pipe or a file the
// catalog's bytes go out exactly, so scripts get the catalog's text; to a terminal, text()
// writes them through terminal_safe().
class TextOut {
  public:
    explicit TextOut(std::FILE* stream);

    bool terminal() const { return terminal_; }
    std::FILE* stream() const { return stream_; }

    // Text from a catalog, a disk or an archive.
    void text(std::string_view s);
    // Text of qvcat's own (separators, line ends, numbers).
    void raw(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stream_); }
    void line(std::string_view s) {
        text(s);
        raw("\n");
    }
    // Flushes; false when a write failed (a full disk, a closed pipe).
    bool finish();

  private:
    std::FILE* stream_;
    bool terminal_;
    bool utf8_;
};

// The two streams of the process.
TextOut& out();
TextOut& err();

// A name as a message on standard error shows it.
std::string shown(std::string_view name);

// Prints "qvcat COMMAND: " and the message (printf-style) and a line end on standard error.
[[gnu::format(printf, 2, 3)]] void complain(const char* command, const char* format, ...);

} // namespace qv::cli
