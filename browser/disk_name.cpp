// Quillvane: a catalog file name as the New Disk Name dialog shows it, and the name an edit of
// that text stands for.
#include "browser/disk_name.h"

#include <vector>

namespace qv {

namespace {

// The length of the well-formed UTF-8 sequence at the start of s (no overlong forms, no
// surrogates, nothing past U+10FFFF) and its code point; 0 when the first byte begins none.
std::size_t utf8_sequence(std::string_view s, char32_t& code) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        code = c;
        return 1;
    }
    std::size_t n;
    char32_t min;
    if (c >= 0xc2 && c <= 0xdf)
        n = 2, code = c & 0x1f, min = 0x80;
    else if (c >= 0xe0 && c <= 0xef)
        n = 3, code = c & 0x0f, min = 0x800;
    else if (c >= 0xf0 && c <= 0xf4)
        n = 4, code = c & 0x07, min = 0x10000;
    else
        return 0;
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (b(i) & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return n;
}

// The shown text and, for each of its UTF-16 positions that begins a character, the byte
// offset it was shown from (npos inside a surrogate pair); one more entry for the end.
struct Shown {
    QString text;
    std::vector<std::size_t> offsets;
};

Shown show(std::string_view bytes) {
    Shown shown;
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t code = 0;
        std::size_t n = utf8_sequence(bytes.substr(at), code);
        if (n == 0) {
            code = static_cast<unsigned char>(bytes[at]);
            n = 1;
        }
        shown.offsets.push_back(at);
        if (code >= 0x10000) shown.offsets.push_back(std::string_view::npos);
        shown.text += QString::fromUcs4(&code, 1);
        at += n;
    }
    shown.offsets.push_back(bytes.size());
    return shown;
}

} // namespace

QString readable_file_name(std::string_view bytes) {
    return show(bytes).text;
}

std::string edited_file_name(std::string_view original, const QString& edited) {
    const Shown shown = show(original);
    const QString& before = shown.text;
    if (edited == before) return std::string(original);
    qsizetype head = 0;
    while (head < before.size() && head < edited.size() && before[head] == edited[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < edited.size() - head &&
           before[before.size() - 1 - tail] == edited[edited.size() - 1 - tail])
        ++tail;
    // Never split a character: the kept parts end and begin where a shown character does.
    while (head > 0 && shown.offsets[std::size_t(head)] == std::string_view::npos)
        --head;
    while (tail > 0 && shown.offsets[std::size_t(before.size() - tail)] == std::string_view::npos)
        --tail;
    const std::size_t head_bytes = shown.offsets[std::size_t(head)];
    const std::size_t tail_bytes =
        original.size() - shown.offsets[std::size_t(before.size() - tail)];
    const QByteArray typed = edited.mid(head, edited.size() - head - tail).toUtf8();
    std::string name(original.substr(0, head_bytes));
    name.append(typed.constData(), std::size_t(typed.size()));
    name += original.substr(original.size() - tail_bytes);
    return name;
}

} // namespace qv
