// Quillvane: the RAR module's inner pieces, shared by its two generations and its tests.
#pragma once

#include <string>
#include <string_view>

#include "archive/archive_stream.h"
#include "catalog/catalog_stream.h"

namespace qv {

enum class RarMarker { none, rar4, rar5 };

// Which marker block the first bytes of a file carry: RAR 1.5-4 ("Rar!" 0x1A 0x07 0x00, 7
// bytes) or RAR 5 ("Rar!" 0x1A 0x07 0x01 0x00, 8 bytes).
RarMarker rar_marker_of(std::string_view head);

// Lists the headers of a RAR 5 archive; the stream stands just after its 8-byte marker.
void list_rar5_headers(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);

// The UTF-8 name of a RAR 1.5-4 file block with the Unicode-name flag: its name field holds
// the legacy name, a NUL and the name in RAR's compact Unicode encoding, or, without a NUL, the
// name in UTF-8. Falls back to the legacy name when the encoded form yields nothing.
std::string rar_unicode_name(std::string_view field);

} // namespace qv
