// Quillvane tests: a progress sink and a tree builder for the walker and scan tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/progress.h"
#include "scan/scan_disk.h"
#include "scan/shell_namespace.h"

namespace qv::test {

// Records what a scan showed; scan_archives can be switched at any moment.
class RecordingProgress : public ScanProgress, public ScanWindow {
  public:
    void show_path(std::string_view path) override { paths.emplace_back(path); }
    void pump() override {
        ++pumps;
        if (on_pump) on_pump(pumps);
    }
    bool scan_archives() const override { return archives; }
    bool look_inside_compressed() const override { return look_inside; }
    void show_progress(const std::string& name, std::uint32_t serial) override {
        shown.push_back(name + " " + std::to_string(serial));
        visible = true;
    }
    void hide_progress() override { visible = false; }

    bool archives = true;
    bool look_inside = false;
    bool visible = false;
    int pumps = 0;
    std::function<void(int)> on_pump;
    std::vector<std::string> paths;
    std::vector<std::string> shown;
};

// A mount lookup that knows one drive.
inline MountLookup one_drive(char letter, std::string mount_point) {
    return [letter, mount_point](char l) -> std::optional<std::string> {
        if (l == letter) return mount_point;
        return std::nullopt;
    };
}

inline VolumeSource fixed_volume(std::string label, std::uint32_t serial) {
    return {[label, serial](char) { return std::make_optional(std::make_pair(label, serial)); }};
}

} // namespace qv::test
