// Quillvane: qvcat archive.
#include <cstdio>

#include "cli/commands.h"

namespace qv::cli {

int cmd_archive(const Args&) {
    std::fputs("qvcat: 'archive' is not available in this build\n", stderr);
    return 2;
}

} // namespace qv::cli
