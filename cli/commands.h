// Quillvane: the commands of qvcat. Each takes the words after its own name and returns the
// process's exit code (cli/output.h); rows go to standard output, messages to standard error.
#pragma once

#include <string_view>

#include "cli/options.h"

namespace qv::cli {

// The synopsis of each command, as its usage message and the help text show it.
inline constexpr std::string_view kDrivesSynopsis = "drives";
inline constexpr std::string_view kScanSynopsis = "scan [--no-archives] [--deep] DRIVE";
inline constexpr std::string_view kArchiveSynopsis = "archive [--deep] FILE...";
inline constexpr std::string_view kLsSynopsis = "ls [-v] [CATALOG [FOLDER...]]";
inline constexpr std::string_view kSearchSynopsis = "search [-v] [--dirs] [--locate] WORD...";
inline constexpr std::string_view kRenameSynopsis = "rename OLD NEW";
inline constexpr std::string_view kRemoveSynopsis = "remove CATALOG...";
inline constexpr std::string_view kExportLsSynopsis =
    "export ls [-o FILE] [--full-paths] [--dirs|--files] [CATALOG [FOLDER...]]";
inline constexpr std::string_view kExportSearchSynopsis =
    "export search [-o FILE] [--full-paths] [--disk-names] [--dirs] WORD...";

int cmd_drives(const Args& args);
int cmd_scan(const Args& args);
int cmd_archive(const Args& args);
int cmd_ls(const Args& args);
int cmd_search(const Args& args);
int cmd_rename(const Args& args);
int cmd_remove(const Args& args);
int cmd_export(const Args& args);

} // namespace qv::cli
