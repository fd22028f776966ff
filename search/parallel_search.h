// Quillvane: the search of every catalog on worker threads, its hits handed on in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/matcher.h"

namespace qv {

// A search over a list of catalog files whose reading and matching run ahead on worker
// threads, while the calling thread hands the hits to the sink catalog by catalog, exactly as
// SearchCatalogFile does one file after the other: the same begin_catalog, add_row and
// end_catalog calls in the same order, SearchBusy set for each file, the pump step on the
// calling thread. A large catalog is cut at line starts and its stretches matched in parallel.
// The workers never touch the sink; at most a bounded number of stretches are read ahead, so
// memory is bounded by the hits waiting to be handed on and a few read buffers.
class ParallelSearch {
  public:
    // catalogs: the files in the order they will be searched. threads: 0 for worker_count();
    // with 1 every file is searched by SearchCatalogFile itself, on the calling thread.
    // stretch_bytes: the size of the parts a catalog is cut into (0: 1 MiB).
    explicit ParallelSearch(std::vector<std::string> catalogs, unsigned threads = 0,
                            MatchEngine engine = MatchEngine::Fast,
                            std::uint64_t stretch_bytes = 0);
    ~ParallelSearch(); // stops the workers; hits read ahead and never asked for are dropped
    ParallelSearch(const ParallelSearch&) = delete;
    ParallelSearch& operator=(const ParallelSearch&) = delete;

    // Searches one catalog file as SearchCatalogFile(sink, file_name, query, hide_directories)
    // does. The query is taken as given here: what the workers read ahead with another query,
    // or for a file out of the list's order, is thrown away and the file searched afresh.
    void search(SearchSink& sink, const std::string& file_name, std::string_view query,
                bool hide_directories);

  private:
    struct State;
    void restart(std::size_t from, std::string_view query);
    void stop();

    std::vector<std::string> catalogs_;
    unsigned threads_;
    MatchEngine engine_;
    std::uint64_t stretch_bytes_;
    std::unique_ptr<State> state_;
};

} // namespace qv
