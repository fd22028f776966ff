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
        CatalogWriter out;
        out.line(text, kind != ArchiveKind::None ? "\\" : "");
        if (kind != ArchiveKind::None) DispatchArchive(out, text, fd, lister_for(kind));
        ::close(fd);
        // Shown with the line ends the terminal expects; the catalog holds CR LF.
        for (std::string_view rest = out.bytes(); !rest.empty();) {
            std::size_t end = rest.find("\r\n");
            std::string_view line = rest.substr(0, end);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 2);
        }
    }
    return status;
}

} // namespace qv::cli
