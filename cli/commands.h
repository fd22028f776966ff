// Quillvane: the subcommands of qvcat. Each takes the words after its own name and returns
// the process exit code; messages go to stdout and stderr.
#pragma once

#include <string>
#include <vector>

namespace qv::cli {

using Args = std::vector<std::string>;

int cmd_drives(const Args& args);  // qvcat drives
int cmd_scan(const Args& args);    // qvcat scan [--no-archives] DRIVE
int cmd_archive(const Args& args); // qvcat archive FILE...
int cmd_ls(const Args& args);      // qvcat ls CATALOG [FOLDER...]
int cmd_search(const Args& args);  // qvcat search [--dirs] WORD...

} // namespace qv::cli
