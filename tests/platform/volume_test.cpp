// Quillvane tests: the volume query: serials from UUIDs, udev names, and real volumes (loop-
// mounted ext4, and a FAT image through FUSE) when running as root.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/drives.h"
#include "scan/scan_disk.h"
#include "support/test_files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(SerialFromUuid, FollowsTheFileSystemsOwnSerialNumbers) {
    struct Case {
        const char* uuid;
        const char* fs_type;
        std::optional<std::uint32_t> serial;
    };
    // Dashes are dropped and normally the first eight hex digits count, so 4fa9f8cc-f174-... gives
    // 0x4FA9F8CC. NTFS uses the last eight of its sixteen: 1A2B3C4D5E6F7A8B gives 0x5E6F7A8B.
    // Under fuseblk the sixteen digits alone decide for that rule, while hfsplus with the same
    // digits keeps the first eight. Fewer than eight are taken whole. No digits at all, or a
    // character that is neither hex digit nor dash, even a trailing newline, gives no serial.
    const Case cases[] = {
        {"ABCD-1234", "vfat", 0xABCD1234u},
        {"0000-04D2", "vfat", 1234u},
        {"0000-04D2", "fuse.fusefat", 1234u},
        {"1a2b-3C4d", "exfat", 0x1A2B3C4Du},
        {"1A2B3C4D5E6F7A8B", "ntfs", 0x5E6F7A8Bu},
        {"1A2B3C4D5E6F7A8B", "ntfs3", 0x5E6F7A8Bu},
        {"1A2B3C4D5E6F7A8B", "fuseblk", 0x5E6F7A8Bu}, // ntfs-3g, type known only from the mount
        {"ABCD-1234", "fuseblk", 0xABCD1234u},        // exfat-fuse
        {"4fa9f8cc-f174-4b2c-b601-4b4d1a949c9e", "ext4", 0x4FA9F8CCu},
        {"4fa9f8cc-f174-4b2c-b601-4b4d1a949c9e", "btrfs", 0x4FA9F8CCu},
        {"1A2B3C4D5E6F7A8B", "hfsplus", 0x1A2B3C4Du}, // 16 digits, but not NTFS
        {"2023-05-10-12-34-56-00", "iso9660", 0x20230510u},
        {"04D2", "vfat", 0x04D2u},
        {"", "ext4", std::nullopt},
        {"----", "vfat", std::nullopt},
        {"not-a-uuid", "ext4", std::nullopt},
        {"ABCD 1234", "vfat", std::nullopt},
        {"ABCD-1234\n", "vfat", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the UUID and type in a failure, since the same UUID occurs with several types.
        SCOPED_TRACE(std::string(c.uuid) + " " + c.fs_type);
        EXPECT_EQ(serial_from_uuid(c.uuid, c.fs_type), c.serial);
    }
}

TEST(DecodeUdevName, DecodesHexEscapesOnly) {
    struct Case {
        const char* name;
        const char* decoded;
    };
    // An escape is \x and exactly two hex digits of either case: in a\x2fb only 2f is taken and
    // the b stays a letter. Incomplete or non-hex escapes and doubled backslashes pass through
    // unchanged. Letters beyond ASCII come as one escape per UTF-8 byte.
    const Case cases[] = {
        {"MYDISK", "MYDISK"},
        {"My\\x20Disk", "My Disk"},
        {"a\\x2fb\\x5C", "a/b\\"},
        {"\\x", "\\x"},
        {"\\x4", "\\x4"},
        {"\\xZZ\\\\", "\\xZZ\\\\"},
        {"\\xc3\\xa9t\\xc3\\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_udev_name(c.name), c.decoded) << c.name;
}

TEST(QueryVolume, FailsForUnknownLettersAndMountsThatAreGone) {
    std::string free_letters;
    std::vector<Drive> drives = list_drives();
    // Starts at d because c is the root drive, which is queried further down.
    for (char l = 'd'; l <= 'z'; ++l)
        if (std::none_of(drives.begin(), drives.end(),
                         [l](const Drive& d) { return d.letter == l; }))
            free_letters += l;
    // Must stop the test when it fails, as the next line reads the first letter.
    ASSERT_FALSE(free_letters.empty());
    EXPECT_FALSE(query_volume(free_letters[0]));
    EXPECT_FALSE(query_volume('0'));

    std::optional<Drive> root = find_drive('c');
    ASSERT_TRUE(root);
    EXPECT_TRUE(query_volume('c'));
    EXPECT_TRUE(query_volume('C'));
    // A mount point that no longer holds the file system it was listed with, and one that
    // does not exist.
    Drive gone = *root;
    // The mount point itself still exists, so only the comparison of device numbers can make this
    // query fail.
    gone.dev_id = "4095:1048575";
    EXPECT_FALSE(query_volume(gone));
    Drive missing;
    missing.mount_point = "/nonexistent/quillvane-drive";
    EXPECT_FALSE(query_volume(missing));
}

// ---- real volumes -------------------------------------------------------------------------

std::string find_tool(const char* name) {
    // Looks in PATH first, then in the system folders, since PATH may lack the sbin ones where
    // mkfs and losetup usually live. An empty result means the tool was not found.
    QString path = QStandardPaths::findExecutable(QString::fromUtf8(name));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QString::fromUtf8(name),
                                              {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    return path.toStdString();
}

// ok is true only for a tool that started, ended in time and returned 0. out has its trailing
// newlines removed; err is kept as written, for the skip messages.
struct RunResult {
    bool ok = false;
    std::string out;
    std::string err;
};

// Runs a tool; its output goes to files, so that a daemon (fusefat) keeping them open does
// not hold the call up.
RunResult run(const std::string& tool, const QStringList& args, const std::string& scratch) {
    QProcess process;
    process.setStandardOutputFile(QString::fromStdString(scratch + "/out"));
    process.setStandardErrorFile(QString::fromStdString(scratch + "/err"));
    process.start(QString::fromStdString(tool), args);
    RunResult result;
    // Waits at most 30 seconds; a tool that could not be started fails here too. The exit code
    // means something only after a normal exit, hence the order of the tests.
    result.ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    // Each run writes the same two files anew, so the scratch folder must exist and two runs must
    // not share it at once.
    result.out = test::read_file(scratch + "/out");
    result.err = test::read_file(scratch + "/err");
    // Lets a printed device name or UUID be used directly as an argument or compared.
    while (!result.out.empty() && result.out.back() == '\n')
        result.out.pop_back();
    return result;
}

// An image file attached to a loop device and mounted; everything undone when it goes,
// whatever happened in between.
class LoopVolume {
  public:
    // The folders come first because every tool run writes to scratch_. The mount point is made
    // canonical because the system lists mounts by their resolved path; with a symbolic link in
    // the temporary path, listed_at would otherwise find no match.
    LoopVolume() : dir_("qvdrives") {
        mount_point_ = dir_ / "mnt";
        scratch_ = dir_ / "scratch";
        fs::create_directory(mount_point_);
        fs::create_directory(scratch_);
        mount_point_ = fs::canonical(mount_point_).string();
    }
    // Unmounts before detaching, since a mounted file system keeps its loop device in use. dir_ is
    // destroyed only after this body, so the image and the scratch folder are still there for both
    // tools.
    ~LoopVolume() {
        unmount();
        if (!device_.empty()) run(find_tool("losetup"), {"-d", q(device_)}, scratch_);
    }
    // A copy would unmount and detach the same device a second time.
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    // Makes the image with mkfs (its arguments before the image's name); an error or "".
    std::string make(const char* mkfs, QStringList args) {
        std::string tool = find_tool(mkfs);
        if (tool.empty()) return std::string(mkfs) + " is not installed";
        image_ = dir_ / "disk.img";
        test::write_file(image_, "");
        // Gives the empty file its size of 8 MiB, 8388608 bytes, which is the room mkfs finds for
        // the file system.
        fs::resize_file(image_, 8 << 20);
        args << q(image_);
        RunResult r = run(tool, args, scratch_);
        return r.ok ? "" : std::string(mkfs) + " failed: " + r.err;
    }
    // Attaches the image to a free loop device; an error or "".
    std::string attach() {
        std::string tool = find_tool("losetup");
        if (tool.empty()) return "losetup is not installed";
        // With --show losetup prints the device it picked, the only way to learn its name; success
        // without a name therefore counts as failure.
        RunResult r = run(tool, {"-f", "--show", q(image_)}, scratch_);
        if (!r.ok || r.out.empty()) return "loop devices do not work here: " + r.err;
        // Set only on success, so the destructor detaches nothing that was not attached. It must
        // be set before mount, mount_fusefat or uuid is called.
        device_ = r.out;
        return "";
    }
    std::string mount(const char* fs_type) {
        std::string tool = find_tool("mount");
        if (tool.empty()) return "mount is not installed";
        RunResult r = run(tool, {"-t", fs_type, q(device_), q(mount_point_)}, scratch_);
        if (!r.ok) return "mounting a loop device does not work here: " + r.err;
        mounted_ = true;
        return "";
    }
    // Mounts the loop device through fusefat, naming the device as the mount's source.
    std::string mount_fusefat() {
        std::string tool = find_tool("fusefat");
        if (tool.empty()) return "fusefat is not installed";
        // Tries the device beforehand, so that a system without usable FUSE gives a clear reason
        // for skipping. The descriptor is not needed afterwards; fusefat opens its own.
        int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd < 0) return "/dev/fuse cannot be opened here";
        ::close(fd);
        // fsname makes the loop device appear as the mount's source, and subtype makes the type
        // read fuse.fusefat; the test relies on both. The mount is read-only.
        RunResult r =
            run(tool,
                {"-o", q("ro,fsname=" + device_ + ",subtype=fusefat"), q(device_), q(mount_point_)},
                scratch_);
        if (!r.ok) return "FUSE mounts do not work here: " + r.err;
        mounted_ = true;
        return "";
    }
    // May be called repeatedly: a test unmounts midway and the destructor calls it again. If the
    // plain umount fails, for instance because the mount is busy, -l detaches it from the tree at
    // once and leaves the rest until it is no longer used.
    void unmount() {
        if (!mounted_) return;
        if (!run(find_tool("umount"), {q(mount_point_)}, scratch_).ok)
            run(find_tool("umount"), {"-l", q(mount_point_)}, scratch_);
        mounted_ = false;
    }
    std::string uuid() {
        // -p reads the device itself instead of blkid's cache, which may not know a file system
        // made moments ago.
        return run(find_tool("blkid"), {"-p", "-s", "UUID", "-o", "value", q(device_)}, scratch_)
            .out;
    }
    const std::string& mount_point() const { return mount_point_; }
    const std::string& device() const { return device_; }

  private:
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    test::TempDir dir_;
    std::string mount_point_, scratch_, image_, device_;
    bool mounted_ = false;
};

// Compares the paths as plain strings, so the caller passes the canonical path that LoopVolume
// keeps.
std::optional<Drive> listed_at(const std::string& mount_point) {
    for (const Drive& d : list_drives())
        if (d.mount_point == mount_point) return d;
    return std::nullopt;
}

// Scans a drive with the system's drive list and volume query, as the Add Disk dialog does,
// into a fresh catalog directory; returns the outcome and the catalog's lines.
struct QuietScan : ScanProgress, ScanWindow {
    void show_path(std::string_view) override {}
    void pump() override {}
    bool scan_archives() const override { return true; }
    void show_progress(const std::string&, std::uint32_t) override {}
    void hide_progress() override {}
};

std::pair<ScanOutcome, std::vector<std::string>> scan_into(const test::TempDir& catalogs,
                                                           char letter) {
    // One object serves as both the progress and the window, hence it is passed twice.
    QuietScan quiet;
    ScanOutcome o = scan_drive(letter, catalogs.path(), system_volume_source(),
                               system_mount_lookup(), quiet, quiet);
    return {o, test::split_crlf(test::read_file(catalogs / o.catalog_name))};
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body, not
// in a helper that returns a value. The step runs once, its error text becomes the skip reason,
// and LoopVolume's destructor undoes the steps already done.
#define SKIP_UNLESS_DONE(step)                                                                     \
    do {                                                                                           \
        std::string why = (step);                                                                  \
        if (!why.empty()) GTEST_SKIP() << why;                                                     \
    } while (0)

TEST(RealVolume, LoopMountedExt4IsADriveWithItsLabelAndSerial) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to attach loop devices and mount";
    LoopVolume volume;
    SKIP_UNLESS_DONE(volume.make("mkfs.ext4", {"-q", "-F", "-L", "MYDISK"}));
    SKIP_UNLESS_DONE(volume.attach());
    SKIP_UNLESS_DONE(volume.mount("ext4"));
    // Made after mounting, so the folder lies on the volume and not in the directory underneath.
    fs::create_directory(volume.mount_point() + "/docs");

    std::optional<Drive> drive = listed_at(volume.mount_point());
    ASSERT_TRUE(drive) << volume.mount_point() << " is not in the drive list";
    EXPECT_GE(drive->letter, 'd');
    EXPECT_LE(drive->letter, 'z');
    EXPECT_EQ(drive->device, volume.device());
    EXPECT_EQ(drive->fs_type, "ext4");
    EXPECT_EQ(drive->type, DriveType::Image);
    EXPECT_EQ(drive->label, "MYDISK");

    std::optional<Drive> by_letter = find_drive(drive->letter);
    ASSERT_TRUE(by_letter);
    EXPECT_EQ(by_letter->mount_point, volume.mount_point());
    // A path below the mount point must lead to the same drive as the mount point itself.
    std::optional<Drive> by_path = drive_of_path(volume.mount_point() + "/docs");
    ASSERT_TRUE(by_path);
    EXPECT_EQ(by_path->letter, drive->letter);

    std::string uuid = volume.uuid();
    // 32 hex digits and four dashes; the serial check below needs at least the first eight.
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    std::optional<VolumeInfo> info = query_volume(drive->letter);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->label, "MYDISK");
    EXPECT_EQ(info->serial, std::stoul(uuid.substr(0, 8), nullptr, 16));

    // Scanned, it gives MYDISK(x).qvl with its files, and nothing from outside the volume.
    test::write_file(volume.mount_point() + "/docs/letter.txt", "Dear");
    // Lies outside the volume, so the catalog being written cannot turn up among the scanned
    // files.
    test::TempDir catalogs;
    auto [outcome, lines] = scan_into(catalogs, drive->letter);
    EXPECT_EQ(outcome.status, ScanOutcome::Status::Done);
    EXPECT_EQ(outcome.catalog_name, std::string("MYDISK(") + drive->letter + ").qvl");
    const std::string root = std::string(1, char(std::toupper(drive->letter))) + ":\\";
    // lost+found comes from mkfs.ext4. Comparing the complete list also shows that nothing else
    // was recorded.
    EXPECT_EQ(lines, (std::vector<std::string>{root + "docs\\", root + "docs\\letter.txt",
                                               root + "lost+found\\"}));

    // Unmounted, the drive is gone, though its mount point is still a folder.
    volume.unmount();
    // The old Drive value still names an existing folder, but that folder now belongs to the file
    // system around it, so the query must notice the change.
    EXPECT_FALSE(query_volume(*drive));
    EXPECT_FALSE(query_volume(drive->letter));
    EXPECT_FALSE(find_drive(drive->letter));
    // Mounted again at the same place, it has its letter again.
    SKIP_UNLESS_DONE(volume.mount("ext4"));
    std::optional<Drive> again = listed_at(volume.mount_point());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->letter, drive->letter);
    // Needs XDG_CONFIG_HOME to be set, since a std::string cannot be built from a null pointer.
    EXPECT_TRUE(test::exists(std::string(getenv("XDG_CONFIG_HOME")) + "/qvane/drives.conf"));
}

TEST(RealVolume, UnlabelledFatImageThroughFuseHasEmptyLabelAndSerial1234) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to attach loop devices and mount";
    LoopVolume volume;
    // The volume ID is given in hex: 000004D2 is 1234, the serial expected below. No label is
    // passed.
    SKIP_UNLESS_DONE(volume.make("mkfs.vfat", {"-i", "000004D2"}));
    SKIP_UNLESS_DONE(volume.attach());
    SKIP_UNLESS_DONE(volume.mount_fusefat());

    std::optional<Drive> drive = listed_at(volume.mount_point());
    ASSERT_TRUE(drive) << volume.mount_point() << " is not in the drive list";
    EXPECT_EQ(drive->device, volume.device());
    EXPECT_EQ(drive->fs_type, "fuse.fusefat");
    EXPECT_EQ(drive->type, DriveType::Image);
    EXPECT_EQ(drive->label, "");

    std::optional<VolumeInfo> info = query_volume(drive->letter);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->label, "");
    EXPECT_EQ(info->serial, 1234u);

    // Unlabelled: the catalog is named after the serial in decimal.
    test::TempDir catalogs;
    auto [outcome, lines] = scan_into(catalogs, drive->letter);
    EXPECT_EQ(outcome.status, ScanOutcome::Status::Done);
    EXPECT_EQ(outcome.catalog_name, std::string("1234(") + drive->letter + ").qvl");
    // A fresh FAT image has no lost+found or other entry, so the scan succeeds with a catalog of
    // no lines.
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace qv
