// Quillvane tests: the walker over real folder trees.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive/emitter.h"
#include "catalog/catalog_stream.h"
#include "scan/archive_kind.h"
#include "scan/scan_support.h"
#include "scan/walker.h"
#include "support/test_files.h"

using namespace qv;
using qv::test::TempDir;

namespace {

// Builds real folder trees in temporary directories, walks them as drive C and compares the
// catalog lines with a literal list. The walk helper does this for most tests: it installs a
// progress recorder for the length of the walk, lets WalkFolder fill a CatalogWriter and splits
// the bytes into lines. Tests that need no progress, or that must run the walk in a child process,
// call WalkFolder directly. The last two tests leave the walker out and check how a name is
// matched to an archive kind and how the shared ArchiveDirList is reset between archives.
void mkdirs(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
}

// Pass a recorder to look at the paths and pumps afterwards, or to change settings during the walk
// through on_pump. Its archives flag is overwritten by the parameter before the walk starts, so
// setting it beforehand has no effect.
std::vector<std::string> walk(const std::string& root, bool archives = true,
                              test::RecordingProgress* progress_out = nullptr) {
    test::RecordingProgress local;
    test::RecordingProgress& progress = progress_out ? *progress_out : local;
    progress.archives = archives;
    CatalogWriter out;
    {
        // The walker gets no progress argument; it reports to the recorder installed by this
        // scope, which ends before the bytes are examined.
        ScanProgressScope scope(&progress);
        WalkFolder(test::one_drive('c', root), out, "c:\\");
    }
    // A catalog is either empty or ends in a complete line, so a missing final CR LF fails here
    // and is not hidden by the split.
    EXPECT_TRUE(out.bytes().empty() || out.bytes().ends_with("\r\n"));
    return test::split_crlf(out.bytes());
}

} // namespace

TEST(Walker, CataloguesTheDiskDepthFirstInNameOrder) {
    // The disk WORK of the catalog format's worked example (archives empty here; the archive
    // tests list their members).
    TempDir disk;
    test::write_file(disk / "autoexec.bat", "@echo off\r\n");
    mkdirs(disk / "docs");
    test::write_file(disk / "docs/letter.txt", "Dear");
    // Even an empty .zip gets the trailing backslash of an archive, since the ending of the name
    // decides; it just has no member lines.
    test::write_file(disk / "docs/old.zip", "");
    test::write_file(disk / "docs/setup.cab", "MSCF");
    mkdirs(disk / "games");
    // The ending .r00 alone is not enough: without a RAR signature inside, the file stays a plain
    // line with no backslash.
    test::write_file(disk / "backup.r00", "not a volume");
    test::write_file(disk / ".hidden", "");

    test::RecordingProgress progress;
    EXPECT_EQ(walk(disk.path(), true, &progress), (std::vector<std::string>{
                                                      "C:\\.hidden",
                                                      "C:\\autoexec.bat",
                                                      "C:\\backup.r00",
                                                      "C:\\docs\\",
                                                      "C:\\docs\\letter.txt",
                                                      "C:\\docs\\old.zip\\",
                                                      "C:\\docs\\setup.cab\\",
                                                      "C:\\games\\",
                                                  }));
    // Folders as they are walked, archives as they are listed.
    EXPECT_EQ(progress.paths, (std::vector<std::string>{"c:\\", "C:\\docs\\", "C:\\docs\\old.zip\\",
                                                        "C:\\games\\"}));
    // One pump for each item found: four files, two folders and two archives. The root itself is
    // not counted. setup.cab is pumped too, though its path is missing above because its kind has
    // no lister.
    EXPECT_EQ(progress.pumps, 8);

    // Without Scan Archives every archive is a plain file.
    EXPECT_EQ(walk(disk.path(), false), (std::vector<std::string>{
                                            "C:\\.hidden",
                                            "C:\\autoexec.bat",
                                            "C:\\backup.r00",
                                            "C:\\docs\\",
                                            "C:\\docs\\letter.txt",
                                            "C:\\docs\\old.zip",
                                            "C:\\docs\\setup.cab",
                                            "C:\\games\\",
                                        }));
}

// A numbered RAR volume holding one member, photo.jpg: marker, archive header, file header,
// end of archive (CRCs are not checked by a header walk).
const unsigned char kPhotoVolume[] = {
    0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00,                   // marker "Rar!" 1A 07 00
    0x00, 0x00, 0x73, 0x00, 0x00, 0x0D, 0x00, 0, 0, 0, 0, 0, 0, // archive header, 13
                                                                // bytes
    0x00, 0x00, 0x74, 0x00, 0x80, 0x29, 0x00,                   // file header, flags 8000, 41 bytes
    0x00, 0x00, 0x00, 0x00,                                     // packed size 0
    0x00, 0x00, 0x00, 0x00,                                     // unpacked size 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // host OS, file CRC, time
    0x1D, 0x30, 0x09, 0x00, 0x20, 0x00, 0x00, 0x00, // version, method, name size 9, attributes
    'p', 'h', 'o', 't', 'o', '.', 'j', 'p', 'g', 0x00, 0x00, 0x7B, 0x00, 0x40, 0x07,
    0x00, // end of archive
};

TEST(Walker, WorkedExampleOfDiskWorkWithItsArchives) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
    TempDir disk, work;
    test::write_file(disk / "autoexec.bat", "");
    mkdirs(disk / "docs");
    test::write_file(disk / "docs/letter.txt", "");
    mkdirs(disk / "games");
    test::write_file(disk / "docs/setup.cab", "MSCF");
    // The length is given explicitly because the volume contains zero bytes, at which a plain C
    // string would end.
    test::write_file(
        disk / "backup.r00",
        std::string_view(reinterpret_cast<const char*>(kPhotoVolume), sizeof kPhotoVolume));
    mkdirs(work / "2019");
    mkdirs(work / "2019/jan");
    test::write_file(work / "2019/jan/notes.txt", "notes");
    test::write_file(work / "readme.txt", "readme");
    // Changing into the work folder first makes the member names relative. With -D zip stores no
    // entries for folders, so the lines for 2019 and 2019\jan can only be derived from the path of
    // notes.txt.
    std::string zip = "cd '" + work.path() + "' && zip -q -D '" + disk.path() +
                      "/docs/old.zip' 2019/jan/notes.txt readme.txt";
    ASSERT_EQ(std::system(zip.c_str()), 0);

    // Implied folders come deepest first and ahead of the member that needs them: 2019\jan\, then
    // 2019\, then notes.txt. Members keep their archive order, and readme.txt, having no folder,
    // adds one line only.
    EXPECT_EQ(walk(disk.path()), (std::vector<std::string>{
                                     "C:\\autoexec.bat",
                                     "C:\\backup.r00\\",
                                     "C:\\backup.r00\\photo.jpg",
                                     "C:\\docs\\",
                                     "C:\\docs\\letter.txt",
                                     "C:\\docs\\old.zip\\",
                                     "C:\\docs\\old.zip\\2019\\jan\\",
                                     "C:\\docs\\old.zip\\2019\\",
                                     "C:\\docs\\old.zip\\2019\\jan\\notes.txt",
                                     "C:\\docs\\old.zip\\readme.txt",
                                     "C:\\docs\\setup.cab\\",
                                     "C:\\games\\",
                                 }));
    // With Scan Archives clear the archives are plain files; the volume is still probed, and a
    // probe never makes a line of its own.
    EXPECT_EQ(walk(disk.path(), false), (std::vector<std::string>{
                                            "C:\\autoexec.bat",
                                            "C:\\backup.r00",
                                            "C:\\docs\\",
                                            "C:\\docs\\letter.txt",
                                            "C:\\docs\\old.zip",
                                            "C:\\docs\\setup.cab",
                                            "C:\\games\\",
                                        }));
}

TEST(Walker, ScanArchivesIsReadAnewForEveryItem) {
    TempDir disk;
    for (const char* name : {"a.zip", "b.zip", "c.zip", "d.zip"})
        test::write_file(disk / name, "");
    test::RecordingProgress progress;
    // Cleared while the second item is taken, ticked again at the fourth.
    progress.on_pump = [&](int n) { progress.archives = (n != 2 && n != 3); };
    EXPECT_EQ(walk(disk.path(), true, &progress),
              (std::vector<std::string>{"C:\\a.zip\\", "C:\\b.zip", "C:\\c.zip", "C:\\d.zip\\"}));
}

TEST(Walker, FoldersNamedLikeArchivesAreWalked) {
    TempDir disk;
    mkdirs(disk / "backup.zip");
    test::write_file(disk / "backup.zip/inner.txt", "");
    mkdirs(disk / "empty");
    // A folder line and an archive line look alike, so the line for inner.txt is what proves that
    // backup.zip was entered as a folder.
    EXPECT_EQ(
        walk(disk.path()),
        (std::vector<std::string>{"C:\\backup.zip\\", "C:\\backup.zip\\inner.txt", "C:\\empty\\"}));
}

TEST(Walker, EmptyDiskAndUnknownDriveGiveEmptyCatalogs) {
    TempDir disk;
    EXPECT_TRUE(walk(disk.path()).empty());
    CatalogWriter out;
    // First a drive the lookup does not know, then a known drive whose mount point does not exist.
    // Both write to the same catalog, so a line from either would fail the check, and both run
    // with no progress recorder installed by the test.
    WalkFolder(test::one_drive('c', disk.path()), out, "q:\\");
    WalkFolder(test::one_drive('c', disk.path() + "/missing"), out, "c:\\");
    EXPECT_TRUE(out.bytes().empty());
}

TEST(Walker, UnreadableFolderContributesOnlyItsOwnLine) {
    TempDir disk;
    mkdirs(disk / "locked");
    test::write_file(disk / "locked/secret.txt", "");
    test::write_file(disk / "open.txt", "");
    ::chmod((disk / "locked").c_str(), 0);
    ::chmod(disk.path().c_str(), 0755);
    // Permission bits stop an ordinary user, so the walk can be checked directly in this process.
    if (::geteuid() != 0) {
        EXPECT_EQ(walk(disk.path()), (std::vector<std::string>{"C:\\locked\\", "C:\\open.txt"}));
        return;
    }
    // Root reads every folder: walk as an ordinary user in a child process.
    int fds[2];
    // The child has its own copy of memory after the fork, so its catalog has to come back through
    // a pipe.
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // The group is changed first, because a process that has given up root may no longer
        // change it. Exit code 3 tells the parent that the drop failed, which becomes a skip.
        // _exit is used so that the child does not run the destructors and exit handlers it
        // inherited from the test process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        CatalogWriter out;
        WalkFolder(test::one_drive('c', disk.path()), out, "c:\\");
        ssize_t written = ::write(fds[1], out.bytes().data(), out.bytes().size());
        ::_exit(written == ssize_t(out.bytes().size()) ? 0 : 4);
    }
    ::close(fds[1]);
    std::string bytes;
    char buf[4096];
    // read returns 0 only when every write end is closed, which is why the parent closes its own
    // before this loop; otherwise it would wait forever. Draining the pipe before waitpid also
    // means the child cannot block on a full pipe while the parent waits for it.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        bytes.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop root here";
    EXPECT_EQ(test::split_crlf(bytes), (std::vector<std::string>{"C:\\locked\\", "C:\\open.txt"}));
}

TEST(Walker, AnotherFileSystemInsideTheTreeIsNotWalked) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    TempDir disk;
    mkdirs(disk / "mnt");
    mkdirs(disk / "bound");
    if (::mount("qvtest", (disk / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here: " << std::strerror(errno);
    test::write_file(disk / "mnt/elsewhere.txt", "");
    // A bind mount of a folder of the same disk is another mount too.
    mkdirs(disk / "src");
    test::write_file(disk / "src/a.txt", "");
    // The bind mount may be refused even where tmpfs was allowed; the test then goes on with bound
    // as an ordinary empty folder.
    bool bound =
        ::mount((disk / "src").c_str(), (disk / "bound").c_str(), nullptr, MS_BIND, nullptr) == 0;
    std::vector<std::string> lines = walk(disk.path());
    // Both mounts are detached before anything is compared, so a failed expectation does not leave
    // them in place.
    if (bound) ::umount2((disk / "bound").c_str(), MNT_DETACH);
    ::umount2((disk / "mnt").c_str(), MNT_DETACH);
    // A mount point is listed by name without the trailing backslash and nothing below it appears:
    // elsewhere.txt is absent, and a.txt is listed under src but not again under bound.
    std::vector<std::string> expected = {"C:\\bound", "C:\\mnt", "C:\\src\\", "C:\\src\\a.txt"};
    if (!bound) expected[0] = "C:\\bound\\";
    EXPECT_EQ(lines, expected);
}

TEST(ArchiveKind, DecidedByTheEndOfTheNameInTableOrder) {
    TempDir dir;
    // Numbered volumes are opened for their probe; these hold neither signature.
    for (const char* name : {"part.001", "backup.r00", "x.a01"})
        test::write_file(dir / name, "plain text");
    struct Row {
        const char* text;
        // A kind can be known and still have no lister, as with .cab, so the ending is what tells
        // such a row from one that is no archive.
        const char* ending; // of the kind's row; empty: no archive
        ArchiveLister lister;
    };
    const Row rows[] = {
        {"C:\\report.ZIP", ".zip", ListZipArchive},
        {"C:\\a.lzh", ".lzh", ListLzhArchive},
        {"C:\\a.Rar", ".rar", ListRarArchive},
        {"C:\\a.arj", ".arj", ListArjArchive},
        {"C:\\setup.cab", ".cab", nullptr},
        {"C:\\a.ARC", ".arc", nullptr},
        {"C:\\a.zoo", ".zoo", nullptr},
        {"C:\\a.tar", ".tar", ListTarArchive},
        {"C:\\a.gzip", ".gzip", ListGzipArchive},
        {"C:\\logs.tar.gz", ".gz", ListGzipArchive},
        {"C:\\data.Z", ".z", ListGzipArchive},
        {"C:\\setup.exe", "", nullptr},
        {"C:\\photo.r0d", "", nullptr},
        {"C:\\part.001", "", nullptr},
        {"C:\\backup.r00", "", nullptr},
        {"C:\\x.a01", "", nullptr},
        {"C:\\x.b01", "", nullptr},
        {"a.gz", "", nullptr}, // under five characters
        {".zip", "", nullptr},
        {"C:\\x.tgz", "", nullptr},
    };
    for (const Row& r : rows) {
        std::string_view text = r.text;
        // Takes the part after the last backslash. For a.gz there is none: rfind gives npos,
        // adding 1 wraps to 0, and the whole text is used. Only the three numbered volumes were
        // created, so rows such as report.ZIP also show that a known ending is matched without the
        // file existing.
        std::string file = dir / std::string(text.substr(text.rfind('\\') + 1));
        const ArchiveKind* kind = classify_archive(r.text, file.c_str());
        EXPECT_EQ(kind ? kind->ending : "", r.ending) << r.text;
        EXPECT_EQ(kind ? kind->lister : nullptr, r.lister) << r.text;
    }
}

TEST(ArchiveDispatch, EveryArchiveStartsWithAnEmptyDirectoryList) {
    TempDir dir;
    test::write_file(dir / "a.cab", "");
    CatalogWriter out;
    EmitImpliedFolders(out, "C:\\x.zip\\", "left\\over.txt");
    ASSERT_NE(ArchiveDirList, nullptr);
    int fd = ::open((dir / "a.cab").c_str(), O_RDONLY);
    // The .cab kind has no lister, so no member can touch the list, and finding it null afterwards
    // shows that the dispatch itself emptied it. Without that, a folder of the same name in the
    // next archive would count as already listed.
    DispatchArchive(out, "C:\\a.cab", fd, nullptr);
    ::close(fd);
    EXPECT_EQ(ArchiveDirList, nullptr);
    EXPECT_FALSE(IsInArchiveDirList("left\\"));
}
