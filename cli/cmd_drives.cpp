// Quillvane: qvcat drives.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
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
// volume cannot be read, the picker's (a network drive's share name). To a terminal, the
// other control characters of a name are shown visibly too.
int cmd_drives(const Args& args) {
    Args operands;
    if (!parse_options("drives", args, {}, operands) || !operands.empty())
        return usage(kDrivesSynopsis);
    out().raw("letter\tlabel\tserial\tmount point\tfile system\n");
    for (const Drive& drive : list_drives()) {
        std::optional<VolumeInfo> volume = query_volume(drive);
        std::string serial = volume ? std::to_string(volume->serial) : "-";
        std::string label = volume ? volume->label : drive.label;
        out().raw(std::string(1, drive.letter) + "\t");
        out().text(field(label));
        out().raw("\t" + serial + "\t");
        out().text(field(drive.mount_point));
        out().raw("\t");
        out().line(field(drive.fs_type));
    }
    return out().finish() ? kExitOk : kExitFailed;
}

} // namespace qv::cli
