// Quillvane: one scan: volume query, catalog name, the walk, and the catalog put in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "archive/progress.h"
#include "scan/shell_namespace.h"

namespace qv {

// What the scan shows besides the path caption: the progress window with its three captions.
class ScanWindow {
  public:
    virtual ~ScanWindow() = default;
    // Shows the progress window: path "\", "Datafile: <name>", "Serial: <serial>".
    virtual void show_progress(const std::string& catalog_name, std::uint32_t serial) = 0;
    virtual void hide_progress() = 0;
};

struct ScanOutcome {
    enum class Status {
        VolumeUnreadable, // "Unable to read disk": nothing else happened
        NotCreated,       // the catalog could not be created (e.g. a label a file name cannot hold)
        WriteFailed,      // a write failed (or memory ran out): the previous catalog is kept
        Done,
    };
    Status status = Status::VolumeUnreadable;
    std::string catalog_name;
    std::uint32_t serial = 0;
    std::uint64_t lines = 0;
};

// The volume query used by a scan; the default asks the platform.
struct VolumeSource {
    std::function<std::optional<std::pair<std::string, std::uint32_t>>(char letter)> query;
};
VolumeSource system_volume_source();

// Scans the drive with that letter (lower case) into catalog_dir. The catalog is written under
// a temporary name and moves over any catalog of its name only once the walk has returned and
// every write succeeded; the final file is exactly what the walk wrote.
ScanOutcome scan_drive(char letter, const std::string& catalog_dir, const VolumeSource& volumes,
                       const MountLookup& mounts, ScanProgress& progress, ScanWindow& window);

} // namespace qv
