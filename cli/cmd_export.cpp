// Quillvane: qvcat export: a level of the main window's list, or the search results, as their
// windows export them.
#include <QFile>
#include <string>
#include <vector>

#include "browser/export_file.h"
#include "browser/folder_level.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/sources.h"
#include "search/results.h"

namespace qv::cli {

namespace {

// The lines to standard output, one a line; with a file name, to that file exactly as the
// windows' "Export List to &File" writes it (CR LF line ends, replaced only once written).
int write_lines(const std::vector<std::string>& lines, const std::string& file) {
    if (file.empty() || file == "-") {
        for (const std::string& line : lines)
            out().line(line);
        return out().finish() ? kExitOk : kExitFailed;
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(file));
    try {
        // A name the file-name encoding cannot carry would create a file of another name.
        if (QFile::encodeName(path).toStdString() != file)
            throw ExportError("Cannot create file " + file);
        export_lines_to_file(path, lines);
    } catch (const ExportError& error) {
        complain("export", "%s", shown(error.what()).c_str());
        return kExitFailed;
    }
    return kExitOk;
}

// qvcat export ls: the marks of the main window's popup menu: "&Export Files" and
// "E&xport Folders" (--files or --dirs alone keeps only those), "Full Path &Names".
int export_level(const Args& args) {
    bool full_paths = false, dirs = false, files = false;
    std::string file;
    Args operands;
    if (!parse_options("export", args,
                       {{"--full-paths", &full_paths},
                        {"--dirs", &dirs},
                        {"--files", &files},
                        {"-o", nullptr, &file},
                        {"--output", nullptr, &file}},
                       operands))
        return usage(kExportLsSynopsis);
    ListedLevel level;
    if (const int status = read_level("export", operands, level); status != kExitOk) return status;
    ExportMarks marks;
    marks.files = files || !dirs;
    marks.folders = dirs || !files;
    marks.full_paths = full_paths;
    return write_lines(build_export_list(level.items, level.disk_list, marks, level.caption), file);
}

// qvcat export search: the options of the results window's popup menu: "Full Path &Names",
// "&Add Disk Names"; --dirs as for qvcat search. Exit 1 when nothing matched (the list is then
// empty, and so is the file).
int export_search(const Args& args) {
    bool full_paths = false, disk_names = false, dirs = false;
    std::string file;
    Args words;
    if (!parse_options("export", args,
                       {{"--full-paths", &full_paths},
                        {"--disk-names", &disk_names},
                        {"--dirs", &dirs},
                        {"-o", nullptr, &file},
                        {"--output", nullptr, &file}},
                       words))
        return usage(kExportSearchSynopsis);
    if (words.empty()) {
        complain("export", "no search words (an empty word '' matches every line)");
        return usage(kExportSearchSynopsis);
    }
    SearchRequest request;
    request.query = query_of(words);
    request.hide_directories = !dirs;
    ResultRows rows;
    if (!run_search(request, rows)) {
        complain("export", "no catalog (*.qvl) in the current directory");
        return kExitFailed;
    }
    const int status = write_lines(
        export_lines(rows, full_paths, disk_names, ExportTarget::FileOrClipboard), file);
    if (status != kExitOk) return status;
    return rows.empty() ? kExitFailed : kExitOk;
}

} // namespace

int cmd_export(const Args& args) {
    if (!args.empty() && args[0] == "ls") return export_level(Args(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "search")
        return export_search(Args(args.begin() + 1, args.end()));
    usage(kExportLsSynopsis);
    return usage(kExportSearchSynopsis);
}

} // namespace qv::cli
