// Quillvane tests: looking inside compressed archives: compressed TAR archives, cabinets, 7-Zip,
// ISO 9660 and XAR, over files made by the real tools (tests/fixtures/archive/make-compressed.sh),
// the walker with the option on and off, and a decompression bomb made at test time.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "catalog/catalog_stream.h"
#include "lister_support.h"
#include "scan/archive_kind.h"
#include "scan/scan_support.h"
#include "scan/walker.h"
#include "support/test_files.h"

namespace qv::test {
namespace {

std::string fixture_path(const std::string& file) {
    return fixture("archive/compressed/" + file);
}

// The members of the photo tree, as the TAR lister writes them (GNU tar, sorted names).
const std::vector<std::string> kTarMembers = {
    "rome-2023\\IMG_0001.jpg", "rome-2023\\IMG_0002.jpg",       "rome-2023\\IMG_0003.jpg",
    "rome-2023\\day2\\",       "rome-2023\\day2\\IMG_0004.jpg", "notes.txt",
};

struct ListCase {
    const char* file;
    std::vector<std::string> lines; // after the archive line, without the prefix
};

// What a scan that looks inside compressed archives writes below each fixture's archive line:
// kind_for_scan picks the lister from the name, as the walker does.
const std::vector<ListCase>& look_inside_cases() {
    static const std::vector<std::string> tar = [] {
        std::vector<std::string> lines = {"rome-2023\\"};
        lines.insert(lines.end(), kTarMembers.begin(), kTarMembers.end());
        return lines;
    }();
    static const std::vector<ListCase> cases = {
        {"photos.tar.gz", tar},
        {"photos.tgz", tar},
        {"photos.tar.bz2", tar},
        {"photos.tbz2", tar},
        {"photos.tar.xz", tar},
        {"photos.txz", tar},
        {"photos.tar.zst", tar},
        {"photos.tar.lz", tar},
        {"photos.tar.Z", tar},
        // A TAR inside a plain .gz name, and a .gz holding no TAR: the GZIP lister's line.
        {"backup.gz", tar},
        {"notes.txt.gz", {"notes.txt"}},
        {"photos.cab",
         {"rome-2023\\", "rome-2023\\IMG_0001.jpg", "rome-2023\\IMG_0002.jpg", "rome-2023\\day2\\",
          "rome-2023\\day2\\IMG_0004.jpg", "notes.txt"}},
        {"photos.7z",
         {"rome-2023\\", "notes.txt", "rome-2023\\IMG_0001.jpg", "rome-2023\\IMG_0002.jpg",
          "rome-2023\\IMG_0003.jpg", "rome-2023\\day2\\", "rome-2023\\day2\\IMG_0004.jpg"}},
        {"photos.iso",
         {"rome-2023\\", "notes.txt", "rome-2023\\IMG_0001.jpg", "rome-2023\\IMG_0002.jpg",
          "rome-2023\\IMG_0003.jpg", "rome-2023\\day2\\", "rome-2023\\day2\\IMG_0004.jpg"}},
        {"photos.xar",
         {"rome-2023\\", "rome-2023\\IMG_0001.jpg", "rome-2023\\IMG_0003.jpg",
          "rome-2023\\IMG_0002.jpg", "rome-2023\\day2\\", "rome-2023\\day2\\IMG_0004.jpg",
          "notes.txt"}},
        {"installer.pkg",
         {"rome-2023\\", "rome-2023\\IMG_0001.jpg", "rome-2023\\IMG_0003.jpg",
          "rome-2023\\IMG_0002.jpg", "rome-2023\\day2\\", "rome-2023\\day2\\IMG_0004.jpg",
          "notes.txt"}},
    };
    return cases;
}

// The lines of one file as a scan catalogues it: its own line, then what its lister writes.
std::vector<std::string> catalogue(const std::string& file, bool look_inside) {
    const std::string path = fixture_path(file);
    const std::string text = "C:\\x\\" + file;
    const ArchiveKind* kind = kind_for_scan(
        text, [&] { return path; }, true, look_inside);
    std::vector<std::string> lines = {text + (kind ? "\\" : "")};
    if (kind && kind->lister) {
        ListerRun run = run_on_file(kind->lister, text + "\\", path);
        lines.insert(lines.end(), run.lines.begin(), run.lines.end());
    }
    return lines;
}

TEST(LookInside, EveryFixtureListsExactlyItsMembers) {
    for (const ListCase& c : look_inside_cases()) {
        SCOPED_TRACE(c.file);
        const std::string prefix = std::string("C:\\x\\") + c.file + "\\";
        std::vector<std::string> expected = {prefix};
        for (const std::string& tail : prefixed(prefix, c.lines))
            expected.push_back(tail);
        EXPECT_EQ(catalogue(c.file, true), expected);
    }
}

// With the option off every fixture gets the lines it always got: only the GZIP and CAB names
// were archives, and a CAB has no lister.
TEST(LookInside, OffGivesTheLinesOfAScanThatDecompressesNothing) {
    struct OffCase {
        const char* file;
        std::vector<std::string> lines;
    };
    const OffCase cases[] = {
        {"photos.tar.gz", {"C:\\x\\photos.tar.gz\\", "C:\\x\\photos.tar.gz\\photos.tar"}},
        {"photos.tar.Z", {"C:\\x\\photos.tar.Z\\", "C:\\x\\photos.tar.Z\\photos.tar"}},
        {"backup.gz", {"C:\\x\\backup.gz\\", "C:\\x\\backup.gz\\backup"}},
        {"notes.txt.gz", {"C:\\x\\notes.txt.gz\\", "C:\\x\\notes.txt.gz\\notes.txt"}},
        {"photos.cab", {"C:\\x\\photos.cab\\"}},
        {"photos.tgz", {"C:\\x\\photos.tgz"}},
        {"photos.tar.bz2", {"C:\\x\\photos.tar.bz2"}},
        {"photos.tbz2", {"C:\\x\\photos.tbz2"}},
        {"photos.tar.xz", {"C:\\x\\photos.tar.xz"}},
        {"photos.txz", {"C:\\x\\photos.txz"}},
        {"photos.tar.zst", {"C:\\x\\photos.tar.zst"}},
        {"photos.tar.lz", {"C:\\x\\photos.tar.lz"}},
        {"photos.7z", {"C:\\x\\photos.7z"}},
        {"photos.iso", {"C:\\x\\photos.iso"}},
        {"photos.xar", {"C:\\x\\photos.xar"}},
        {"installer.pkg", {"C:\\x\\installer.pkg"}},
        {"fake.pkg", {"C:\\x\\fake.pkg"}},
    };
    for (const OffCase& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(catalogue(c.file, false), c.lines);
    }
    // A .pkg that is no XAR stays a plain file with the option on too.
    EXPECT_EQ(catalogue("fake.pkg", true), std::vector<std::string>{"C:\\x\\fake.pkg"});
}

TEST(LookInside, SetsTheCaptionAndKeepsTheWindowsServedWhileDecompressing) {
    const std::string prefix = "C:\\x\\photos.tar.xz\\";
    ListerRun run = run_on_file(ListCompressedTarArchive, prefix, fixture_path("photos.tar.xz"));
    ASSERT_FALSE(run.captions.empty());
    EXPECT_EQ(run.captions.front(), prefix);
    EXPECT_GE(run.pumps, 2); // before reading, and on every read of the file
    run = run_on_file(List7zArchive, "C:\\x\\photos.7z\\", fixture_path("photos.7z"));
    EXPECT_EQ(run.captions, std::vector<std::string>{"C:\\x\\photos.7z\\"});
    EXPECT_GE(run.pumps, 8); // at least once per entry
}

// Cut and flipped copies of every small fixture: each listing finishes, every line is the
// archive's.
TEST(LookInside, DamagedInputFinishes) {
    struct DamageCase {
        const char* file;
        ArchiveLister lister;
        bool cut_everywhere;
    };
    const DamageCase cases[] = {
        {"photos.tar.gz", ListCompressedTarArchive, true},
        {"photos.tar.xz", ListCompressedTarArchive, true},
        {"photos.tar.zst", ListCompressedTarArchive, true},
        {"photos.tar.bz2", ListCompressedTarArchive, true},
        {"photos.cab", ListCabArchive, true},
        {"photos.7z", List7zArchive, true},
        {"photos.xar", ListXarArchive, true},
        {"photos.iso", ListIsoArchive, false},
    };
    int runs = 0;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.file);
        runs += run_damaged(c.lister, "C:\\x\\a\\", read_file(fixture_path(c.file)), 300, 0xC0DEu,
                            c.cut_everywhere);
    }
    EXPECT_GT(runs, 2000);
}

// A .tar.gz of a few megabytes that decompresses to more than 5 GiB: one member of 5 GiB of
// zeros, then a member after it. Repeated deflate blocks, each ended by a full flush, decode to
// the same zeros without building them, so the bomb is made in a moment.
std::string make_gzip_bomb() {
    auto tar_header = [](const char* name, unsigned long long size) {
        std::string block(512, '\0');
        std::memcpy(block.data(), name, std::strlen(name));
        std::snprintf(block.data() + 100, 8, "%07o", 0644);
        std::snprintf(block.data() + 108, 8, "%07o", 0);
        std::snprintf(block.data() + 116, 8, "%07o", 0);
        std::snprintf(block.data() + 124, 12, "%011llo", size);
        std::snprintf(block.data() + 136, 12, "%011o", 0);
        block[156] = '0';
        std::memcpy(block.data() + 257,
                    "ustar\0"
                    "00",
                    8);
        std::memset(block.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : block)
            sum += c;
        std::snprintf(block.data() + 148, 8, "%06o", sum);
        return block;
    };
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    auto deflate_all = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        std::string piece;
        char buffer[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            piece.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        return piece;
    };
    constexpr unsigned long long kZeros = 5ull << 30;
    constexpr std::size_t kChunk = 1 << 20;
    out += deflate_all(tar_header("zeros.bin", kZeros), Z_FULL_FLUSH);
    const std::string zeros_block = deflate_all(std::string(kChunk, '\0'), Z_FULL_FLUSH);
    for (unsigned long long i = 0; i < kZeros / kChunk; ++i)
        out += zeros_block;
    out += deflate_all(tar_header("after.txt", 0) + std::string(1024, '\0'), Z_FINISH);
    deflateEnd(&z);
    return out;
}

TEST(LookInside, ADecompressionBombStopsAtTheLimitAndListsNothingPastIt) {
    TempDir dir;
    const std::string bomb = dir / "bomb.tar.gz";
    write_file(bomb, make_gzip_bomb());
    ASSERT_LT(read_file(bomb).size(), std::size_t(16) << 20);
    const std::string prefix = "C:\\x\\bomb.tar.gz\\";
    ListerRun run = run_on_file(ListCompressedTarArchive, prefix, bomb);
    // The member before the limit is listed; the one after 5 GiB of data is never reached.
    EXPECT_EQ(run.lines, std::vector<std::string>{prefix + "zeros.bin"});
}

TEST(LookInside, TheWalkerLooksInsideOnlyWhileBothBoxesAreOn) {
    TempDir disk;
    for (const char* file : {"photos.tar.gz", "photos.7z", "notes.txt.gz"})
        write_file(disk / file, read_file(fixture_path(file)));
    const MountLookup mounts = one_drive('d', disk.path());
    auto walk = [&](bool archives, bool look_inside) {
        RecordingProgress progress;
        progress.archives = archives;
        progress.look_inside = look_inside;
        ScanProgressScope scope(&progress);
        CatalogWriter out;
        WalkFolder(mounts, out, "d:\\");
        return split_crlf(out.bytes());
    };
    const std::vector<std::string> off = {"D:\\notes.txt.gz\\", "D:\\notes.txt.gz\\notes.txt",
                                          "D:\\photos.7z", "D:\\photos.tar.gz\\",
                                          "D:\\photos.tar.gz\\photos.tar"};
    EXPECT_EQ(walk(true, false), off);
    // Scan Archives off: no archive is listed, whatever the other box says.
    const std::vector<std::string> plain = {"D:\\notes.txt.gz", "D:\\photos.7z",
                                            "D:\\photos.tar.gz"};
    EXPECT_EQ(walk(false, true), plain);
    EXPECT_EQ(walk(false, false), plain);
    std::vector<std::string> on = {"D:\\notes.txt.gz\\", "D:\\notes.txt.gz\\notes.txt",
                                   "D:\\photos.7z\\"};
    for (const char* tail :
         {"rome-2023\\", "notes.txt", "rome-2023\\IMG_0001.jpg", "rome-2023\\IMG_0002.jpg",
          "rome-2023\\IMG_0003.jpg", "rome-2023\\day2\\", "rome-2023\\day2\\IMG_0004.jpg"})
        on.push_back(std::string("D:\\photos.7z\\") + tail);
    on.push_back("D:\\photos.tar.gz\\");
    on.push_back("D:\\photos.tar.gz\\rome-2023\\");
    for (const std::string& m : kTarMembers)
        on.push_back("D:\\photos.tar.gz\\" + m);
    EXPECT_EQ(walk(true, true), on);
}

} // namespace
} // namespace qv::test
