// Quillvane: an exported list written to a file.
#include "browser/export_file.h"

#include <QSaveFile>

namespace qv {

namespace {

[[noreturn]] void cannot_create(const QString& path) {
    throw ExportError("Cannot create file " + path.toUtf8().toStdString());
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
    // The text goes to a temporary file beside the target, which replaces the target only
    // once every byte is written: a failed export never leaves a half-written or emptied file.
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) cannot_create(path);
    const std::string text = join_crlf(lines);
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        file.cancelWriting();
        file.commit();
        cannot_create(path);
    }
    if (!file.commit()) cannot_create(path);
}

} // namespace qv
