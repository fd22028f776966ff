// Quillvane: the search matcher: the query's word list, the word test and the search of one
// catalog file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The search busy flag, false at start. Set for the whole search of one catalog file and while
// the results window marks repeated names; the results window refuses to close while it is set,
// and no new search or marking starts while it is set.
extern bool SearchBusy;

// One node of the search word list: a word of the query, lower-cased.
struct SEARCHWORD {
    std::string word;
};

// The search word list, in the order the words stand in the query.
using SearchWordList = std::vector<SEARCHWORD>;

// Builds the word list from the query text: the text is lower-cased with ansi_lower (accented
// capitals included), then cut at its last space again and again. A space at the very end is
// dropped; otherwise the text after it (at most 999 bytes of it) becomes the word in front of
// the list, and the space goes with the word. What is left at the end, possibly nothing, is the
// first word. Runs of spaces and trailing spaces make no word; an empty first word is kept and
// matches every line.
SearchWordList split_query(std::string_view query);

// True when every word of the list occurs in line as a contiguous run of equal bytes (no word
// boundaries). line is the lowered copy of a catalog line (only A to Z lowered). The test stops
// at the first missing word; an empty word is always present, an empty list gives true.
bool AllWordsPresent(std::string_view line, const SearchWordList& words);

// The Filename and Path columns of a hit. text is the line as read, without its line end.
// The name is the text after the last backslash before the end (a line ending with a backslash
// keeps that backslash in its name); the path is the text before that backslash. A text with no
// such backslash ("Unknown" lines) is all name, with an empty path.
struct HitColumns {
    std::string_view name;
    std::string_view path;
};
HitColumns split_hit(std::string_view text);

// The disk text of a catalog file: its name less the last four characters (".qvl").
std::string disk_text(std::string_view catalog_file_name);

// Receives the hits of a search, catalog by catalog.
class SearchSink {
  public:
    virtual ~SearchSink() = default;
    // A catalog file is about to be searched; its hits get this disk text. file_name is the
    // catalog file as the search opens it (relative to the catalog directory).
    virtual void begin_catalog(std::string_view disk, std::string_view file_name) {
        (void)disk;
        (void)file_name;
    }
    // One hit of the current catalog. The views are valid during the call only.
    virtual void add_row(std::string_view name, std::string_view path) = 0;
    // The catalog file is done (also when it could not be opened).
    virtual void end_catalog() {}
    // The message-pump step, called for every line read or, where the matcher skips lines
    // without looking at them one by one, for every stretch of at most 256 KiB of text.
    virtual void pump();
};

// How a catalog is matched. Both give exactly the same hits in the same order.
enum class MatchEngine {
    Fast,       // searches the text for the rarest word and only tests the lines it occurs in
    LineByLine, // reads every line as the 540-byte line reader gives it and tests each one
};

// Searches catalog text (raw file bytes, CR LF line ends) for the words and hands every hit to
// sink.add_row, in file order. Lines are what CatalogLineReader reads: a line of 539 or more
// characters is taken in pieces, each piece tested and listed on its own. A piece's last
// character is removed only when it is the line end. With hide_directories, a hit ending with a
// backslash is left out.
void search_catalog_text(SearchSink& sink, std::string_view bytes, const SearchWordList& words,
                         bool hide_directories, MatchEngine engine = MatchEngine::Fast);

// Searches one catalog file: sets SearchBusy, builds the word list from query, tells the sink
// the disk text, reads the file (relative to the catalog directory; a file that cannot be
// opened adds nothing) and hands it every hit, then clears SearchBusy.
void SearchCatalogFile(SearchSink& sink, const std::string& file_name, std::string_view query,
                       bool hide_directories, MatchEngine engine = MatchEngine::Fast);

// The pieces of the fast search, for searching one catalog file in stretches on several threads.
// The stretches together give exactly the hits of the whole file, in file order.

// Whether the fast search gives the line-by-line rule's answer for these words: a piece never
// holds a line end in its text, so only a word holding "\n" could see the line end the rule
// tests with.
bool fast_search_applies(const SearchWordList& words);
// Opens a catalog file for reading: regular files only. -1 when it cannot be opened.
int open_catalog_file(const std::string& file_name);
// The word the fast search looks for first in the file at fd, chosen from text across it.
std::size_t choose_needle_of_file(int fd, const SearchWordList& words);
// Searches bytes [begin, end) of the file at fd (begin a line start, end a line start or the
// file's end) and hands every hit to sink.add_row in file order; directories too unless
// hide_directories. read_block: the bytes read at once (0: as the search of a whole file).
void search_file_range(SearchSink& sink, int fd, const SearchWordList& words, std::size_t needle,
                       std::uint64_t begin, std::uint64_t end, bool hide_directories = false,
                       std::size_t read_block = 0);

} // namespace qv
