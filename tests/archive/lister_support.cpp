// Quillvane tests: running an archive lister over a fixture or over bytes, and damaging input.
#include "lister_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

#include "archive/emitter.h"
#include "archive/member_name.h"
#include "archive/progress.h"
#include "catalog/catalog_stream.h"
#include "support/test_files.h"

namespace qv::test {

namespace {

// Turns the callbacks of a running lister into entries of a ListerRun. It keeps only a reference,
// so that ListerRun has to outlive it. Each call is written both to its own field and to events,
// because captions and pumps alone would lose the order between them.
class RecordingProgress : public ScanProgress {
  public:
    explicit RecordingProgress(ListerRun& run) : run_(run) {}
    void show_path(std::string_view path) override {
        run_.captions.emplace_back(path);
        run_.events.push_back("show " + std::string(path));
    }
    void pump() override {
        ++run_.pumps;
        run_.events.emplace_back("pump");
    }
    bool scan_archives() const override { return true; }

  private:
    ListerRun& run_;
};

// Common path of run_on_file and run_on_bytes. The result is declared before the recorder that
// refers to it, and the scope is in place before the lister starts, so its first caption is
// recorded too.
ListerRun run(ArchiveLister lister, std::string_view prefix, ArchiveStream& in) {
    ListerRun result;
    RecordingProgress progress(result);
    ScanProgressScope scope(&progress);
    CatalogWriter out;
    // The directory list outlives a single lister call, so it is emptied first to keep folders of
    // an earlier run from affecting these lines, and again afterwards for the next caller.
    FreeArchiveDirList();
    lister(out, prefix, in);
    FreeArchiveDirList();
    result.lines = split_crlf(out.bytes());
    result.bytes_fetched = in.bytes_fetched();
    return result;
}

} // namespace

ListerRun run_on_file(ArchiveLister lister, std::string_view prefix, const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. The
    // caller gets an empty ListerRun.
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) return {};
    ArchiveStream in(fd);
    ListerRun result = run(lister, prefix, in);
    ::close(fd);
    return result;
}

ListerRun run_on_bytes(ArchiveLister lister, std::string_view prefix, std::string_view bytes) {
    ArchiveStream in(bytes);
    return run(lister, prefix, in);
}

std::vector<std::string> list_fixture(ArchiveLister lister, std::string_view prefix,
                                      std::string_view relative) {
    return run_on_file(lister, prefix, fixture(relative)).lines;
}

std::vector<std::string> prefixed(std::string_view prefix, const std::vector<std::string>& tails) {
    std::vector<std::string> lines;
    for (const std::string& tail : tails)
        lines.push_back(std::string(prefix) + tail);
    return lines;
}

int run_damaged(ArchiveLister lister, std::string_view prefix, std::string_view bytes, int flips,
                std::uint32_t seed, bool cut_everywhere, std::size_t keep_first) {
    int runs = 0;
    // Stops at the first bad line, so one damaged copy reports at most one failure.
    auto check = [&](std::string_view damaged) {
        ListerRun r = run_on_bytes(lister, prefix, damaged);
        ++runs;
        for (const std::string& line : r.lines)
            if (line.compare(0, prefix.size(), prefix) != 0) {
                ADD_FAILURE() << "line without the archive prefix: " << line;
                return;
            }
    };
    for (std::size_t cut = 0; cut_everywhere && cut < bytes.size(); ++cut) {
        // A copy of exactly the cut length, so that the sanitizer sees any read past it.
        std::string piece(bytes.substr(0, cut));
        check(piece);
    }
    // Without a byte past keep_first there is nothing to flip. This also keeps size() - 1 below
    // from wrapping around on empty input.
    if (bytes.size() <= keep_first) return runs;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> where(keep_first, bytes.size() - 1);
    // Values start at 1 because XOR with 0 would change nothing; 0x41 with 0x01 becomes 0x40.
    std::uniform_int_distribution<int> how_many(1, 4), value(1, 255);
    for (int i = 0; i < flips; ++i) {
        std::string copy(bytes);
        for (int k = how_many(rng); k > 0; --k)
            copy[where(rng)] ^= char(value(rng));
        check(copy);
    }
    return runs;
}

NameLocale::NameLocale(const char* locale, const char* code_page) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", kCodePageVariable}) {
        // Copied into a string before the calls below, as setenv may invalidate the pointer from
        // getenv. nullopt keeps an unset variable apart from an empty one.
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::unsetenv("LC_CTYPE");
    ::unsetenv("LANG");
    ::setenv("LC_ALL", locale, 1);
    if (code_page)
        ::setenv(kCodePageVariable, code_page, 1);
    else
        ::unsetenv(kCodePageVariable);
}

// Restores process-wide state, so nested objects must end in reverse order, as scopes do.
NameLocale::~NameLocale() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace qv::test
