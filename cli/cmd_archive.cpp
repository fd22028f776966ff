// Quillvane: qvcat archive FILE... — the lines a scan writes for each archive file.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog/catalog_stream.h"
#include "cli/commands.h"
#include "scan/archive_kind.h"
#include "scan/walker.h"

namespace qv::cli {

int cmd_archive(const Args& args) {
    if (args.empty()) {
        std::fputs("usage: qvcat archive FILE...\n", stderr);
        return 2;
    }
    int status = 0;
    for (const std::string& path : args) {
        // The path as the archive line shows it: slashes read as the catalog's backslashes.
        std::string text = path;
        for (char& c : text)
            if (c == '/') c = '\\';
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "qvcat archive: cannot read '%s'\n", path.c_str());
            if (fd >= 0) ::close(fd);
            status = 1;
            continue;
        }
        ArchiveKind kind = classify_archive(text, path.c_str());
        // Shown with the line ends the terminal expects; the catalog holds CR LF.
        CatalogWriter out;
        out.open_stream(STDOUT_FILENO, true);
        out.line(text, kind != ArchiveKind::None ? "\\" : "");
        if (kind != ArchiveKind::None) DispatchArchive(out, text, fd, lister_for(kind));
        ::close(fd);
        if (!out.commit()) status = 1;
    }
    return status;
}

} // namespace qv::cli
