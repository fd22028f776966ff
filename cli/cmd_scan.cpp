// Quillvane: qvcat scan [--no-archives] [--deep] DRIVE — catalogues a drive into the current
// directory.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/output.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "scan/scan_disk.h"

namespace qv::cli {

namespace {

// Progress on stderr, one updating line, only when stderr is a terminal. The paths are the
// disk's names, shown as a terminal may show them.
class TerminalProgress : public ScanProgress, public ScanWindow {
  public:
    // The terminal check happens once here, through err(), and its answer holds for the whole
    // scan; when stderr is redirected, the methods that print write nothing.
    TerminalProgress(bool archives, bool deep)
        : archives_(archives), deep_(deep), tty_(err().terminal()) {}
    void show_path(std::string_view path) override {
        if (!tty_) return;
        // "\r" goes back to column 0 and ESC [K clears to the end of the line, so a short path
        // leaves no tail of a longer one. The cut to 100 counts bytes before shown() runs, and a
        // control character then takes two columns, as "^[" does.
        std::fprintf(stderr, "\r\033[K%s", shown(path.substr(0, 100)).c_str());
    }
    void pump() override {}
    bool scan_archives() const override { return archives_; }
    bool look_inside_compressed() const override { return deep_; }
    // Ends in a newline, unlike show_path(), so the paths that follow update on the line below and
    // this heading stays on screen.
    void show_progress(const std::string& name, std::uint32_t serial) override {
        if (tty_)
            std::fprintf(stderr, "Datafile: %s  Serial: %lu\n", shown(name).c_str(),
                         static_cast<unsigned long>(serial));
    }
    void hide_progress() override {
        if (tty_) std::fputs("\r\033[K", stderr);
    }

  private:
    bool archives_;
    bool deep_;
    bool tty_;
};

// Tries a drive letter first, then the exact mount point, then the mount point without trailing
// slashes; nullopt tells the caller that none matched.
std::optional<Drive> drive_for(const std::string& word) {
    if (word.size() == 1 || (word.size() == 2 && word[1] == ':')) return find_drive(word[0]);
    for (const Drive& d : list_drives())
        if (d.mount_point == word) return d;
    // A trailing slash names the same mount point.
    std::string trimmed = word;
    // Stops at one character, so a word made only of slashes becomes "/" and not an empty string;
    // "/mnt/usb//" becomes "/mnt/usb".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    for (const Drive& d : list_drives())
        if (d.mount_point == trimmed) return d;
    return std::nullopt;
}

} // namespace

int cmd_scan(const Args& args) {
    bool no_archives = false, deep = false;
    Args operands;
    if (!parse_options("scan", args, {{"--no-archives", &no_archives}, {"--deep", &deep}},
                       operands))
        return usage(kScanSynopsis);
    // With no operand the usage text alone is printed; with two or more, the reason comes before
    // it.
    if (operands.size() != 1) {
        if (operands.size() > 1) complain("scan", "one drive at a time");
        std::fputs(
            "usage: qvcat scan [--no-archives] [--deep] DRIVE   (a letter such as c, or a mount "
            "point)\n",
            stderr);
        return kExitUsage;
    }
    const std::string& word = operands.front();
    std::optional<Drive> drive = drive_for(word);
    if (!drive) {
        complain("scan", "no drive '%s' (see qvcat drives)", shown(word).c_str());
        return kExitNoDrive;
    }
    TerminalProgress progress(!no_archives, deep);
    // The one progress object is passed twice because it implements both interfaces, and it must
    // outlive the call.
    ScanOutcome o = scan_drive(ascii_lower(drive->letter), ".", system_volume_source(),
                               system_mount_lookup(), progress, progress);
    // Made for the messages on stderr only; standard output gets the unaltered o.catalog_name
    // further down, since the two streams may differ in being a terminal.
    const std::string name = shown(o.catalog_name);
    // Each failure returns its own exit code from here, so only Done reaches the lines that print
    // the catalog's name and line count.
    switch (o.status) {
    case ScanOutcome::Status::VolumeUnreadable:
        complain("scan", "Unable to read disk %c: (%s)", drive->letter,
                 shown(drive->mount_point).c_str());
        return kExitUnreadable;
    case ScanOutcome::Status::NotCreated:
        complain("scan", "cannot create the catalog '%s' in the current directory", name.c_str());
        return kExitNotCreated;
    case ScanOutcome::Status::WriteFailed:
        complain("scan", "writing '%s' failed; the previous catalog is kept", name.c_str());
        return kExitNotCreated;
    case ScanOutcome::Status::Done:
        break;
    }
    out().text(o.catalog_name);
    out().raw("\t" + std::to_string(o.lines) + " lines\n");
    // By now the scan is done; exit code 1 here means only that its result line could not be
    // written to standard output.
    return out().finish() ? kExitOk : kExitFailed;
}

} // namespace qv::cli
