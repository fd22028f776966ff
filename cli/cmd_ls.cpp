// Quillvane: qvcat ls.
#include <cstdio>

#include "cli/commands.h"

namespace qv::cli {

int cmd_ls(const Args&) {
    std::fputs("qvcat: 'ls' is not available in this build\n", stderr);
    return 2;
}

} // namespace qv::cli
