// Quillvane tests: running an archive lister over a fixture or over bytes, and damaging input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/listers.h"

namespace qv::test {

// What one run of a lister did: the catalog lines it wrote (without their CR LF), the progress
// captions it set, how often it ran the message-pump step, both in the order they happened
// ("show <caption>", "pump"), and the bytes it fetched.
struct ListerRun {
    std::vector<std::string> lines;
    std::vector<std::string> captions;
    int pumps = 0;
    std::vector<std::string> events;
    std::uint64_t bytes_fetched = 0;
};

// Runs lister with prefix over the file at path, opened as the walker opens it, with an empty
// archive directory list before and FreeArchiveDirList after.
ListerRun run_on_file(ArchiveLister lister, std::string_view prefix, const std::string& path);
// The same over bytes in memory.
ListerRun run_on_bytes(ArchiveLister lister, std::string_view prefix, std::string_view bytes);

// The lines of run_on_file for a fixture under tests/fixtures.
std::vector<std::string> list_fixture(ArchiveLister lister, std::string_view prefix,
                                      std::string_view relative);

// Every line prefixed: {"a.txt", "docs\"} with prefix "C:\x\p.zip\" gives the full lines.
std::vector<std::string> prefixed(std::string_view prefix, const std::vector<std::string>& tails);

// Damaged copies of bytes: cut at every offset (unless cut_everywhere is false), then `flips`
// copies with one to four bytes changed at positions from a fixed seed (the first keep_first
// bytes left alone, e.g. a signature). Runs the lister on each and checks that every line it
// writes begins with prefix; returns the number of runs. A hang or a crash fails the test
// program itself (and the sanitizer build reports any bad access).
int run_damaged(ArchiveLister lister, std::string_view prefix, std::string_view bytes, int flips,
                std::uint32_t seed, bool cut_everywhere = true, std::size_t keep_first = 0);

// The user's locale and code page setting for the member names listed while it lives: LC_ALL,
// LC_CTYPE and LANG set to locale (LC_CTYPE and LANG cleared), and the code page variable set to
// code_page or cleared. The previous environment comes back at the end.
class NameLocale {
  public:
    explicit NameLocale(const char* locale, const char* code_page = nullptr);
    ~NameLocale();
    NameLocale(const NameLocale&) = delete;
    NameLocale& operator=(const NameLocale&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace qv::test
