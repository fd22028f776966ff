// Quillvane reliability tests: the catalog disk fills up while a catalog or an export is written.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "formlib/list_export.h"
#include "reliability/disk_support.h"

using namespace qv;
using namespace qv::test;

namespace {

struct FullDisk {
    const char* name;
    MountedDisk::Kind kind;
    std::size_t bytes;
};

const FullDisk kDisks[] = {
    {"tmpfs", MountedDisk::Kind::Tmpfs, 512 * 1024},
    {"ext4", MountedDisk::Kind::Ext4, 2 * 1024 * 1024},
};

// A disk whose catalog (about 300 KB) does not fit in what the catalog disk has left.
void make_big_disk(const std::string& root) {
    std::vector<std::string> entries;
    const std::string padding(180, 'p');
    for (int i = 0; i < 1500; ++i)
        entries.push_back("folder" + std::to_string(i % 10) + "/" + padding + std::to_string(i));
    make_tree(root, entries);
}

} // namespace

TEST(DiskFull, AScanThatFillsTheCatalogDiskKeepsThePreviousCatalogAndLeavesNoTemporaryFile) {
    TempDir disk;
    make_big_disk(disk.path());
    for (const FullDisk& d : kDisks) {
        SCOPED_TRACE(d.name);
        MountedDisk catalogs(d.kind, d.bytes);
        QV_REQUIRE_MOUNT(catalogs);
        const std::string old_catalog = "C:\\previous\\\r\nC:\\previous\\file.txt\r\n";
        write_file(catalogs / "BIG(c).qvl", old_catalog);

        // Room for a few blocks: the scan's writes fail part way through.
        catalogs.fill_leaving(16 * 1024);
        ScanOutcome o = scan_folder('c', disk.path(), catalogs.path(), "BIG");
        EXPECT_EQ(o.status, ScanOutcome::Status::WriteFailed);
        EXPECT_EQ(read_file(catalogs / "BIG(c).qvl"), old_catalog);
        EXPECT_EQ(names_in(catalogs.path()), (std::vector<std::string>{"BIG(c).qvl", "filler"}));

        // No room at all.
        catalogs.fill_leaving(0);
        o = scan_folder('c', disk.path(), catalogs.path(), "BIG");
        EXPECT_NE(o.status, ScanOutcome::Status::Done);
        EXPECT_EQ(read_file(catalogs / "BIG(c).qvl"), old_catalog);
        EXPECT_EQ(names_in(catalogs.path()), (std::vector<std::string>{"BIG(c).qvl", "filler"}));

        // A rename needs no room; on a full disk it happens whole or not at all.
        {
            ChangeDir into(catalogs.path());
            const bool renamed = rename_catalog_file("BIG(c).qvl", "Holiday(c).qvl");
            EXPECT_EQ(read_file(renamed ? "Holiday(c).qvl" : "BIG(c).qvl"), old_catalog);
            EXPECT_EQ(find_catalog_files(".").size(), 1u);
            if (renamed) rename_catalog_file("Holiday(c).qvl", "BIG(c).qvl");
        }

        // Once there is room again, the same scan goes through.
        ::unlink((catalogs / "filler").c_str());
        o = scan_folder('c', disk.path(), catalogs.path(), "BIG");
        EXPECT_EQ(o.status, ScanOutcome::Status::Done);
        EXPECT_EQ(o.lines, 1510u);
        EXPECT_TRUE(well_formed_catalog(read_file(catalogs / "BIG(c).qvl"), 'c'));
        EXPECT_EQ(names_in(catalogs.path()), std::vector<std::string>{"BIG(c).qvl"});
    }
}

TEST(DiskFull, AnExportToAFullDiskFailsAndKeepsThePreviousFile) {
    const std::vector<std::string> lines(20000, std::string(100, 'x'));
    for (const FullDisk& d : kDisks) {
        SCOPED_TRACE(d.name);
        MountedDisk target(d.kind, d.bytes);
        QV_REQUIRE_MOUNT(target);
        write_file(target / "list.txt", "old list\r\n");
        target.fill_leaving(16 * 1024);
        EXPECT_THROW(export_lines_to_file(QString::fromStdString(target / "list.txt"), lines),
                     ExportError);
        EXPECT_EQ(read_file(target / "list.txt"), "old list\r\n");
        EXPECT_EQ(names_in(target.path()), (std::vector<std::string>{"filler", "list.txt"}));
    }
}
