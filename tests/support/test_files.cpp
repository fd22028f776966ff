// Quillvane tests: temporary folders, whole-file reads and writes, and the current directory.
#include "support/test_files.h"

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace qv::test {

// Gives tests temporary folders, a scoped current directory, binary file access and a controlled
// user environment. The two classes do their work in the constructor, throw when it fails, and
// undo it in the destructor without throwing. The setup helpers have an order:
// isolate_user_environment() changes environment variables that Qt reads while the application
// object is built, so it runs first, and use_design_sized_font() follows once that object exists.
TempDir::TempDir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // The error_code overloads report through ec, so a failed cleanup cannot throw out of the
    // destructor.
    std::error_code ec;
    // Tests make folders unreadable on purpose; give them back their rights before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory() follows links, so the second test keeps a link's target from being
        // changed. The iterator enters a folder on the next increment, after its rights are back.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The loop visits only what lies below path_, so the folder itself is handled here.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::string& dir) {
    char buf[PATH_MAX];
    // If this fails, previous_ stays empty and the destructor does not change the directory.
    if (::getcwd(buf, sizeof buf)) previous_ = buf;
    if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

ChangeDir::~ChangeDir() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> split_crlf(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        // "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives only "a".
        std::size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes);
            break;
        }
        lines.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 2);
    }
    return lines;
}

void isolate_user_environment() {
    // Being static, the folder outlives this call and is removed at normal process exit.
    static TempDir home("qvtest-home");
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void use_design_sized_font() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    QApplication::setFont(font);
}

std::string fixture(std::string_view relative) {
    return std::string(QV_FIXTURES) + "/" + std::string(relative);
}

} // namespace qv::test
