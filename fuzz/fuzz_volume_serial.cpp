// Quillvane fuzzing: the volume serial derived from a UUID, and udev's escaped names.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/drives.h"

// The input is "fs_type\nuuid"; without a newline it is all UUID, tried with several types.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view fs_type, uuid = input;
    if (std::size_t nl = input.find('\n'); nl != std::string_view::npos) {
        fs_type = input.substr(0, nl);
        uuid = input.substr(nl + 1);
    }
    for (std::string_view type : {fs_type, std::string_view("vfat"), std::string_view("ntfs"),
                                  std::string_view("fuseblk"), std::string_view("ext4")}) {
        std::optional<std::uint32_t> serial = qv::serial_from_uuid(uuid, type);
        if (!serial) continue;
        // Only hex digits and dashes make a serial.
        for (char c : uuid)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') std::abort();
    }
    std::string decoded = qv::decode_udev_name(input);
    if (decoded.size() > input.size()) std::abort();
    return 0;
}
