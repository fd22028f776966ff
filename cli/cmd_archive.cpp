// Quillvane: qvcat archive [--deep] FILE... — the lines a scan writes for each archive file.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog/catalog_stream.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "scan/archive_kind.h"
#include "scan/walker.h"

namespace qv::cli {

// qvcat archive FILE...: the lines a scan writes for each archive file, with the line ends the
// terminal expects (the catalog holds CR LF). To a terminal the member names are shown as a
// terminal may show them: an archive from anywhere can hold any bytes in its names.
int cmd_archive(const Args& args) {
    Args files;
    bool deep = false;
    if (!parse_options("archive", args, {{"--deep", &deep}}, files) || files.empty())
        return usage(kArchiveSynopsis);
    int status = kExitOk;
    for (const std::string& path : files) {
        // The path as the archive line shows it: slashes read as the catalog's backslashes.
        std::string text = path;
        for (char& c : text)
            if (c == '/') c = '\\';
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            complain("archive", "cannot read '%s'", shown(path).c_str());
            if (fd >= 0) ::close(fd);
            status = kExitFailed;
            continue;
        }
        const ArchiveKind* kind = kind_for_scan(
            text, [&] { return path; }, true, deep);
        CatalogWriter lines; // in memory, for a terminal
        if (!out().terminal()) {
            std::fflush(stdout);
            lines.open_stream(STDOUT_FILENO, true);
        }
        lines.line(text, kind ? "\\" : "");
        if (kind) DispatchArchive(lines, text, fd, kind->lister);
        ::close(fd);
        if (!lines.commit()) status = kExitFailed;
        if (out().terminal()) {
            std::string_view bytes = lines.bytes();
            for (std::size_t end; (end = bytes.find("\r\n")) != bytes.npos;
                 bytes.remove_prefix(end + 2))
                out().line(bytes.substr(0, end));
            if (!out().finish()) status = kExitFailed;
        }
    }
    return status;
}

} // namespace qv::cli
