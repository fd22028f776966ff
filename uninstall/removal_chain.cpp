// Quillvane: the uninstaller's removal chain over the program folder and the Start-menu folder.
#include "uninstall/removal_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace qv {
namespace {

// A folder opened one component at a time from "/", never through a symbolic link. Files are
// deleted relative to the folder's descriptor and the folder relative to its parent's, so a link
// put in place of any component, before or during the run, cannot redirect a deletion.
class SafeFolder {
  public:
    SafeFolder() = default;
    SafeFolder(const SafeFolder&) = delete;
    SafeFolder& operator=(const SafeFolder&) = delete;
    ~SafeFolder() { close_all(); }

    // Opens the folder named by an absolute path. False for an empty or relative path, for "/"
    // itself (it has no parent to be removed from), or when any component is missing, is not a
    // folder or is a symbolic link.
    bool open(const std::string& path) {
        close_all();
        if (path.empty() || path.front() != '/') return false;
        std::vector<std::string> components;
        std::size_t start = 0;
        while (start < path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            if (end > start) components.emplace_back(path, start, end - start);
            start = end + 1;
        }
        if (components.empty()) return false;

        int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& name : components) {
            if (fd < 0) break;
            int next = open_subfolder(fd, name);
            if (parent_ >= 0) ::close(parent_);
            parent_ = fd;
            fd = next;
        }
        if (fd < 0) {
            close_all();
            return false;
        }
        folder_ = fd;
        name_ = components.back();
        return true;
    }

    bool is_open() const { return folder_ >= 0; }

    // Deletes one entry that is not a folder; a symbolic link is deleted as a link.
    bool remove_file(const char* name) const {
        return folder_ >= 0 && ::unlinkat(folder_, name, 0) == 0;
    }

    // Removes the folder itself; fails unless it is empty.
    bool remove_self() const {
        return parent_ >= 0 && ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) == 0;
    }

  private:
    static int open_subfolder(int parent, const std::string& name) {
        int fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        // With O_PATH a link can be opened as itself; only a real folder may pass.
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void close_all() {
        if (folder_ >= 0) ::close(folder_);
        if (parent_ >= 0) ::close(parent_);
        folder_ = parent_ = -1;
        name_.clear();
    }

    int parent_ = -1;
    int folder_ = -1;
    std::string name_;
};

enum class Folder { Program, StartMenu };

struct Step {
    Folder folder;
    const char* name; // the file to delete; nullptr removes the folder itself
    bool chained;     // false: attempted whatever came before, result ignored
};

// The order of the chain. Files carry the platform's executable suffix, which is none here.
constexpr Step kSteps[] = {
    {Folder::Program, "qvane", true},
    {Folder::Program, "qvane.hlp", true},
    {Folder::Program, "qvane.gid", false},
    {Folder::Program, "readme.txt", true},
    {Folder::Program, "qvdrop", true},
    {Folder::Program, nullptr, true},
    {Folder::StartMenu, "Quillvane V3.0.desktop", true},
    {Folder::StartMenu, "Help.desktop", true},
    {Folder::StartMenu, "Read me.desktop", true},
    {Folder::StartMenu, "Uninstall.desktop", true},
    {Folder::StartMenu, nullptr, true},
};

} // namespace

RemovalResult run_removal_chain(const std::string& programdir, const std::string& startmenudir) {
    SafeFolder program;
    SafeFolder start_menu;
    bool program_tried = false;
    bool start_menu_tried = false;
    RemovalResult result;
    int number = 0;
    for (const Step& step : kSteps) {
        if (step.chained) ++number;
        if (step.chained && !result.succeeded()) continue;

        // Each folder is opened when its first step comes up, so an unusable value fails that
        // step and nothing under it is ever attempted.
        SafeFolder& folder = step.folder == Folder::Program ? program : start_menu;
        bool& tried = step.folder == Folder::Program ? program_tried : start_menu_tried;
        if (!tried) {
            tried = true;
            folder.open(step.folder == Folder::Program ? programdir : startmenudir);
        }
        bool done =
            folder.is_open() && (step.name ? folder.remove_file(step.name) : folder.remove_self());
        if (step.chained && !done) result.failed_step = number;
    }
    return result;
}

} // namespace qv
