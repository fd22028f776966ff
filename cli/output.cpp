// Quillvane: how qvcat writes: exit codes, and text that cannot steer the user's terminal.
#include "cli/output.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

namespace qv::cli {

namespace {

// Characters that move the cursor, start a control sequence or reorder what follows them.
bool steers_terminal(std::uint32_t c) {
    // ASCII control characters are missing here because terminal_safe() handles them before it
    // decodes anything.
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The length of the UTF-8 sequence at s (well-formed, shortest form, no surrogates), or 0.
std::size_t utf8_sequence(std::string_view s, std::uint32_t& code) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n;
    // Narrowing the second byte rejects bad forms early: after E0, below A0 would be an overlong
    // form; after ED, above 9F a surrogate; after F0, below 90 overlong again; after F4, above 8F
    // lies past U+10FFFF.
    std::uint32_t lo = 0x80, hi = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        code = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // The length test must come first, since b(1) would otherwise read past the end of a sequence
    // cut short.
    if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 80 AE goes from 0x02 to 0x80 to 0x202E.
        code = (code << 6) | (b(i) & 0x3F);
    }
    return n;
}

void append_hex_byte(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '<';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
    out += '>';
}

} // namespace

std::string terminal_safe(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    // The header has no increment: each branch moves i by the bytes it used, one or a whole
    // sequence.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += '^';
            // Adding 0x40 gives the caret letter: ESC, 0x1B, becomes 0x5B, "[". DEL would leave
            // ASCII that way, so it has its own case.
            out += byte == 0x7F ? '?' : static_cast<char>(byte + 0x40);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        // Without UTF-8, n stays 0 and each byte from 0x80 up is written in hex.
        const std::size_t n = utf8 ? utf8_sequence(text.substr(i), code) : 0;
        if (n == 0) {
            // Only one byte is skipped after a bad sequence, so a valid character right behind it
            // is still recognised.
            append_hex_byte(out, byte);
            ++i;
        } else if (steers_terminal(code)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(code));
            out += buf;
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool locale_is_utf8() {
    // Reads the locale in force at the time of the call, so setlocale() has to run first; before
    // that the "C" locale applies.
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && (!std::strcmp(codeset, "UTF-8") || !std::strcmp(codeset, "utf8"));
}

TextOut::TextOut(std::FILE* stream)
    : stream_(stream), terminal_(::isatty(::fileno(stream)) == 1), utf8_(locale_is_utf8()) {}

void TextOut::text(std::string_view s) {
    if (!terminal_) {
        raw(s);
        return;
    }
    raw(terminal_safe(s, utf8_));
}

bool TextOut::finish() {
    // The flush comes first so that a failure on still-buffered bytes counts too; ferror() then
    // reports failures of earlier writes.
    return std::fflush(stream_) == 0 && !std::ferror(stream_);
}

TextOut& out() {
    // Built at the first call, not at program start, so main() can set the locale before the
    // constructor stores whether it is UTF-8.
    static TextOut stream(stdout);
    return stream;
}

TextOut& err() {
    static TextOut stream(stderr);
    return stream;
}

std::string shown(std::string_view name) {
    return err().terminal() ? terminal_safe(name, locale_is_utf8()) : std::string(name);
}

void complain(const char* command, const char* format, ...) {
    std::fprintf(stderr, "qvcat %s: ", command);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

} // namespace qv::cli
