// Quillvane fuzz target: the RAR and ARJ volume probes on arbitrary first bytes of a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "archive/arj.h"
#include "archive/listers.h"
#include "archive/rar.h"

namespace {

// One in-memory regular file, rewritten for every input and opened by the probes by its path.
const std::string& probe_path() {
    static const std::string path = [] {
        int fd = ::memfd_create("qv-probe", MFD_CLOEXEC);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

int probe_fd() {
    return std::atoi(probe_path().c_str() + sizeof "/proc/self/fd/" - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = probe_fd();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
    std::string_view head(reinterpret_cast<const char*>(data), size);
    // The probes must agree with the tests on the bytes they read.
    if (qv::IsRarVolume(probe_path().c_str()) != (qv::rar_marker_of(head) != qv::RarMarker::none))
        std::abort();
    if (qv::IsArjVolume(probe_path().c_str()) != qv::arj_volume_head(head)) std::abort();
    return 0;
}
