// Quillvane reliability tests: the explicit limits. Lines over 538 characters are written whole
// and read in 539-byte pieces; a search word longer than any piece finds nothing; the implied
// folder lines of one archive have a budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_stream.h"
#include "archive/emitter.h"
#include "archive/listers.h"
#include "browser/folder_level.h"
#include "catalog/catalog_stream.h"
#include "reliability/disk_support.h"
#include "scan/scan_support.h"
#include "search/matcher.h"

using namespace qv;
using namespace qv::test;

namespace {

class Rows : public SearchSink {
  public:
    void add_row(std::string_view name, std::string_view path) override {
        rows.push_back(std::string(path) + "|" + std::string(name));
    }
    void pump() override {}
    std::vector<std::string> rows;
};

std::vector<std::string> hits(std::string_view catalog, std::string_view query,
                              MatchEngine engine) {
    Rows rows;
    search_catalog_text(rows, catalog, split_query(query), false, engine);
    return rows.rows;
}

// A TAR archive in memory: one 512-byte ustar header per entry, then its data in whole blocks.
class TarBuilder {
  public:
    void add(const std::string& name, char type, const std::string& data) {
        char h[512] = {};
        std::snprintf(h, 100, "%s", name.substr(0, 99).c_str());
        std::snprintf(h + 100, 8, "%07o", 0644);
        std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(data.size()));
        std::snprintf(h + 136, 12, "%011o", 0);
        h[156] = type;
        std::memcpy(h + 257,
                    "ustar\0"
                    "00",
                    8);
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h)
            sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        bytes_.append(h, 512);
        bytes_ += data;
        bytes_.append((512 - data.size() % 512) % 512, '\0');
    }
    // A member whose path is held in a pax header before it.
    void add_pax_member(const std::string& path, const std::string& data) {
        const std::string rest = " path=" + path + "\n";
        std::size_t len = rest.size();
        while (std::to_string(len).size() + rest.size() != len)
            len = std::to_string(len).size() + rest.size();
        add("PaxHeaders/member", 'x', std::to_string(len) + rest);
        add(path.substr(0, 99), '0', data);
    }
    std::string finish() { return bytes_ + std::string(1024, '\0'); }

  private:
    std::string bytes_;
};

std::string a_levels(int levels) {
    std::string path;
    for (int i = 0; i < levels; ++i)
        path += "a/";
    return path;
}

} // namespace

TEST(LongLines, WritersWriteThemWholeAndReadersReadThemIn539BytePieces) {
    const std::string line = deep_folder(500);
    ASSERT_EQ(line.size(), 4003u);
    CatalogWriter out;
    out.line(line);
    EXPECT_EQ(out.bytes(), line + "\r\n");

    CatalogLineReader reader(std::string_view(out.bytes()), CatalogLineReader::InMemory{});
    CatalogPiece piece;
    std::vector<std::size_t> sizes;
    std::string joined;
    while (reader.next(piece)) {
        sizes.push_back(piece.text.size());
        EXPECT_EQ(piece.line_end, sizes.size() == 8);
        joined += piece.text;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{539, 539, 539, 539, 539, 539, 539, 230}));
    EXPECT_EQ(joined, line);
}

TEST(LongLines, BrowsingReachesFoldersWhosePathFitsTheLineBuffer) {
    // Folders 1 to 80 levels down, and a file at the bottom. The line of the folder 66 levels
    // down has 531 characters; the folder 67 levels down has exactly 539, one too many to be
    // read with its line end, and every deeper line begins with the same 539 characters.
    TempDir dir;
    std::string catalog;
    for (int level = 1; level <= 80; ++level)
        catalog += deep_folder(level) + "\r\n";
    catalog += deep_folder(80) + "leaf.txt\r\n";
    write_file(dir / "DEEP(h).qvl", catalog);
    ChangeDir into(dir.path());

    BrowsePath path;
    path.append("DEEP(h).qvl");
    char name[16];
    for (int level = 1; level <= 65; ++level) {
        FolderLevel shown = fill_folder_level(path);
        std::snprintf(name, sizeof name, "d%06d\\", level);
        ASSERT_EQ(shown.entries, std::vector<std::string>{name}) << "level " << level;
        path.append(name);
    }
    path.append("d000066\\");
    // 66 levels down: the first piece of each of the 15 longer lines reads as the folder
    // d000067 (a piece keeps all its characters: only a real line end is dropped).
    EXPECT_EQ(fill_folder_level(path).entries, std::vector<std::string>(15, "d000067\\"));
    // Below that, the folder path alone fills a piece: no piece can lie below it.
    path.append("d000067\\");
    EXPECT_EQ(fill_folder_level(path).folder_path, deep_folder(67));
    EXPECT_TRUE(fill_folder_level(path).entries.empty());

    // Search takes the pieces one by one too: a word is found only within one piece.
    Rows rows;
    SearchCatalogFile(rows, "DEEP(h).qvl", "leaf.txt", false);
    EXPECT_EQ(rows.rows.size(), 1u);
    rows.rows.clear();
    SearchCatalogFile(rows, "DEEP(h).qvl", "d000067\\d000068", false);
    EXPECT_TRUE(rows.rows.empty());
}

TEST(LongWords, AWordLongerThanAnyPieceFindsNothing) {
    // One line of 1,203 characters: pieces of 539 ("H:\" and 536 x), 539 x and 125 x.
    const std::string catalog = "H:\\" + std::string(1200, 'x') + "\r\n";
    struct Case {
        std::size_t word;
        std::size_t hits;
    };
    for (Case c : {Case{536, 2}, Case{537, 1}, Case{539, 1}, Case{540, 0}, Case{551, 0},
                   Case{552, 0}, Case{5000, 0}}) {
        for (MatchEngine engine : {MatchEngine::Fast, MatchEngine::LineByLine})
            EXPECT_EQ(hits(catalog, std::string(c.word, 'X'), engine).size(), c.hits)
                << "word of " << c.word;
    }
    // The split keeps a long word whole up to 999 characters; what lies beyond stays with the
    // text before it, as the split's rule says.
    const SearchWordList words = split_query("abc " + std::string(1500, 'Y'));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].word, "abc" + std::string(502, 'y'));
    EXPECT_EQ(words[1].word, std::string(999, 'y'));
    EXPECT_TRUE(hits(catalog, "abc " + std::string(1500, 'Y'), MatchEngine::Fast).empty());
}

TEST(ImpliedFolderBudget, ADeepMemberPathCannotBlowUpTheCatalog) {
    // One member 50,000 folders deep in a 100 KB pax path: listing every enclosing folder in
    // full would take 2.5 GB of implied folder lines, and as much memory again.
    TarBuilder tar;
    const std::string path = a_levels(50000) + "f.txt";
    tar.add_pax_member(path, "x");
    tar.add("after.txt", '0', "y");
    const std::string bytes = tar.finish();

    const auto start = std::chrono::steady_clock::now();
    CatalogWriter out;
    ArchiveStream in(std::string_view{bytes});
    FreeArchiveDirList();
    ListTarArchive(out, "H:\\deep.tar\\", in);
    FreeArchiveDirList();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_LT(out.bytes().size(), std::size_t(70) << 20);
    EXPECT_LT(took, std::chrono::seconds(20));
    const std::vector<std::string> lines = split_crlf(out.bytes());
    ASSERT_GE(lines.size(), 3u);
    // The deepest folders come first, as always; the member lines are all written.
    std::string member = path;
    std::replace(member.begin(), member.end(), '/', '\\');
    // (Compared as truth values: a failure message holding 100 KB lines would take minutes.)
    EXPECT_TRUE(lines[0] == "H:\\deep.tar\\" + member.substr(0, member.size() - 5));
    EXPECT_TRUE(lines[lines.size() - 2] == "H:\\deep.tar\\" + member)
        << lines[lines.size() - 2].size() << " " << lines[lines.size() - 2].substr(0, 40);
    EXPECT_EQ(lines.back(), "H:\\deep.tar\\after.txt");
    EXPECT_TRUE(well_formed_catalog(out.bytes(), 'h'));
}

TEST(ImpliedFolderBudget, EachArchiveHasItsOwnAndOrdinaryArchivesAreListedInFull) {
    // 2,000 members in 500 folders of one archive, listed twice: every implied folder line
    // is written for each archive.
    TarBuilder tar;
    for (int i = 0; i < 2000; ++i)
        tar.add("top/folder" + std::to_string(i % 500) + "/file" + std::to_string(i), '0', "");
    const std::string bytes = tar.finish();
    for (int archive = 0; archive < 2; ++archive) {
        CatalogWriter out;
        ArchiveStream in(std::string_view{bytes});
        FreeArchiveDirList();
        ListTarArchive(out, "H:\\t.tar\\", in);
        FreeArchiveDirList();
        EXPECT_EQ(split_crlf(out.bytes()).size(), 2000u + 500u + 1u);
    }
}

TEST(ImpliedFolderBudget, MembersOfOneDeepFolderCostTheirOwnLengthOnly) {
    // 3,000 members in one folder 2,000 levels deep: checking every enclosing folder of every
    // member again would cost 3,000 times 4 MB of comparisons.
    TarBuilder tar;
    const std::string folder = a_levels(2000);
    for (int i = 0; i < 3000; ++i)
        tar.add_pax_member(folder + "f" + std::to_string(i), "");
    const std::string bytes = tar.finish();
    const auto start = std::chrono::steady_clock::now();
    CatalogWriter out;
    ArchiveStream in(std::string_view{bytes});
    FreeArchiveDirList();
    ListTarArchive(out, "H:\\t.tar\\", in);
    FreeArchiveDirList();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(split_crlf(out.bytes()).size(), 2000u + 3000u);
}

TEST(ScanOutOfMemory, EndsLikeAFailedWriteAndKeepsThePreviousCatalog) {
    TempDir disk, catalogs;
    std::vector<std::string> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back("f" + std::to_string(i));
    make_tree(disk.path(), entries);
    write_file(catalogs / "MEM(c).qvl", "C:\\old\r\n");
    // Memory runs out at the first step of the walk, and half way through it.
    for (int at : {0, 50}) {
        SCOPED_TRACE(at);
        test::RecordingProgress progress;
        progress.on_pump = [at](int n) {
            if (n == at) throw std::bad_alloc();
        };
        MountLookup mounts = one_drive('c', disk.path());
        if (at == 0) mounts = [](char) -> std::optional<std::string> { throw std::bad_alloc(); };
        ScanOutcome o =
            scan_drive('c', catalogs.path(), fixed_volume("MEM", 1), mounts, progress, progress);
        EXPECT_EQ(o.status, ScanOutcome::Status::WriteFailed);
        EXPECT_FALSE(progress.visible);
        EXPECT_EQ(ArchiveDirList, nullptr);
        EXPECT_EQ(read_file(catalogs / "MEM(c).qvl"), "C:\\old\r\n");
        EXPECT_EQ(names_in(catalogs.path()), std::vector<std::string>{"MEM(c).qvl"});
    }
}
