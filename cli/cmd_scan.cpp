// Quillvane: qvcat scan [--no-archives] DRIVE — catalogues a drive into the current directory.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "cli/commands.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "scan/scan_disk.h"

namespace qv::cli {

namespace {

// Progress on stderr, one updating line, only when stderr is a terminal.
class TerminalProgress : public ScanProgress, public ScanWindow {
public:
    TerminalProgress(bool archives) : archives_(archives), tty_(::isatty(STDERR_FILENO) == 1) {}
    void show_path(std::string_view path) override {
        if (!tty_) return;
        std::string shown(path.substr(0, 100));
        std::fprintf(stderr, "\r\033[K%s", shown.c_str());
    }
    void pump() override {}
    bool scan_archives() const override { return archives_; }
    void show_progress(const std::string& name, std::uint32_t serial) override {
        if (tty_) std::fprintf(stderr, "Datafile: %s  Serial: %lu\n", name.c_str(), (unsigned long)serial);
    }
    void hide_progress() override {
        if (tty_) std::fputs("\r\033[K", stderr);
    }

private:
    bool archives_;
    bool tty_;
};

std::optional<Drive> drive_for(const std::string& word) {
    if (word.size() == 1 || (word.size() == 2 && word[1] == ':')) return find_drive(word[0]);
    for (const Drive& d : list_drives())
        if (d.mount_point == word) return d;
    // A trailing slash names the same mount point.
    std::string trimmed = word;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    for (const Drive& d : list_drives())
        if (d.mount_point == trimmed) return d;
    return std::nullopt;
}

} // namespace

int cmd_scan(const Args& args) {
    bool archives = true;
    std::string word;
    for (const std::string& a : args) {
        if (a == "--no-archives") archives = false;
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "qvcat scan: unknown option '%s'\n", a.c_str());
            return 2;
        } else if (word.empty()) word = a;
        else {
            std::fputs("qvcat scan: one drive at a time\n", stderr);
            return 2;
        }
    }
    if (word.empty()) {
        std::fputs("usage: qvcat scan [--no-archives] DRIVE   (a letter such as c, or a mount point)\n", stderr);
        return 2;
    }
    std::optional<Drive> drive = drive_for(word);
    if (!drive) {
        std::fprintf(stderr, "qvcat scan: no drive '%s' (see qvcat drives)\n", word.c_str());
        return 3;
    }
    TerminalProgress progress(archives);
    ScanOutcome o = scan_drive(ascii_lower(drive->letter), ".", system_volume_source(), system_mount_lookup(),
                               progress, progress);
    switch (o.status) {
    case ScanOutcome::Status::VolumeUnreadable:
        std::fprintf(stderr, "qvcat scan: Unable to read disk %c: (%s)\n", drive->letter, drive->mount_point.c_str());
        return 4;
    case ScanOutcome::Status::NotCreated:
        std::fprintf(stderr, "qvcat scan: cannot create the catalog '%s' in the current directory\n",
                     o.catalog_name.c_str());
        return 5;
    case ScanOutcome::Status::WriteFailed:
        std::fprintf(stderr, "qvcat scan: writing '%s' failed; the previous catalog is kept\n", o.catalog_name.c_str());
        return 5;
    case ScanOutcome::Status::Done: break;
    }
    std::printf("%s\t%llu lines\n", o.catalog_name.c_str(), static_cast<unsigned long long>(o.lines));
    return 0;
}

} // namespace qv::cli
