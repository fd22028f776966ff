// Quillvane: qvcat, the command-line face of the catalog core.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace {

const char* const kUsage =
    "usage: qvcat COMMAND [ARGS...]\n"
    "\n"
    "Catalogs are the *.qvl files of the current directory, as for qvane.\n"
    "\n"
    "commands:\n"
    "  drives                     list the drives: letter, label, serial, mount point, file system\n"
    "  scan [--no-archives] DRIVE catalogue a drive (a letter or a mount point) into the\n"
    "                             current directory; prints the catalog's name and line count\n"
    "  archive FILE...            print the lines a scan writes for each archive file\n"
    "  ls CATALOG [FOLDER...]     print one folder level of a catalog, as the main window lists it\n"
    "  search [--dirs] WORD...    search every catalog for lines holding all the words\n"
    "                             (--dirs: folders too); exit 1 when nothing matches\n"
    "  --help                     this text\n";

struct Command {
    const char* name;
    int (*run)(const qv::cli::Args&);
};

const Command kCommands[] = {
    {"drives", qv::cli::cmd_drives}, {"scan", qv::cli::cmd_scan},
    {"archive", qv::cli::cmd_archive}, {"ls", qv::cli::cmd_ls},
    {"search", qv::cli::cmd_search},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    qv::cli::Args args(argv + 2, argv + argc);
    for (const Command& command : kCommands)
        if (!std::strcmp(argv[1], command.name)) return command.run(args);
    std::fprintf(stderr, "qvcat: unknown command '%s' (see qvcat --help)\n", argv[1]);
    return 2;
}
