// Quillvane tests: a small drive of its own for the scans the windows run: a folder of files,
// bind mounted at a folder of its own, which the drive picker then lists.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/drives.h"
#include "support/test_files.h"

namespace qv::test {

// `files` files file0.txt, file1.txt, ... holding "x", seen at the drive's mount point (a
// folder named point_name inside a fresh one, when given: a long mount point for the picker).
// Needs root; when the drive cannot be had, drive() is empty and why() says why. Unmounted when
// it goes.
class BoundScanDrive {
  public:
    explicit BoundScanDrive(int files, const std::string& point_name = {})
        : point_path_(point_name.empty() ? point_.path() : point_ / point_name) {
        if (::geteuid() != 0) {
            why_ = "the scanned drive is a bind mount, which needs root";
            return;
        }
        for (int i = 0; i < files; ++i)
            write_file(source_ / ("file" + std::to_string(i) + ".txt"), "x");
        if (!point_name.empty()) ::mkdir(point_path_.c_str(), 0755);
        if (::mount(source_.path().c_str(), point_path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("cannot bind mount a folder: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        drive_ = drive_of_path(point_path_);
        if (!drive_ || drive_->mount_point != point_path_) {
            drive_.reset();
            why_ = "the bound folder is no drive of the picker";
        }
    }
    ~BoundScanDrive() {
        if (mounted_) ::umount2(point_path_.c_str(), MNT_DETACH);
    }
    BoundScanDrive(const BoundScanDrive&) = delete;
    BoundScanDrive& operator=(const BoundScanDrive&) = delete;

    const std::optional<Drive>& drive() const { return drive_; }
    const std::string& why() const { return why_; }

  private:
    TempDir source_{"qvtest-scan-source"}, point_{"qvtest-scan-drive"};
    std::string point_path_;
    bool mounted_ = false;
    std::optional<Drive> drive_;
    std::string why_;
};

} // namespace qv::test
