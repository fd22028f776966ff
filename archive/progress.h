// Quillvane: what the walker and the archive listers show and ask while a scan runs.
#pragma once

#include <string_view>

namespace qv {

// The progress sink of a scan: the progress window's path caption, the message-pump step and
// the Scan Archives check box. The GUI, the command line and the tests each provide one.
class ScanProgress {
  public:
    virtual ~ScanProgress() = default;
    // Shows the folder or archive being read (the progress window's Label1).
    virtual void show_path(std::string_view path) = 0;
    // One message-pump step.
    virtual void pump() = 0;
    // Whether archives are listed; asked anew for every item.
    virtual bool scan_archives() const = 0;
    // Whether, while archives are listed, compressed archives (compressed TAR archives,
    // cabinets, 7-Zip, disc images) are decompressed or read for their members too; asked anew
    // for every item. Off unless a sink says otherwise.
    virtual bool look_inside_compressed() const { return false; }
};

// The sink of the scan that is running on this thread; null outside a scan (and on the scan's
// worker threads). The listers reach it through the two calls below, so their signatures hold
// only what they read and write.
ScanProgress* current_scan_progress();

// Installs a sink for the lifetime of the scope.
class ScanProgressScope {
  public:
    explicit ScanProgressScope(ScanProgress* sink);
    ~ScanProgressScope();
    ScanProgressScope(const ScanProgressScope&) = delete;
    ScanProgressScope& operator=(const ScanProgressScope&) = delete;

  private:
    ScanProgress* previous_;
};

// Sets the progress caption, when a scan is running.
void progress_show_path(std::string_view path);
// Runs the message-pump step, when a scan is running.
void progress_pump();

} // namespace qv
