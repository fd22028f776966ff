// Quillvane tests: one scan from the volume query to the catalog in place.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "scan/scan_disk.h"
#include "scan/scan_support.h"
#include "support/test_files.h"

using namespace qv;
using qv::test::TempDir;

namespace {
// Runs scan_drive against temporary folders that stand in for a disk and for the catalog
// directory, then checks the outcome, what the progress recorder saw and the files left behind.
// The volume query and the mount lookup are passed in, so label, serial and drive letter are fixed
// by each test. names_in lists the catalog directory sorted, because readdir promises no order,
// and keeps hidden names such as .tmp, so a stray file beside the catalogs fails the comparison.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::remove(names.begin(), names.end(), std::string("..")), names.end());
    return names;
}
} // namespace

TEST(ScanDrive, NamesTheCatalogAfterLabelOrSerialAndShowsProgress) {
    TempDir disk, catalogs;
    test::write_file(disk / "a.txt", "");
    struct Row {
        const char* label;
        std::uint32_t serial;
        char letter;
        const char* file;
    };
    // The first label is not empty and becomes the name, MYDISK(c).qvl; the second is empty, so
    // serial 1234 takes its place in decimal.
    const Row rows[] = {{"MYDISK", 7, 'c', "MYDISK(c).qvl"}, {"", 1234, 'a', "1234(a).qvl"}};
    for (const Row& r : rows) {
        test::RecordingProgress progress;
        // RecordingProgress implements both ScanProgress and ScanWindow, so one object fills both
        // parameters.
        ScanOutcome o = scan_drive(r.letter, catalogs.path(), test::fixed_volume(r.label, r.serial),
                                   test::one_drive(r.letter, disk.path()), progress, progress);
        EXPECT_EQ(o.status, ScanOutcome::Status::Done);
        EXPECT_EQ(o.catalog_name, r.file);
        EXPECT_EQ(o.lines, 1u);
        // The serial is shown even when the label names the file.
        EXPECT_EQ(progress.shown,
                  std::vector<std::string>{std::string(r.file) + " " + std::to_string(r.serial)});
        EXPECT_FALSE(progress.visible);
        // The path shown first keeps the letter as passed, c:\, while the catalog line has it in
        // upper case, C:\a.txt.
        std::string root = std::string(1, r.letter) + ":\\";
        EXPECT_EQ(progress.paths.front(), root);
        EXPECT_EQ(test::read_file(catalogs / r.file),
                  std::string(1, char(std::toupper(r.letter))) + ":\\a.txt\r\n");
    }
    EXPECT_EQ(names_in(catalogs.path()),
              (std::vector<std::string>{"1234(a).qvl", "MYDISK(c).qvl"}));
}

TEST(ScanDrive, FailuresLeaveTheCatalogDirectoryAsItWas) {
    TempDir disk, catalogs;
    // An existing catalog for the same drive letter, so an overwrite or a deletion by a failed
    // scan would show.
    test::write_file(catalogs / "OLD(c).qvl", "C:\\old\r\n");
    test::RecordingProgress progress;

    VolumeSource unreadable{
        [](char) { return std::optional<std::pair<std::string, std::uint32_t>>(); }};
    ScanOutcome o = scan_drive('c', catalogs.path(), unreadable, test::one_drive('c', disk.path()),
                               progress, progress);
    EXPECT_EQ(o.status, ScanOutcome::Status::VolumeUnreadable);
    EXPECT_TRUE(progress.shown.empty()); // the progress window does not appear

    // A label a file name cannot hold: shown and hidden again, nothing written anywhere.
    o = scan_drive('c', catalogs.path(), test::fixed_volume("../OLD", 1),
                   test::one_drive('c', disk.path()), progress, progress);
    EXPECT_EQ(o.status, ScanOutcome::Status::NotCreated);
    // The recorder is shared by both scans; the first added nothing, so this one entry comes from
    // the second.
    EXPECT_EQ(progress.shown.size(), 1u);
    EXPECT_FALSE(progress.visible);
    EXPECT_EQ(names_in(catalogs.path()), std::vector<std::string>{"OLD(c).qvl"});
    EXPECT_EQ(test::read_file(catalogs / "OLD(c).qvl"), "C:\\old\r\n");
}

TEST(ScanDrive, RescanReplacesTheCatalogWhole) {
    TempDir disk, catalogs;
    test::write_file(disk / "first.txt", "");
    test::RecordingProgress progress;
    // Label, serial and letter stay the same, so both scans aim at USB(d).qvl.
    auto scan = [&] {
        return scan_drive('d', catalogs.path(), test::fixed_volume("USB", 5),
                          test::one_drive('d', disk.path()), progress, progress);
    };
    scan();
    ::unlink((disk / "first.txt").c_str());
    test::write_file(disk / "second.txt", "");
    EXPECT_EQ(scan().status, ScanOutcome::Status::Done);
    // Had the second scan appended, first.txt would still be listed here.
    EXPECT_EQ(test::read_file(catalogs / "USB(d).qvl"), "D:\\second.txt\r\n");
    EXPECT_EQ(names_in(catalogs.path()), std::vector<std::string>{"USB(d).qvl"});
}
