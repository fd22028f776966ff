// Quillvane: what the walker and the archive listers show and ask while a scan runs.
#include "archive/progress.h"

namespace qv {

namespace {
// Per thread: the scan's read-ahead lists archives on worker threads, which have no sink, so
// that only the scanning thread shows progress and pumps messages.
thread_local ScanProgress* g_progress = nullptr;
} // namespace

ScanProgress* current_scan_progress() {
    return g_progress;
}

ScanProgressScope::ScanProgressScope(ScanProgress* sink) : previous_(g_progress) {
    g_progress = sink;
}

ScanProgressScope::~ScanProgressScope() {
    g_progress = previous_;
}

void progress_show_path(std::string_view path) {
    if (g_progress) g_progress->show_path(path);
}

void progress_pump() {
    if (g_progress) g_progress->pump();
}

} // namespace qv
