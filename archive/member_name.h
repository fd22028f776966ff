// Quillvane: member names of archives made on other desktops, turned into the catalog's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The environment variable that names the code page of archive member names stored without
// a Unicode form (a number such as 850, or any converter name such as CP932 or Shift_JIS).
inline constexpr const char* kCodePageVariable = "QUILLVANE_CODEPAGE";

// The name of a ZIP, LZH, ARJ or RAR 1.5-4 member whose archive stores no Unicode form of it:
// a name that is valid UTF-8 (an archive made on Linux) stays byte for byte; any other name is
// decoded from the member-name code page (see member_code_page) into UTF-8. Pass the stored
// bytes up to the name's end; split the result into folders only afterwards, since the byte of
// a separator may be the second byte of a double-byte character.
std::string legacy_member_name(std::string_view stored);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The code page legacy names are decoded from, as a converter name: the override set by
// set_code_page_override, else the environment variable when it names a known code page, else
// the OEM code page the desktop of the user's language uses (oem_code_page_for_locale of the
// first set of LC_ALL, LC_CTYPE and LANG).
std::string member_code_page();

// The DOS (OEM) code page of the language of a locale name such as "de_DE.UTF-8": ibm-437 for
// English, C and POSIX, ibm-850 for Western European languages, windows-932 for Japanese, ...
// Languages without one of their own get ibm-437, as an English desktop would.
std::string oem_code_page_for_locale(std::string_view locale);

// The converter name a code page given by the user resolves to ("850" and "cp850" give the
// same), or "" when there is no converter for it.
std::string resolve_code_page(std::string_view name);

// Sets the code page that wins over the environment and the locale (qvcat --codepage); an
// empty name clears it. Call before any archive is listed: listers read it unlocked.
void set_code_page_override(std::string converter_name);

} // namespace qv
