// Quillvane fuzz target: the query split and both matchers over arbitrary catalog bytes. The
// input is a query, a NUL, then the catalog text; the fast matcher must find exactly the hits
// of the line-by-line one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "search/matcher.h"

namespace {

class Collect : public qv::SearchSink {
  public:
    void add_row(std::string_view name, std::string_view path) override {
        rows.emplace_back(path);
        rows.back() += '|';
        rows.back() += name;
    }
    void pump() override {}
    std::vector<std::string> rows;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view query = input.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);
    const bool hide_directories = size > 0 && (data[size - 1] & 1);

    const qv::SearchWordList words = qv::split_query(query);
    Collect fast, line_by_line;
    qv::search_catalog_text(fast, text, words, hide_directories, qv::MatchEngine::Fast);
    qv::search_catalog_text(line_by_line, text, words, hide_directories,
                            qv::MatchEngine::LineByLine);
    if (fast.rows != line_by_line.rows) std::abort();
    return 0;
}
