// Quillvane: an exported list written to a file.
#include "browser/export_file.h"

#include "catalog/catalog_stream.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

[[noreturn]] void cannot_create(const QString& path) {
    throw ExportError("Cannot create file " + path.toUtf8().toStdString());
}

// Whether the export may go to a temporary file that then replaces the target: only when the
// target is absent, or an ordinary file with no other name, of this user, in a folder this
// user may write. Anything else (a FIFO, a device, a link, a hard-linked file, a file of
// another owner, a file in a read-only folder) is written into, as opening it would, so that
// it stays what and whose it is.
bool replace_atomically(const QByteArray& target) {
    struct stat st;
    if (::lstat(target.constData(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return false;
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : target.left(slash);
    return ::access(folder.constData(), W_OK) == 0;
}

void write_in_place(const QString& path, const QByteArray& target, const std::string& text) {
    int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) cannot_create(path);
    const bool written = write_all(fd, text.data(), text.size());
    if (::close(fd) != 0 || !written) cannot_create(path);
}

} // namespace

std::string join_crlf(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void export_lines_to_file(const QString& path, const std::vector<std::string>& lines) {
    if (path.isEmpty()) cannot_create(path);
    const QByteArray target = QFile::encodeName(path);
    const std::string text = join_crlf(lines);
    if (!replace_atomically(target)) {
        write_in_place(path, target, text);
        return;
    }
    // The text goes to a temporary file beside the target, which replaces the target only
    // once every byte is written: a failed export never leaves a half-written or emptied file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) cannot_create(path);
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        file.cancelWriting();
        file.commit();
        cannot_create(path);
    }
    if (!file.commit()) cannot_create(path);
}

} // namespace qv
