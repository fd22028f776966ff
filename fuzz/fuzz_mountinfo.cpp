// Quillvane fuzzing: the mount table parser and the drive list built from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "platform/drive_letters.h"
#include "platform/drives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view table(reinterpret_cast<const char*>(data), size);
    for (const qv::MountEntry& e : qv::parse_mountinfo(table))
        if (e.mount_point.empty() || e.mount_point[0] != '/') std::abort();

    // No sysfs test: the result must depend on the table and the store alone.
    qv::MemoryDriveLetterStore store;
    std::vector<qv::Drive> first = qv::drives_from_mountinfo(table, store, nullptr);
    std::set<char> letters;
    for (const qv::Drive& d : first) {
        if (d.letter < 'a' || d.letter > 'z' || !letters.insert(d.letter).second) std::abort();
        if ((d.letter == 'c') != (d.mount_point == "/")) std::abort();
    }
    // A second listing with the same store gives every drive the same letter.
    std::vector<qv::Drive> second = qv::drives_from_mountinfo(table, store, nullptr);
    if (second.size() != first.size()) std::abort();
    for (std::size_t i = 0; i < first.size(); ++i)
        if (second[i].letter != first[i].letter || second[i].mount_point != first[i].mount_point)
            std::abort();
    return 0;
}
