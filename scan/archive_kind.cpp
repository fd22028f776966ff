// Quillvane: which files are archives, decided from the end of their names.
#include "scan/archive_kind.h"

#include "archive/tar_fields.h"
#include "platform/text.h"

namespace qv {

namespace {

bool ends_with_folded(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    std::string_view end = text.substr(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (ascii_lower(end[i]) != tail[i]) return false;
    return true;
}

struct KindRow {
    std::string_view ending;
    ArchiveKind kind;
};

// First match decides; ".gzip" before ".gz" before ".z".
constexpr KindRow kKindTable[] = {
    {".zip", ArchiveKind::Zip}, {".lzh", ArchiveKind::Lzh}, {".rar", ArchiveKind::Rar},
    {".arj", ArchiveKind::Arj}, {".cab", ArchiveKind::Cab}, {".arc", ArchiveKind::Arc},
    {".zoo", ArchiveKind::Zoo}, {".tar", ArchiveKind::Tar}, {".gzip", ArchiveKind::Gzip},
    {".gz", ArchiveKind::Gzip}, {".z", ArchiveKind::Gzip},
};

} // namespace

ArchiveKind classify_archive(std::string_view text, const char* fs_path) {
    return classify_archive(text, [fs_path] { return std::string(fs_path); });
}

ArchiveKind classify_archive(std::string_view text, const std::function<std::string()>& fs_path_of) {
    if (text.size() < 5) return ArchiveKind::None;
    // Every ending of the table ends in one of these letters, every volume in a digit: most
    // names are decided by their last character alone.
    char last = ascii_lower(text.back());
    if (!IsDigitChar(last) && std::string_view("phrjbcoz").find(last) == std::string_view::npos)
        return ArchiveKind::None;
    for (const KindRow& row : kKindTable)
        if (ends_with_folded(text, row.ending)) return row.kind;
    // Numbered volumes: ".", then r/a/digit, then two digits.
    std::string_view tail = text.substr(text.size() - 4);
    if (tail[0] != '.' || !IsDigitChar(tail[2]) || !IsDigitChar(tail[3])) return ArchiveKind::None;
    char c1 = tail[1];
    if (c1 != 'r' && c1 != 'R' && c1 != 'a' && c1 != 'A' && !IsDigitChar(c1)) return ArchiveKind::None;
    const std::string fs_path = fs_path_of();
    if (c1 == 'r' || c1 == 'R') return IsRarVolume(fs_path.c_str()) ? ArchiveKind::Rar : ArchiveKind::None;
    if (c1 == 'a' || c1 == 'A') return IsArjVolume(fs_path.c_str()) ? ArchiveKind::Arj : ArchiveKind::None;
    if (IsRarVolume(fs_path.c_str())) return ArchiveKind::Rar;
    if (IsArjVolume(fs_path.c_str())) return ArchiveKind::Arj;
    return ArchiveKind::None;
}

ArchiveLister lister_for(ArchiveKind kind) {
    switch (kind) {
    case ArchiveKind::Zip: return ListZipArchive;
    case ArchiveKind::Lzh: return ListLzhArchive;
    case ArchiveKind::Rar: return ListRarArchive;
    case ArchiveKind::Arj: return ListArjArchive;
    case ArchiveKind::Tar: return ListTarArchive;
    case ArchiveKind::Gzip: return ListGzipArchive;
    default: return nullptr;
    }
}

} // namespace qv
