// Quillvane: qvcat search.
#include <cstdio>

#include "cli/commands.h"

namespace qv::cli {

int cmd_search(const Args&) {
    std::fputs("qvcat: 'search' is not available in this build\n", stderr);
    return 2;
}

} // namespace qv::cli
