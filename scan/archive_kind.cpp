// Quillvane: which files are archives, decided from the end of their names.
#include "scan/archive_kind.h"

#include "archive/tar_fields.h"
#include "platform/text.h"

namespace qv {

namespace {

// First match decides; ".gzip" before ".gz" before ".z".
constexpr ArchiveKind kKindTable[] = {
    {".zip", ListZipArchive}, {".lzh", ListLzhArchive}, {".rar", ListRarArchive},
    {".arj", ListArjArchive}, {".cab", nullptr},        {".arc", nullptr},
    {".zoo", nullptr},        {".tar", ListTarArchive}, {".gzip", ListGzipArchive},
    {".gz", ListGzipArchive}, {".z", ListGzipArchive},
};

// The row of the kind whose members a lister lists: where numbered volumes belong.
const ArchiveKind* kind_listed_by(ArchiveLister lister) {
    for (const ArchiveKind& row : kKindTable)
        if (row.lister == lister) return &row;
    return nullptr;
}

// Looking inside compressed archives; first match decides.
constexpr ArchiveKind kCompressedTable[] = {
    {".tar.gz", ListCompressedTarArchive},
    {".tgz", ListCompressedTarArchive},
    {".tar.bz2", ListCompressedTarArchive},
    {".tbz2", ListCompressedTarArchive},
    {".tbz", ListCompressedTarArchive},
    {".tar.xz", ListCompressedTarArchive},
    {".txz", ListCompressedTarArchive},
    {".tar.zst", ListCompressedTarArchive},
    {".tzst", ListCompressedTarArchive},
    {".tar.lz", ListCompressedTarArchive},
    {".tar.z", ListCompressedTarArchive},
    {".taz", ListCompressedTarArchive},
    {".cab", ListCabArchive},
    {".7z", List7zArchive},
    {".iso", ListIsoArchive},
    {".xar", ListXarArchive},
};
// A .gz (.gzip, .z) may hold a TAR archive whatever its name, and a .pkg may be a XAR archive.
constexpr ArchiveKind kCompressedTar{".gz", ListCompressedTarArchive};
constexpr ArchiveKind kXarPackage{".pkg", ListXarArchive};

} // namespace

const ArchiveKind* compressed_kind(std::string_view text, const ArchiveKind* kind,
                                   const std::function<std::string()>& fs_path_of) {
    for (const ArchiveKind& row : kCompressedTable)
        if (ends_with_folded(text, row.ending)) return &row;
    // The compressed TAR lister falls back to the GZIP lister's line when no TAR is inside.
    if (kind && kind->lister == ListGzipArchive) return &kCompressedTar;
    if (ends_with_folded(text, kXarPackage.ending) && IsXarArchive(fs_path_of().c_str()))
        return &kXarPackage;
    return nullptr;
}

const ArchiveKind* kind_for_scan(std::string_view text,
                                 const std::function<std::string()>& fs_path_of, bool scan_archives,
                                 bool look_inside_compressed) {
    const ArchiveKind* kind = classify_archive(text, fs_path_of);
    if (!scan_archives) return nullptr;
    if (look_inside_compressed)
        if (const ArchiveKind* deeper = compressed_kind(text, kind, fs_path_of)) return deeper;
    return kind;
}

const ArchiveKind* classify_archive(std::string_view text, const char* fs_path) {
    return classify_archive(text, [fs_path] { return std::string(fs_path); });
}

const ArchiveKind* classify_archive(std::string_view text,
                                    const std::function<std::string()>& fs_path_of) {
    if (text.size() < 5) return nullptr;
    // Every ending of the table ends in one of these letters, every volume in a digit: most
    // names are decided by their last character alone.
    char last = ascii_lower(text.back());
    if (!IsDigitChar(last) && std::string_view("phrjbcoz").find(last) == std::string_view::npos)
        return nullptr;
    for (const ArchiveKind& row : kKindTable)
        if (ends_with_folded(text, row.ending)) return &row;
    // Numbered volumes: ".", then r/a/digit, then two digits.
    std::string_view tail = text.substr(text.size() - 4);
    if (tail[0] != '.' || !IsDigitChar(tail[2]) || !IsDigitChar(tail[3])) return nullptr;
    char c1 = ascii_lower(tail[1]);
    if (c1 != 'r' && c1 != 'a' && !IsDigitChar(c1)) return nullptr;
    const std::string fs_path = fs_path_of();
    const bool rar = c1 != 'a' && IsRarVolume(fs_path.c_str());
    if (rar) return kind_listed_by(ListRarArchive);
    if (c1 != 'r' && IsArjVolume(fs_path.c_str())) return kind_listed_by(ListArjArchive);
    return nullptr;
}

} // namespace qv
