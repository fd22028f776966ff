// Quillvane: the steps every archive lister shares to turn member names into catalog lines.
#include "archive/emitter.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/text.h"

namespace qv {

thread_local DIRPATH* ArchiveDirList = nullptr;

namespace {

// The list is searched once per folder level of every member; an archive of 100,000 members
// in thousands of folders would make a walk of the list quadratic. The set holds the same
// entries, folded, so that lookups stay constant-time while the list keeps its order.
std::unordered_set<std::string>& folded_entries() {
    static thread_local std::unordered_set<std::string> entries;
    return entries;
}

// What the implied folder lines of one archive, and the list that remembers them, may take.
// A member path of thousands of levels would otherwise get a line for each of its enclosing
// folders, each nearly as long as the path: output and memory grow with the square of the
// path's length (one 100 KB pax path: 2.5 GB of lines, and as much memory). Past the budget,
// or when memory for a node cannot be had, the archive's further members get their member
// lines only. Each folder is charged its line, its two copies and a node's bookkeeping.
constexpr std::size_t kImpliedFolderBudget = std::size_t(64) << 20;
constexpr std::size_t kNodeCost = 64;
thread_local std::size_t g_budget_spent = 0;
thread_local bool g_budget_exhausted = false;

constexpr std::uint64_t kNoLineLimit = UINT64_MAX;
thread_local std::uint64_t g_lines_left = kNoLineLimit; // per thread, as the list above

// Takes one line from the archive's line limit; false when none is left.
bool take_line() {
    if (g_lines_left == 0) return false;
    if (g_lines_left != kNoLineLimit) --g_lines_left;
    return true;
}

std::string fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

// A catalog line holds one path: a line break stored in a member name would end the line
// inside it and start a line that belongs to no archive (it could even pose as a file of the
// disk). Such bytes read as "?"; everything else is written as stored.
std::string_view on_one_line(std::string_view path, std::string& scratch) {
    if (path.empty()) return path;
    if (!std::memchr(path.data(), '\n', path.size()) &&
        !std::memchr(path.data(), '\r', path.size()))
        return path;
    scratch.assign(path);
    for (char& c : scratch)
        if (c == '\r' || c == '\n') c = '?';
    return scratch;
}

} // namespace

bool IsInArchiveDirList(std::string_view folder) {
    return folded_entries().count(fold(folder)) != 0;
}

void EmitImpliedFolders(CatalogWriter& out, std::string_view prefix, std::string_view member_path) {
    std::string scratch;
    std::string_view s = on_one_line(member_path, scratch);
    std::string key;
    for (;;) {
        std::size_t slash = s.rfind('\\');
        if (slash != std::string_view::npos && slash + 1 == s.size()) {
            s.remove_suffix(1);
            slash = s.rfind('\\');
        }
        if (slash == std::string_view::npos) return;
        std::string_view folder = s.substr(0, slash + 1);
        if (g_budget_exhausted || g_lines_left == 0) return;
        const std::size_t cost = prefix.size() + 2 * folder.size() + kNodeCost;
        DIRPATH* node = nullptr;
        try {
            key.assign(folder);
            for (char& c : key)
                c = ascii_upper(c);
            // A folder is listed only together with all its enclosing folders, so once one is
            // found listed, every shallower one is too: nothing more would be written.
            auto [at, inserted] = folded_entries().insert(key);
            if (!inserted) return;
            if (cost > kImpliedFolderBudget - g_budget_spent) {
                folded_entries().erase(at);
                g_budget_exhausted = true;
                return;
            }
            try {
                node = new DIRPATH{ArchiveDirList, std::string(folder)};
            } catch (const std::bad_alloc&) {
                folded_entries().erase(at);
                throw;
            }
        } catch (const std::bad_alloc&) {
            g_budget_exhausted = true;
            return;
        }
        g_budget_spent += cost;
        ArchiveDirList = node;
        take_line();
        out.line(prefix, folder);
        s = folder.substr(0, folder.size() - 1);
    }
}

void FreeArchiveDirList() {
    while (ArchiveDirList) {
        DIRPATH* node = ArchiveDirList;
        ArchiveDirList = node->next;
        delete node;
    }
    folded_entries().clear();
    g_budget_spent = 0;
    g_budget_exhausted = false;
    g_lines_left = kNoLineLimit;
}

void LimitArchiveLines(std::uint64_t lines) {
    g_lines_left = lines;
}

bool ArchiveLineLimitReached() {
    return g_lines_left == 0;
}

void WriteMemberLine(CatalogWriter& out, std::string_view prefix, std::string_view member_path) {
    if (!take_line()) return;
    std::string scratch;
    out.line(prefix, on_one_line(member_path, scratch));
}

void SlashesToBackslashes(char* name, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        if (name[i] == '/') name[i] = '\\';
}

std::string_view member_path_of(const char* name, std::size_t len) {
    if (len == 0) return std::string_view("", 0); // an empty field may have no storage at all
    const void* nul = std::memchr(name, '\0', len);
    return std::string_view(name, nul ? static_cast<const char*>(nul) - name : len);
}

} // namespace qv
