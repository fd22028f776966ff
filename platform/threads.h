// Quillvane: how many worker threads the parallel work may use.
#pragma once

namespace qv {

// The number of threads a parallel step runs on: the value of QV_THREADS when it holds a
// positive number, otherwise the processors this process may run on (taskset and cgroup CPU
// sets included), at most kMaxWorkers. 1 means every step runs on the calling thread alone,
// exactly as the single-threaded code does.
unsigned worker_count();

constexpr unsigned kMaxWorkers = 64;

} // namespace qv
