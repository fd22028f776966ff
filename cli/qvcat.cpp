// Quillvane: qvcat, the command-line face of the catalog core.
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

#include "archive/member_name.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "platform/open_files.h"

namespace {

// Printed to stdout for --help and to stderr when no command is given. The exit statuses at its
// end repeat the Exit values in cli/output.h, so both must change together. Neighbouring literals
// join without a separator, which is why "file " keeps its trailing space, and "\\" prints as one
// backslash.
const char* const kUsage =
    "usage: qvcat [--codepage CP] COMMAND [ARGS...]\n"
    "\n"
    "Catalogs are the *.qvl files of the current directory, as for qvane. Rows go to standard\n"
    "output, exactly as the catalogs hold them (to a terminal, control characters are shown as\n"
    "^[ and <E9>); messages and the windows' captions go to standard error.\n"
    "\n"
    "  --codepage CP              the code page of archive member names stored without a\n"
    "                             Unicode form (ZIP, LZH, ARJ, RAR 1.5-4), such as 437, 850\n"
    "                             or 932; default: $QUILLVANE_CODEPAGE, else the DOS code page\n"
    "                             of the locale's language\n"
    "\n"
    "commands:\n"
    "  drives                     list the drives: letter, label, serial, mount point, file "
    "system\n"
    "  scan [--no-archives] DRIVE catalogue a drive (a letter or a mount point) into the\n"
    "                             current directory; prints the catalog's name and line count\n"
    "  archive FILE...            print the lines a scan writes for each archive file\n"
    "  ls [CATALOG [FOLDER...]]   print the disk list, or one folder level of a catalog, as the\n"
    "                             main window lists it; FOLDER may be a path: 'usr\\share\\doc\\'\n"
    "  search [--dirs] [--locate] WORD...\n"
    "                             search every catalog for lines holding all the words\n"
    "                             (--dirs: folders too; '' matches every line; --locate: per\n"
    "                             hit, the ls arguments that list its folder, shell-quoted)\n"
    "  rename OLD NEW             rename a catalog, never over an existing file\n"
    "  remove CATALOG...          delete catalogs (never a folder)\n"
    "  export ls [-o FILE] [--full-paths] [--dirs|--files] [CATALOG [FOLDER...]]\n"
    "                             export a level as the main window does\n"
    "  export search [-o FILE] [--full-paths] [--disk-names] [--dirs] WORD...\n"
    "                             export search results as the results window does\n"
    "  --help, --version          this text; the version\n"
    "\n"
    "ls and search show the captions on standard error only on a terminal, or with -v.\n"
    "exit status: 0 done, 1 nothing matched or something could not be used, 2 usage error,\n"
    "3 no such drive, 4 unable to read the disk, 5 the catalog could not be created\n";

struct Command {
    std::string_view name;
    int (*run)(const qv::cli::Args&);
};

// main() compares names exactly and in this order, so a new command needs a row here as well as
// its declaration in cli/commands.h.
const Command kCommands[] = {
    {"drives", qv::cli::cmd_drives},   {"scan", qv::cli::cmd_scan},
    {"archive", qv::cli::cmd_archive}, {"ls", qv::cli::cmd_ls},
    {"search", qv::cli::cmd_search},   {"rename", qv::cli::cmd_rename},
    {"remove", qv::cli::cmd_remove},   {"export", qv::cli::cmd_export},
};

} // namespace

int main(int argc, char** argv) {
    // Runs before any command is chosen, so whichever one runs starts with this call already made.
    qv::raise_open_file_limit();
    // The character type of the locale tells which bytes a terminal shows as text; messages,
    // numbers and the catalog's bytes stay as they are.
    std::setlocale(LC_CTYPE, "");
    // Options that hold for every command come before it.
    int at = 1;
    // Leaves at as the index of the first word that is not a --codepage option. The option may be
    // repeated, and each value is resolved and set in turn.
    while (at < argc) {
        const std::string_view word = argv[at];
        std::string_view value;
        // The next word is the value whatever it is: in "qvcat --codepage scan c", "scan" is taken
        // as the code page. The bare option without a following word falls to the last --codepage
        // branch, so this test has to come before that one.
        if (word == "--codepage" && at + 1 < argc) {
            value = argv[at + 1];
            at += 2;
        } else if (word.substr(0, 11) == "--codepage=") {
            // 11 is the length of "--codepage=", so the value is all that follows the equals sign,
            // possibly nothing.
            value = word.substr(11);
            at += 1;
        } else if (word == "--codepage") {
            return qv::cli::usage("--codepage CP COMMAND [ARGS...]");
        } else {
            break;
        }
        // An empty result marks a code page that could not be resolved, and the program stops
        // before any command runs.
        const std::string converter = qv::resolve_code_page(value);
        if (converter.empty()) {
            std::fprintf(stderr, "qvcat: unknown code page '%s'\n", qv::cli::shown(value).c_str());
            return qv::cli::kExitUsage;
        }
        qv::set_code_page_override(converter);
    }
    // Shifts argv so that argv[1] is the command again. For "qvcat --codepage 437 search x", at is
    // 3 and argc 5; argv moves by 2 and argc becomes 3. argv[0] is then "437", no longer the
    // program's name.
    argv += at - 1;
    argc -= at - 1;
    // With no command left argv[1] is the null pointer that ends argv, and a string_view must not
    // be built from null.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return qv::cli::kExitUsage;
    }
    // Help that was asked for is a normal result, so it goes to stdout with exit code 0, unlike
    // the same text after a missing command.
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kUsage, stdout);
        return qv::cli::kExitOk;
    }
    if (first == "--version") {
        // QV_VERSION must be a macro that expands to a string literal, as it is joined to the text
        // at compile time.
        std::puts("qvcat (Quillvane) " QV_VERSION);
        return qv::cli::kExitOk;
    }
    // Copies the words after the command's name. argc is at least 2 here, so the range is valid,
    // and it is empty for a command without arguments.
    qv::cli::Args args(argv + 2, argv + argc);
    for (const Command& command : kCommands)
        if (first == command.name) return command.run(args);
    std::fprintf(stderr, "qvcat: unknown command '%s' (see qvcat --help)\n",
                 qv::cli::shown(first).c_str());
    return qv::cli::kExitUsage;
}
