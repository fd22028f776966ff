// Quillvane: one scan: volume query, catalog name, the walk, and the catalog put in place.
#include "scan/scan_disk.h"

#include <new>
#include <sys/stat.h>

#include "archive/emitter.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_stream.h"
#include "platform/drives.h"
#include "scan/walker.h"

namespace qv {

VolumeSource system_volume_source() {
    return {[](char letter) -> std::optional<std::pair<std::string, std::uint32_t>> {
        if (auto v = query_volume(letter)) return std::make_pair(v->label, v->serial);
        return std::nullopt;
    }};
}

ScanOutcome scan_drive(char letter, const std::string& catalog_dir, const VolumeSource& volumes,
                       const MountLookup& mounts, ScanProgress& progress, ScanWindow& window) {
    ScanOutcome outcome;
    const std::string root = std::string(1, letter) + ":\\";
    auto volume = volumes.query ? volumes.query(letter) : std::nullopt;
    if (!volume) return outcome;

    outcome.serial = volume->second;
    outcome.catalog_name = catalog_file_name(volume->first, volume->second, letter);
    window.show_progress(outcome.catalog_name, outcome.serial);

    CatalogWriter out;
    if (!out.open_file(catalog_dir, outcome.catalog_name)) {
        outcome.status = ScanOutcome::Status::NotCreated;
        window.hide_progress();
        return outcome;
    }
    // The catalog folder often lies on the disk being scanned (drive c, or a folder of
    // catalogs kept on the disk itself).
    OwnCatalog own;
    struct stat dir;
    const bool known_dir = ::stat(catalog_dir.empty() ? "." : catalog_dir.c_str(), &dir) == 0;
    if (known_dir) {
        own.dev = dir.st_dev;
        own.ino = dir.st_ino;
        own.final_name = outcome.catalog_name;
        own.temp_name = out.temp_name();
    }
    try {
        ScanProgressScope scope(&progress);
        WalkFolder(mounts, out, root, known_dir ? &own : nullptr);
    } catch (const std::bad_alloc&) {
        // Out of memory part way: the catalog would be incomplete, so it ends as a failed
        // write does, with the previous catalog kept and the progress window hidden, instead
        // of leaving the dialog mid-scan.
        out.abandon();
        FreeArchiveDirList();
        outcome.status = ScanOutcome::Status::WriteFailed;
        window.hide_progress();
        return outcome;
    }
    outcome.lines = out.lines_written();
    outcome.status = out.commit() ? ScanOutcome::Status::Done : ScanOutcome::Status::WriteFailed;
    window.hide_progress();
    return outcome;
}

} // namespace qv
