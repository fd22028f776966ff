// Quillvane reliability tests: list export into the files users really have. An ordinary file
// of the user's own is replaced whole; a FIFO, a device, a link, a hard-linked file, a file of
// another owner or one in a read-only folder is written into and stays what and whose it is.
#include <gtest/gtest.h>

#include <QString>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "browser/export_file.h"
#include "reliability/disk_support.h"

using namespace qv;
using namespace qv::test;

namespace {

const std::vector<std::string> kLines = {"C:\\docs\\letter.txt", "C:\\docs\\old.zip\\"};
const std::string kText = "C:\\docs\\letter.txt\r\nC:\\docs\\old.zip\\\r\n";

struct stat status_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

void export_to(const std::string& path) {
    export_lines_to_file(QString::fromStdString(path), kLines);
}

} // namespace

TEST(ExportTarget, AnOrdinaryFileOfTheUsersOwnIsReplacedWhole) {
    TempDir dir;
    const std::string target = dir / "list.txt";
    write_file(target, "old text that is longer than the new one, to be sure nothing of it stays");
    ::chmod(target.c_str(), 0640);
    const struct stat before = status_of(target);
    export_to(target);
    const struct stat after = status_of(target);
    EXPECT_EQ(read_file(target), kText);
    // A new file took the old one's place (written beside it, then renamed over it).
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"list.txt"});
}

TEST(ExportTarget, AFifoIsWrittenIntoAndStaysAFifo) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A reader waits on the FIFO, as a program the list is piped to would.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    export_to(fifo);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
        got.append(buf, std::size_t(n));
    ::close(reader);
    EXPECT_EQ(got, kText);
    EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
}

TEST(ExportTarget, LinksOwnersDevicesAndReadOnlyFoldersAreWrittenInPlace) {
    struct Case {
        const char* name;
        bool needs_root;
        std::size_t entries; // what the folder holds, before and after
        // Makes the target in dir and returns its path.
        std::function<std::string(const TempDir&)> make;
        // What must hold afterwards besides the new text at the target.
        std::function<void(const TempDir&, const std::string&)> check;
    };
    const Case cases[] = {
        {"a hard link", false, 2,
         [](const TempDir& d) {
             write_file(d / "list.txt", "old\r\n");
             ::link((d / "list.txt").c_str(), (d / "other.txt").c_str());
             return d / "list.txt";
         },
         [](const TempDir& d, const std::string& target) {
             EXPECT_EQ(read_file(d / "other.txt"), kText);
             EXPECT_EQ(status_of(target).st_nlink, 2u);
             EXPECT_EQ(status_of(target).st_ino, status_of(d / "other.txt").st_ino);
         }},
        {"a symbolic link", false, 2,
         [](const TempDir& d) {
             write_file(d / "real.txt", "old\r\n");
             ::symlink("real.txt", (d / "list.txt").c_str());
             return d / "list.txt";
         },
         [](const TempDir& d, const std::string& target) {
             EXPECT_TRUE(S_ISLNK(status_of(target).st_mode));
             EXPECT_EQ(read_file(d / "real.txt"), kText);
         }},
        {"a file of another owner", true, 1,
         [](const TempDir& d) {
             write_file(d / "list.txt", "old\r\n");
             ::chown((d / "list.txt").c_str(), 65534, 65534);
             return d / "list.txt";
         },
         [](const TempDir&, const std::string& target) {
             EXPECT_EQ(status_of(target).st_uid, 65534u);
             EXPECT_EQ(status_of(target).st_gid, 65534u);
         }},
        {"a device node", true, 1,
         [](const TempDir& d) {
             ::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3));
             return d / "null";
         },
         [](const TempDir&, const std::string& target) {
             const struct stat st = status_of(target);
             EXPECT_TRUE(S_ISCHR(st.st_mode));
             EXPECT_EQ(st.st_rdev, makedev(1, 3));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;
        TempDir dir;
        const std::string target = c.make(dir);
        ASSERT_NO_THROW(export_to(target));
        // A device swallows the text; anything else holds it now.
        if (!S_ISCHR(status_of(target).st_mode)) {
            EXPECT_EQ(read_file(target), kText);
        }
        c.check(dir, target);
        EXPECT_EQ(names_in(dir.path()).size(), c.entries) << "a temporary file was left behind";
    }
}

TEST(ExportTarget, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    // The folder is not the user's to write (as root: the export runs as user 65534).
    TempDir dir;
    const std::string target = dir / "list.txt";
    write_file(target, "old\r\n");
    ::chmod(target.c_str(), 0666);
    ::chmod(dir.path().c_str(), 0555);
    const int result = in_child(
        [&] {
            try {
                export_to(target);
            } catch (const ExportError&) {
                return 1;
            }
            return 0;
        },
        true);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(target), kText);

    // An absent file there still cannot be created.
    ::chmod(dir.path().c_str(), 0555);
    const int absent = in_child(
        [&] {
            try {
                export_to(dir / "new.txt");
            } catch (const ExportError& e) {
                return std::string(e.what()) == "Cannot create file " + dir / "new.txt" ? 0 : 2;
            }
            return 1;
        },
        true);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(absent, 0);
}
