// Quillvane: how many worker threads the parallel work may use.
#include "platform/threads.h"

#include <algorithm>
#include <cstdlib>
#include <sched.h>
#include <thread>

namespace qv {

unsigned worker_count() {
    if (const char* env = std::getenv("QV_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n > 0) return std::min<unsigned>(n, kMaxWorkers);
    }
    // hardware_concurrency counts every processor of the machine; under taskset or a CPU set
    // only the ones in the affinity mask do work.
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned n = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, kMaxWorkers);
}

} // namespace qv
