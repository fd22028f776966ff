// Quillvane tests: random catalog text for the tests that compare one thread with many.
#pragma once

#include <random>
#include <string>

namespace qv::test {

// Catalog-like text: paths of a few folder names (letter case mixed, so that lowering and
// folding matter), folders with their trailing backslash, now and then a line far longer
// than the 540-byte line buffer, an empty line, a line end that is a bare "\n" or a "\r"
// inside a line, and, for some seeds, a last line without line end.
inline std::string random_catalog(std::mt19937& rng, std::size_t lines) {
    static const char* const kNames[] = {"Docs",     "docs",       "A",      "b",
                                         "Kestrel",  "README.TXT", "report", "x.dll",
                                         "System32", "Setup\\",    "r"};
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        std::string line = "C:";
        const std::size_t kind = pick(40);
        if (kind == 0) {
            line.clear(); // an empty line
        } else if (kind == 1) {
            // A long line: 540 to about 3,000 bytes, a piece boundary anywhere.
            const std::size_t length = 530 + pick(2500);
            while (line.size() < length)
                line += std::string("\\") + kNames[pick(std::size(kNames))];
        } else {
            const std::size_t depth = 1 + pick(5);
            for (std::size_t d = 0; d < depth; ++d)
                line += std::string("\\") + kNames[pick(std::size(kNames))];
            if (pick(4) == 0) line += '\\';
            if (pick(60) == 0) line.insert(pick(line.size()), "\r");
        }
        out += line;
        out += pick(25) == 0 ? "\n" : "\r\n";
    }
    if (!out.empty() && pick(2) == 0) {
        // No line end after the last line, or a last line cut just after its CR.
        out.pop_back();
        if (!out.empty() && out.back() == '\r' && pick(2) == 0) out.pop_back();
    }
    return out;
}

} // namespace qv::test
