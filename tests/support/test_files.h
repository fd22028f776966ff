// Quillvane tests: temporary folders, whole-file reads and writes, and the current directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// A fresh folder under TMPDIR, removed with everything in it when the object goes.
class TempDir {
  public:
    explicit TempDir(const std::string& tag = "qvtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

// Changes the current directory for the lifetime of the object (the catalog directory).
class ChangeDir {
  public:
    explicit ChangeDir(const std::string& dir);
    ~ChangeDir();
    ChangeDir(const ChangeDir&) = delete;
    ChangeDir& operator=(const ChangeDir&) = delete;

  private:
    std::string previous_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool exists(const std::string& path);
// Splits catalog bytes at CR LF; a trailing piece without a line end is kept as a last element.
std::vector<std::string> split_crlf(std::string_view bytes);
// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the rest of the process (so no
// test touches a real user's settings) and selects Qt's offscreen platform unless one is set.
void isolate_user_environment();
// Gives the application a font no larger than the one the windows were designed for, so the
// windows are drawn at their designed geometry whatever the machine's default font (call after
// the application object exists).
void use_design_sized_font();

// The absolute path of a committed fixture under tests/fixtures.
std::string fixture(std::string_view relative);

} // namespace qv::test
