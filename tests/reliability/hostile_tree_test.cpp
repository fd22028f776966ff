// Quillvane reliability tests: hostile trees and archives scanned through the whole core. Every
// scan must finish, and its catalog must be well formed and no bigger than what the disk holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "browser/folder_level.h"
#include "platform/open_files.h"
#include "reliability/disk_support.h"

using namespace qv;
using namespace qv::test;

namespace {

// A disk of drive h: a tmpfs of its own when the test may mount one, a temporary folder
// otherwise; its scans go to a catalog folder of their own.
class HostileTree : public ::testing::Test {
  protected:
    void SetUp() override {
        if (can_mount()) {
            mounted_ = std::make_unique<MountedDisk>(MountedDisk::Kind::Tmpfs, 256u << 20);
            if (mounted_->ok()) disk_ = mounted_->path();
        }
        if (disk_.empty()) {
            temp_ = std::make_unique<TempDir>("qvhostile");
            disk_ = temp_->path();
        }
    }

    std::string at(std::string_view name) const { return disk_ + "/" + std::string(name); }

    // Scans the disk; the catalog's bytes, checked for their shape.
    std::string scan() {
        ScanOutcome o = scan_folder('h', disk_, catalogs_.path(), "HOSTILE");
        EXPECT_EQ(o.status, ScanOutcome::Status::Done);
        std::string bytes = read_file(catalogs_ / "HOSTILE(h).qvl");
        EXPECT_TRUE(well_formed_catalog(bytes, 'h'));
        EXPECT_EQ(o.lines, split_crlf(bytes).size());
        return bytes;
    }

    void put_fixture(const std::string& name, const char* fixture_path) {
        write_file(at(name), read_file(fixture(fixture_path)));
    }

    std::unique_ptr<MountedDisk> mounted_;
    std::unique_ptr<TempDir> temp_;
    std::string disk_;
    TempDir catalogs_;
};

constexpr int kLevels = 500;

// 500 nested folders d000001 ... d000500 (8 bytes a level with the separator): the deepest
// folder's line is 4,003 characters. It holds leaf.txt and an archive.
void make_deep_tree(const std::string& root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= kLevels; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "d%06d", level);
        ASSERT_EQ(::mkdirat(fd, name, 0755), 0);
        int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const std::string zip = read_file(fixture("archive/zip/worked.zip"));
    for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"leaf.txt", "x"},
                                      std::pair<const char*, std::string>{"pack.zip", zip}}) {
        int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(file);
    }
    ::close(fd);
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST_F(HostileTree, AHundredThousandEntriesInOneFolder) {
    ASSERT_EQ(::mkdir(at("big").c_str(), 0755), 0);
    int dir = ::open(at("big").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    char name[16];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(name, sizeof name, "f%06d", i);
        int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ::close(dir);

    const std::string bytes = scan();
    const std::vector<std::string> lines = split_crlf(bytes);
    ASSERT_EQ(lines.size(), 100001u);
    EXPECT_EQ(lines[0], "H:\\big\\");
    EXPECT_EQ(lines[1], "H:\\big\\f000000");
    EXPECT_EQ(lines[100000], "H:\\big\\f099999");
    EXPECT_TRUE(std::is_sorted(lines.begin() + 1, lines.end()));
    EXPECT_EQ(bytes.size(), 100000u * 16 + 9);

    // The folder browses as one level of 100,000 entries.
    ChangeDir into(catalogs_.path());
    BrowsePath path;
    path.append("HOSTILE(h).qvl");
    path.append("big\\");
    EXPECT_EQ(fill_folder_level(path).entries.size(), 100000u);
}

TEST_F(HostileTree, PathsOf4000BytesFiveHundredLevelsDeep) {
    make_deep_tree(disk_);
    const std::vector<std::string> lines = split_crlf(scan());
    const std::string bottom = deep_folder(kLevels);
    ASSERT_EQ(bottom.size(), 4003u);
    // Every folder, the file and the archive with its members, each line written whole.
    EXPECT_TRUE(has_line(lines, bottom));
    EXPECT_TRUE(has_line(lines, bottom + "leaf.txt"));
    EXPECT_TRUE(has_line(lines, bottom + "pack.zip\\"));
    EXPECT_TRUE(has_line(lines, bottom + "pack.zip\\readme.txt"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("H:\\d", 0) == 0; }),
              long(lines.size()));
    EXPECT_EQ(lines[kLevels - 1], bottom);
    for (int level = 1; level <= kLevels; ++level)
        ASSERT_EQ(lines[level - 1], deep_folder(level));
}

TEST_F(HostileTree, ATreeDeeperThanTheOpenFileLimitIsScannedWhole) {
    make_deep_tree(disk_);
    // Five hundred levels with 64 open files allowed, soft and hard: the walk cannot hold every
    // folder of the chain open, and must still reach the bottom and come back up.
    make_tree(disk_, {"d000001/d000002/after/", "z.txt"});
    int result = in_child(
        [&] {
            rlimit few{64, 64};
            if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 1;
            ScanOutcome o = scan_folder('h', disk_, catalogs_.path(), "HOSTILE");
            return o.status == ScanOutcome::Status::Done ? 0 : 2;
        },
        false);
    ASSERT_EQ(result, 0);
    const std::string limited = read_file(catalogs_ / "HOSTILE(h).qvl");
    // The same bytes as a scan that may hold every folder open, and every line is there:
    // the bottom with its archive, and what follows after climbing back up.
    EXPECT_EQ(limited, scan());
    const std::vector<std::string> lines = split_crlf(limited);
    const std::string bottom = deep_folder(kLevels);
    EXPECT_EQ(lines[2], deep_folder(2) + "after\\");
    EXPECT_TRUE(has_line(lines, bottom + "leaf.txt"));
    EXPECT_TRUE(has_line(lines, bottom + "pack.zip\\readme.txt"));
    EXPECT_EQ(lines.back(), "H:\\z.txt");

    // The programs that scan first raise their soft limit to the hard one.
    EXPECT_EQ(in_child(
                  [] {
                      rlimit some{64, 256};
                      if (::setrlimit(RLIMIT_NOFILE, &some) != 0) return 1;
                      raise_open_file_limit();
                      return ::getrlimit(RLIMIT_NOFILE, &some) == 0 && some.rlim_cur == 256 ? 0 : 2;
                  },
                  false),
              0);
}

TEST_F(HostileTree, LinkLoopsAreNeverFollowed) {
    make_tree(disk_, {"a/file.txt"});
    struct Link {
        const char* name;
        const char* target;
    };
    for (Link l : {Link{"loop", "."}, Link{"up", ".."}, Link{"self", "self"},
                   Link{"a/back", "../a"}, Link{"dangling", "nowhere"}, Link{"root", "/"},
                   Link{"a.zip", "a"}, Link{"outside.zip", "/etc/passwd"}})
        ASSERT_EQ(::symlink(l.target, at(l.name).c_str()), 0) << l.name;
    EXPECT_EQ(split_crlf(scan()),
              (std::vector<std::string>{"H:\\a\\", "H:\\a\\back", "H:\\a\\file.txt", "H:\\a.zip",
                                        "H:\\dangling", "H:\\loop", "H:\\outside.zip", "H:\\root",
                                        "H:\\self", "H:\\up"}));
}

TEST_F(HostileTree, FifosSocketsAndDevicesAreListedButNeverOpened) {
    // A reader that opened any of these would wait forever (the FIFOs) or read without end.
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(at("pipe.zip").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(at("pipe.r00").c_str(), 0644), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = at("sock.tar");
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::vector<std::string> expected = {"H:\\pipe", "H:\\pipe.r00", "H:\\pipe.zip",
                                         "H:\\sock.tar"};
    if (::mknod(at("zero.gz").c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0)
        expected.push_back("H:\\zero.gz");
    EXPECT_EQ(split_crlf(scan()), expected);
    ::close(sock);
}

TEST_F(HostileTree, NamesWithControlCharactersCannotBreakALine) {
    make_tree(disk_,
              {"tab\there.txt", "bell\a.txt", "esc\x1b[31m.txt", "del\x7f.txt", "new\nline.txt",
               "cr\rname.txt", "back\\slash.txt", "nl\nfolder/inner.txt", "ok/inner.txt"});
    // A name holding a line break or a backslash could not be read back as one component: it
    // is written as "Unknown", and nothing below such a folder is listed.
    EXPECT_EQ(split_crlf(scan()),
              (std::vector<std::string>{"Unknown", "H:\\bell\a.txt", "Unknown", "H:\\del\x7f.txt",
                                        "H:\\esc\x1b[31m.txt", "Unknown", "Unknown\\", "H:\\ok\\",
                                        "H:\\ok\\inner.txt", "H:\\tab\there.txt"}));
}

TEST_F(HostileTree, NamesThatAreNotUtf8AreWrittenByteForByte) {
    make_tree(disk_, {"caf\xe9.txt", "\xff\xfe", "dir\x80/x\xc0.txt"});
    put_fixture("bad\xc3\x28.zip", "archive/zip/worked.zip");
    const std::vector<std::string> lines = split_crlf(scan());
    EXPECT_TRUE(has_line(lines, "H:\\caf\xe9.txt"));
    EXPECT_TRUE(has_line(lines, "H:\\\xff\xfe"));
    EXPECT_TRUE(has_line(lines, "H:\\dir\x80\\x\xc0.txt"));
    EXPECT_TRUE(has_line(lines, "H:\\bad\xc3\x28.zip\\readme.txt"));
}

TEST_F(HostileTree, ArchivesInsideArchivesAreMembersAndNotOpened) {
    put_fixture("nested.zip", "reliability/zip/nested.zip");
    put_fixture("nested.tar.gz", "reliability/gzip/nested.tar.gz");
    const std::vector<std::string> lines = split_crlf(scan());
    EXPECT_TRUE(has_line(lines, "H:\\nested.zip\\inner.zip"));
    EXPECT_TRUE(has_line(lines, "H:\\nested.zip\\docs\\b.txt"));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("inner.zip\\"), std::string::npos) << line;
        EXPECT_EQ(line.find("nested.tar\\"), std::string::npos) << line;
    }
    EXPECT_LE(lines.size(), 6u);
}

TEST_F(HostileTree, SizeFieldsThatClaimGigabytesCostNothing) {
    struct Bomb {
        const char* name;
        const char* fixture;
    };
    const Bomb bombs[] = {{"size.zip", "reliability/zip/bomb-size.zip"},
                          {"count.zip", "reliability/zip/bomb-count.zip"},
                          {"size.tar", "reliability/tar/bomb-size.tar"},
                          {"size.gz", "reliability/gzip/bomb-size.gz"}};
    for (const Bomb& b : bombs)
        put_fixture(b.name, b.fixture);
    const std::string bytes = scan();
    const std::vector<std::string> lines = split_crlf(bytes);
    for (const char* member :
         {"H:\\size.zip\\big.bin", "H:\\size.zip\\after.txt", "H:\\count.zip\\big.bin",
          "H:\\count.zip\\after.txt", "H:\\size.tar\\big.bin", "H:\\size.gz\\big.bin"})
        EXPECT_TRUE(has_line(lines, member)) << member;
    // Nothing but the archives and their members: a few hundred bytes.
    EXPECT_LE(lines.size(), 12u);
    EXPECT_LT(bytes.size(), 1024u);
}
