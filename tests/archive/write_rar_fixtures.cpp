// Quillvane tests: writes the hand-built RAR archives of rar_archives.h into a folder, as the
// committed fixtures under tests/fixtures/archive/rar/. Usage: write_rar_fixtures FOLDER
#include <cstdio>
#include <string>

#include "rar_archives.h"
#include "support/test_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const auto& f : qv::test::rar::rar_fixtures())
        qv::test::write_file(std::string(argv[1]) + "/" + f.file, f.bytes);
    return 0;
}
