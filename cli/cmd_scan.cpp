// Quillvane: qvcat scan.
#include <cstdio>

#include "cli/commands.h"

namespace qv::cli {

int cmd_scan(const Args&) {
    std::fputs("qvcat: 'scan' is not available in this build\n", stderr);
    return 2;
}

} // namespace qv::cli
