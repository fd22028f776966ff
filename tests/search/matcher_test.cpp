// Quillvane tests: the query split, the word test, the hit columns and the search of catalogs.
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "search/matcher.h"
#include "support/test_files.h"

using namespace qv;
using qv::test::ChangeDir;
using qv::test::TempDir;

namespace {

struct Row {
    std::string name, path, disk;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.name << " | " << r.path << " | " << r.disk << "}";
}

// Collects rows; counts pumps and records SearchBusy as the matcher sees it.
class CollectSink : public SearchSink {
  public:
    void begin_catalog(std::string_view d, std::string_view) override {
        disk = d;
        busy_at_begin = SearchBusy;
    }
    void add_row(std::string_view name, std::string_view path) override {
        rows.push_back({std::string(name), std::string(path), disk});
    }
    void end_catalog() override { ++catalogs_ended; }
    void pump() override { ++pumps; }

    std::vector<Row> rows;
    std::string disk;
    bool busy_at_begin = false;
    int catalogs_ended = 0;
    long pumps = 0;
};

std::vector<std::string> words_of(std::string_view query) {
    std::vector<std::string> out;
    for (const SEARCHWORD& w : split_query(query))
        out.push_back(w.word);
    return out;
}

std::vector<Row> hits(std::string_view bytes, std::string_view query, bool hide,
                      MatchEngine engine = MatchEngine::Fast) {
    CollectSink sink;
    sink.disk = "MYDISK(c)";
    search_catalog_text(sink, bytes, split_query(query), hide, engine);
    return sink.rows;
}

// Catalog text from lines, each followed by CR LF as a scan writes them.
std::string catalog(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

} // namespace

TEST(SplitQuery, CutsAtSpacesFromTheLastOneBack) {
    struct Case {
        const char* query;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"readme  txt ", {"readme", "txt"}}, // runs of spaces and a trailing space make no word
        {"ReadMe", {"readme"}},
        {"", {""}},
        {"   ", {""}},
        {" docs", {"", "docs"}}, // a leading space leaves an empty first word
        {"a b  c", {"a", "b", "c"}},
        {"\xc3\x89T\xc3\x89", {"\xc3\xa9t\xc3\xa9"}}, // ÉTÉ lowered to été, accents included
        {"tab\tstays", {"tab\tstays"}},               // only the space separates words
    };
    for (const Case& c : cases)
        EXPECT_EQ(words_of(c.query), c.words) << "query [" << c.query << "]";
}

TEST(SplitQuery, AWordTooLongForAnyLineIsKeptAndMatchesNothing) {
    // After the last space at most 999 bytes become the word, and 999 bytes from the space on
    // go with it; the rest of a longer word stays with the text before it.
    const std::string long_word(1200, 'x');
    EXPECT_EQ(words_of("abc " + long_word),
              (std::vector<std::string>{"abc" + std::string(202, 'x'), std::string(999, 'x')}));
    const std::string text = catalog({"C:\\abc" + std::string(300, 'x')});
    EXPECT_TRUE(hits(text, "abc " + long_word, false).empty());
    EXPECT_TRUE(hits(text, std::string(560, 'x'), false).empty());
}

TEST(AllWordsPresent, EveryWordAnywhereEmptyWordsAlways) {
    const SearchWordList words = split_query("docs txt");
    EXPECT_TRUE(AllWordsPresent("c:\\docs\\a.txt\n", words));
    EXPECT_TRUE(AllWordsPresent("c:\\xdocsx\\txtfile\n", words)); // no word boundaries
    EXPECT_FALSE(AllWordsPresent("c:\\docs\\a.doc\n", words));
    EXPECT_TRUE(AllWordsPresent("c:\\s\\txt\n", split_query("s\\t"))); // across a backslash
    EXPECT_TRUE(AllWordsPresent("anything\n", split_query("")));
    EXPECT_TRUE(AllWordsPresent("", {}));
    EXPECT_FALSE(AllWordsPresent("C:\\DOCS\n", split_query("docs"))); // the copy is lowered first
}

TEST(Search, QueryWithAByteOrderMarkFindsOnlyNamesThatHoldIt) {
    const std::string bom = "\xef\xbb\xbf"; // U+FEFF
    const std::string text = catalog({"C:\\ab.txt", "C:\\a" + bom + "b.txt"});
    EXPECT_EQ(hits(text, "A" + bom + "B", true),
              (std::vector<Row>{{"a" + bom + "b.txt", "C:", "MYDISK(c)"}}));
}

TEST(SplitHit, NamePathAndTheDesignedExamples) {
    struct Case {
        const char* text;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\DOCS\\A.TXT", "A.TXT", "C:\\DOCS"},
        {"C:\\DOCS\\SUB\\", "SUB\\", "C:\\DOCS"}, // a folder keeps its trailing backslash
        {"C:\\A.TXT", "A.TXT", "C:"},             // below the root: the drive is the path
        {"C:\\docs\\old.zip\\2019\\jan\\notes.txt", "notes.txt", "C:\\docs\\old.zip\\2019\\jan"},
        {"Unknown", "Unknown", ""}, // no backslash: no path
        {"Unknown\\", "Unknown\\", ""},
        {"\\", "\\", ""},
        {"", "", ""},
        {"C:\\DOCS\\\\", "\\", "C:\\DOCS"},
    };
    for (const Case& c : cases) {
        HitColumns h = split_hit(c.text);
        EXPECT_EQ(h.name, c.name) << c.text;
        EXPECT_EQ(h.path, c.path) << c.text;
    }
    EXPECT_EQ(disk_text("MYDISK(c).qvl"), "MYDISK(c)");
}

TEST(SearchCatalogText, QueriesOverOneCatalog) {
    const std::string text = catalog({
        "C:\\TEXTS\\",
        "C:\\TEXTS\\README.TXT",
        "C:\\TEXTS\\readme.txt",
        "C:\\DOCS\\",
        "C:\\DOCS\\A.TXT",
        "C:\\DOCS\\SUB\\",
        "C:\\DOCSX\\B.TXT",
        "C:\\A.TXT",
        "C:\\FOTO\\\xc3\x89T\xc3\x89.JPG", // ÉTÉ.JPG
        "C:\\FOTO\\\xc3\xa9t\xc3\xa9.jpg", // été.jpg
        "Unknown",
        "Unknown\\",
    });
    auto names = [&](std::string_view query, bool hide) {
        std::vector<std::string> out;
        for (const Row& r : hits(text, query, hide))
            out.push_back(r.name);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names("readme  txt ", true), (V{"README.TXT", "readme.txt"}));
    EXPECT_EQ(names("ReadMe", true), (V{"README.TXT", "readme.txt"}));
    // É is lowered to é: it finds é, but not a line that holds only É (lines lower A-Z only).
    EXPECT_EQ(names("\xc3\x89", true), (V{"\xc3\xa9t\xc3\xa9.jpg"}));
    // The drive is part of every line.
    EXPECT_EQ(names("c:", true), (V{"README.TXT", "readme.txt", "A.TXT", "B.TXT", "A.TXT",
                                    "\xc3\x89T\xc3\x89.JPG", "\xc3\xa9t\xc3\xa9.jpg"}));
    EXPECT_EQ(names("c:\\docs\\", false), (V{"DOCS\\", "A.TXT", "SUB\\"}));
    EXPECT_EQ(names("sub", true), V{});
    EXPECT_EQ(hits(text, "sub", false), (std::vector<Row>{{"SUB\\", "C:\\DOCS", "MYDISK(c)"}}));
    EXPECT_EQ(hits(text, "c:\\a.txt", true), (std::vector<Row>{{"A.TXT", "C:", "MYDISK(c)"}}));
    EXPECT_EQ(hits(text, "unknown", false),
              (std::vector<Row>{{"Unknown", "", "MYDISK(c)"}, {"Unknown\\", "", "MYDISK(c)"}}));
    // No words, or spaces only: every line, folders only with Hide Directories off.
    for (const char* query : {"", "    "}) {
        EXPECT_EQ(names(query, true).size(), 8u) << "[" << query << "]";
        EXPECT_EQ(names(query, false).size(), 12u) << "[" << query << "]";
    }
    EXPECT_EQ(names(" docs", true), (V{"A.TXT", "B.TXT"}));
}

TEST(SearchCatalogText, PiecesOfLongLinesAndLinesWithoutALineEnd) {
    // A member line of 549 characters is read as a piece of 539 and the rest; each piece is a
    // line of its own. The first piece has no line end, so it keeps its last character.
    const std::string folder = std::string(530, 'x');
    const std::string text = catalog({"C:\\A.ZIP\\" + folder + "\\NOTES.TXT"}) + "C:\\LAST.TXT";
    EXPECT_EQ(hits(text, "notes", true), (std::vector<Row>{{"NOTES.TXT", "", "MYDISK(c)"}}));
    EXPECT_EQ(hits(text, "a.zip", true), (std::vector<Row>{{folder, "C:\\A.ZIP", "MYDISK(c)"}}));
    // A word that spans the cut is in neither piece.
    EXPECT_TRUE(hits(text, "x\\notes", true).empty());
    // The last line has no line end: nothing is cut off it.
    EXPECT_EQ(hits(text, "last", true), (std::vector<Row>{{"LAST.TXT", "C:", "MYDISK(c)"}}));

    // 538 characters read whole; 539 come as the line and then an empty piece with the line end.
    const std::string l538 = "C:\\" + std::string(535, 'a');
    const std::string l539 = "C:\\" + std::string(536, 'b');
    auto all = hits(catalog({l538, l539}), "", false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name.size(), 535u);
    EXPECT_EQ(all[1].name, std::string(536, 'b'));
    EXPECT_EQ(all[2], (Row{"", "", "MYDISK(c)"}));
}

TEST(SearchCatalogText, EachLineOnceAndEmptyCatalogsAddNothing) {
    EXPECT_TRUE(hits("", "", false).empty());
    EXPECT_EQ(hits(catalog({"C:\\ONE.TXT"}), "", false).size(), 1u);
    EXPECT_EQ(hits("C:\\A\nC:\\B\n", "", false).size(), 2u); // LF alone ends a line too
    // A query word holding the line end sees it, as the reader hands it over.
    EXPECT_EQ(hits(catalog({"C:\\A.TXT", "C:\\A.TXTX"}), "txt\n", true).size(), 1u);
    EXPECT_TRUE(hits(catalog({"C:\\A.TXT"}), "txt\r", true).empty());
}

namespace {

// Random catalog text with the shapes that matter to the two engines: short and long lines
// (up to several pieces), CR LF and LF ends, lone CRs, letters in both cases, accents, and now
// and then a last line without a line end.
std::string random_catalog(std::mt19937& rng, std::size_t lines) {
    static const std::vector<std::string> atoms = {
        "a",        "B",        "c",  "D",  "e",   "x",    "Y",   "z",   "\\",
        "\\",       ".",        ":",  " ",  "-",   "_",    "1",   "9",   "\r",
        "\xc3\xa9", "\xc3\x89", "ab", "AB", "doc", "DOCS", "txt", "TXT", "\xff"};
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        std::size_t len;
        switch (rng() % 10) {
        case 0:
            len = 530 + rng() % 20;
            break; // around the 538/539 limit
        case 1:
            len = 1000 + rng() % 700;
            break; // two or three pieces
        case 2:
            len = rng() % 3;
            break;
        default:
            len = 5 + rng() % 80;
        }
        std::string line = (rng() % 2) ? "C:\\" : "c:\\";
        while (line.size() < len)
            line += atoms[rng() % atoms.size()];
        out += line;
        out += (rng() % 5 == 0) ? "\n" : "\r\n";
    }
    if (rng() % 2) out += "C:\\TAIL" + std::string(rng() % 600, 'T');
    return out;
}

std::string random_query(std::mt19937& rng) {
    static const std::vector<std::string> words = {
        "a",  "b",  "ab", "doc",   "docs",    "txt", "c:", "\\", "x\\", "\xc3\xa9", "\xc3\x89",
        "e.", "zz", "D",  "ab ab", "c:\\doc", "1",   "9_", "\r", "",    "ta",       "tt"};
    std::string q;
    std::size_t n = rng() % 4;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) q += (rng() % 4 == 0) ? "  " : " ";
        q += words[rng() % words.size()];
    }
    return q;
}

} // namespace

TEST(SearchEngines, FastSearchFindsExactlyTheLineByLineHits) {
    std::mt19937 rng(20260101);
    for (int round = 0; round < 300; ++round) {
        const std::string text = random_catalog(rng, 1 + rng() % 60);
        const std::string query = random_query(rng);
        const bool hide = rng() % 2;
        ASSERT_EQ(hits(text, query, hide, MatchEngine::Fast),
                  hits(text, query, hide, MatchEngine::LineByLine))
            << "round " << round << " query [" << query << "]";
    }
}

TEST(SearchEngines, FilesLargerThanTheReadBlockGiveTheSameHits) {
    // Lines cross the 256 KiB read blocks, and one line is longer than a whole block.
    std::mt19937 rng(7);
    TempDir dir;
    ChangeDir cd(dir.path());
    std::string text = random_catalog(rng, 6000);
    text += "C:\\HUGE\\" + std::string(300 * 1024, 'd') + "ocs.txt\r\n";
    text += random_catalog(rng, 3000);
    test::write_file("BIG(c).qvl", text);
    for (const char* query : {"docs", "doc txt", "", "c:\\ab", "\xc3\xa9 x"}) {
        for (bool hide : {true, false}) {
            CollectSink fast, slow, memory;
            SearchCatalogFile(fast, "BIG(c).qvl", query, hide, MatchEngine::Fast);
            SearchCatalogFile(slow, "BIG(c).qvl", query, hide, MatchEngine::LineByLine);
            search_catalog_text(memory, text, split_query(query), hide, MatchEngine::Fast);
            ASSERT_EQ(fast.rows, slow.rows) << "[" << query << "]";
            for (Row& r : memory.rows)
                r.disk = "BIG(c)";
            ASSERT_EQ(memory.rows, slow.rows) << "[" << query << "]";
            EXPECT_FALSE(slow.rows.empty() && std::string(query).empty());
        }
    }
}

TEST(SearchCatalogFile, SetsSearchBusyForTheFileAndSkipsWhatCannotBeRead) {
    TempDir dir;
    ChangeDir cd(dir.path());
    test::write_file("MYDISK(c).qvl", catalog({"C:\\DOCS\\A.TXT", "C:\\B.TXT"}));
    for (MatchEngine engine : {MatchEngine::Fast, MatchEngine::LineByLine}) {
        CollectSink sink;
        ASSERT_FALSE(SearchBusy);
        SearchCatalogFile(sink, "MYDISK(c).qvl", "txt", true, engine);
        EXPECT_TRUE(sink.busy_at_begin);
        EXPECT_FALSE(SearchBusy);
        EXPECT_EQ(sink.rows, (std::vector<Row>{{"A.TXT", "C:\\DOCS", "MYDISK(c)"},
                                               {"B.TXT", "C:", "MYDISK(c)"}}));
        EXPECT_GE(sink.pumps, 1);
        EXPECT_EQ(sink.catalogs_ended, 1);

        // A missing file or a directory named like a catalog: nothing, and no busy flag left.
        CollectSink none;
        SearchCatalogFile(none, "GONE(c).qvl", "", false, engine);
        ::mkdir("DIR(d).qvl", 0755);
        SearchCatalogFile(none, "DIR(d).qvl", "", false, engine);
        EXPECT_TRUE(none.rows.empty());
        EXPECT_EQ(none.catalogs_ended, 2);
        EXPECT_FALSE(SearchBusy);
    }
}

TEST(SearchCatalogFile, ClearsSearchBusyWhenTheSinkThrows) {
    struct Throwing : SearchSink {
        void add_row(std::string_view, std::string_view) override { throw std::runtime_error("x"); }
        void pump() override {}
    } sink;
    TempDir dir;
    ChangeDir cd(dir.path());
    test::write_file("M(c).qvl", catalog({"C:\\A"}));
    EXPECT_THROW(SearchCatalogFile(sink, "M(c).qvl", "", false), std::runtime_error);
    EXPECT_FALSE(SearchBusy);
}
