// Quillvane: qvcat drives.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "platform/drives.h"

namespace qv::cli {

namespace {

// Tab-separated fields stay one line each: a tab, newline or backslash in a name is written
// as the mount table writes it (\011, \012, \134).
std::string field(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t')
            out += "\\011";
        else if (c == '\n')
            out += "\\012";
        else if (c == '\r')
            out += "\\015";
        else if (c == '\\')
            out += "\\134";
        else
            out += c;
    }
    return out;
}

} // namespace

// One line per drive: letter, label, serial (decimal, "-" when the volume cannot be read),
// mount point, file system. The label is the volume's, which names its catalog; when the
// volume cannot be read, the picker's (a network drive's share name).
int cmd_drives(const Args& args) {
    if (!args.empty()) {
        std::fputs("usage: qvcat drives\n", stderr);
        return 2;
    }
    std::fputs("letter\tlabel\tserial\tmount point\tfile system\n", stdout);
    for (const Drive& drive : list_drives()) {
        std::optional<VolumeInfo> volume = query_volume(drive);
        std::string serial = volume ? std::to_string(volume->serial) : "-";
        std::string label = volume ? volume->label : drive.label;
        std::printf("%c\t%s\t%s\t%s\t%s\n", drive.letter, field(label).c_str(), serial.c_str(),
                    field(drive.mount_point).c_str(), field(drive.fs_type).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace qv::cli
