// Quillvane: qvcat drives.
#include <cstdio>

#include "cli/commands.h"

namespace qv::cli {

int cmd_drives(const Args&) {
    std::fputs("qvcat: 'drives' is not available in this build\n", stderr);
    return 2;
}

} // namespace qv::cli
