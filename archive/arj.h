// Quillvane: the ARJ module's inner pieces, shared with its tests and fuzz target.
#pragma once

#include <string_view>

namespace qv {

// The test of the ARJ volume probe on a file's first bytes: true when they begin with the
// header id 0xEA60 (bytes 0x60 0xEA).
bool arj_volume_head(std::string_view head);

} // namespace qv
