// Quillvane tests: the drive list from a mount table, and the letters the drives keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/drive_letters.h"
#include "platform/drives.h"

namespace qv {
namespace {

// /proc/self/mountinfo of a desktop: pseudo file systems, an EFI partition, a USB stick, a DVD,
// three network shares, a bind mount of a sub-folder, the USB stick mounted a second time, a
// name with spaces, a loop-mounted image, a FAT image through FUSE, NTFS through FUSE and a
// floppy.
const char* const kDesktopTable =
    "21 26 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "22 26 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "23 26 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8043680k,mode=755\n"
    "24 23 0:22 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5\n"
    "25 26 0:23 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,mode=755\n"
    "26 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "27 21 0:6 / /sys/kernel/security rw,nosuid shared:8 - securityfs securityfs rw\n"
    "28 23 0:24 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw\n"
    "30 21 0:26 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n"
    "31 21 0:27 / /sys/fs/pstore rw,nosuid shared:10 - pstore pstore rw\n"
    "32 21 0:28 / /sys/fs/bpf rw,nosuid shared:11 - bpf bpf rw,mode=700\n"
    "33 22 0:29 / /proc/sys/fs/binfmt_misc rw,relatime shared:13 - autofs systemd-1 rw,fd=29\n"
    "34 23 0:19 / /dev/mqueue rw,nosuid shared:14 - mqueue mqueue rw\n"
    "35 23 0:30 / /dev/hugepages rw,relatime shared:15 - hugetlbfs hugetlbfs rw,pagesize=2M\n"
    "36 21 0:7 / /sys/kernel/debug rw,nosuid shared:16 - debugfs debugfs rw\n"
    "37 21 0:12 / /sys/kernel/tracing rw,nosuid shared:17 - tracefs tracefs rw\n"
    "38 21 0:31 / /sys/fs/fuse/connections rw,nosuid shared:18 - fusectl fusectl rw\n"
    "39 21 0:32 / /sys/kernel/config rw,nosuid shared:19 - configfs configfs rw\n"
    "40 33 0:35 / /proc/sys/fs/binfmt_misc rw,relatime shared:20 - binfmt_misc binfmt_misc rw\n"
    "60 26 259:1 / /boot/efi rw,relatime shared:31 - vfat /dev/nvme0n1p1 rw,fmask=0077\n"
    "61 26 0:33 / /tmp rw,nosuid,nodev shared:32 - tmpfs tmpfs rw\n"
    "90 25 0:45 / /run/user/1000 rw,nosuid shared:420 - tmpfs tmpfs rw,mode=700,uid=1000\n"
    "91 90 0:46 / /run/user/1000/gvfs rw,nosuid shared:432 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "92 90 0:47 / /run/user/1000/doc rw,nosuid shared:447 - fuse.portal portal rw\n"
    "100 25 8:17 / /media/user/USB rw,nosuid shared:500 - vfat /dev/sdb1 rw,uid=1000\n"
    "101 25 11:0 / /media/user/UBUNTU\\04022.04 ro,nosuid shared:510 - iso9660 /dev/sr0 ro\n"
    "102 26 0:50 / /mnt/nas rw,relatime shared:520 - nfs4 nas.local:/export/media rw,vers=4.2\n"
    "103 26 0:51 / /mnt/share rw,relatime shared:530 - cifs //fileserver/Public rw,vers=3.1.1\n"
    "104 90 0:52 / /home/user/remote rw,nosuid shared:540 - fuse.sshfs user@host:/srv/data rw\n"
    "105 26 259:2 /home/user/Photos /srv/photos rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "106 26 8:17 / /mnt/usb-again rw,relatime shared:500 - vfat /dev/sdb1 rw\n"
    "107 25 8:33 / /media/user/My\\040Backup\\040Disk rw,nosuid shared:550 - ext4 /dev/sdc1 rw\n"
    "108 25 7:0 / /media/user/disk-image ro,relatime shared:560 - ext4 /dev/loop0 ro\n"
    "109 26 0:53 / /mnt/fat rw,nosuid,nodev,relatime - fuse.fusefat /dev/loop1 rw,user_id=0\n"
    "110 26 8:49 / /mnt/win rw,relatime - fuseblk /dev/sdd1 rw,user_id=0,allow_other\n"
    "111 26 2:0 / /media/floppy rw,relatime - vfat /dev/fd0 rw\n";

// Stands in for the check whether a device is removable, passed as the third argument of
// drives_from_mountinfo, so the expected types do not depend on the machine running the tests. It
// also shows that the folder does not decide the type: /dev/sdb1 and /dev/sdc1 are both mounted
// under /media/user, yet the first is expected as Removable and the second as Fixed.
bool only_sdb_removable(const std::string& device) {
    return device == "/dev/sdb1";
}

// The fields of a Drive that expect_drives compares. A drive's fs_root and dev_id are not among
// them, so a test that cares about those checks them itself.
struct ExpectedDrive {
    char letter;
    const char* mount_point;
    const char* device;
    const char* fs_type;
    DriveType type;
    const char* label;
};

// Compares position by position, so the order of the list is part of what is tested. A difference
// in size ends this function before the loop, which would otherwise index past the shorter list.
void expect_drives(const std::vector<Drive>& drives, const std::vector<ExpectedDrive>& expected) {
    ASSERT_EQ(drives.size(), expected.size());
    for (std::size_t i = 0; i < drives.size(); ++i) {
        // Adds the mount point to each failure message below, since a bare letter or type would
        // not tell which drive went wrong.
        SCOPED_TRACE(expected[i].mount_point);
        EXPECT_EQ(drives[i].letter, expected[i].letter);
        EXPECT_EQ(drives[i].mount_point, expected[i].mount_point);
        EXPECT_EQ(drives[i].device, expected[i].device);
        EXPECT_EQ(drives[i].fs_type, expected[i].fs_type);
        EXPECT_EQ(drives[i].type, expected[i].type);
        EXPECT_EQ(drives[i].label, expected[i].label);
    }
}

// The list is sorted by letter, so the floppy comes first although it is last in the table. From d
// on, letters follow table order: /boot/efi gets d, the USB stick e, the DVD f. /mnt/usb-again is
// missing because it shows the same device and root (8:17, /) as /media/user/USB, while
// /srv/photos shares 259:2 with the root but shows another folder and so has its own entry. Labels
// are filled in for network drives and empty for the rest.
const std::vector<ExpectedDrive> kDesktopDrives = {
    {'a', "/media/floppy", "/dev/fd0", "vfat", DriveType::Floppy, ""},
    {'c', "/", "/dev/nvme0n1p2", "ext4", DriveType::Fixed, ""},
    {'d', "/boot/efi", "/dev/nvme0n1p1", "vfat", DriveType::Fixed, ""},
    {'e', "/media/user/USB", "/dev/sdb1", "vfat", DriveType::Removable, ""},
    {'f', "/media/user/UBUNTU 22.04", "/dev/sr0", "iso9660", DriveType::Optical, ""},
    {'g', "/mnt/nas", "nas.local:/export/media", "nfs4", DriveType::Network, "media"},
    {'h', "/mnt/share", "//fileserver/Public", "cifs", DriveType::Network, "Public"},
    {'i', "/home/user/remote", "user@host:/srv/data", "fuse.sshfs", DriveType::Network, "data"},
    {'j', "/srv/photos", "/dev/nvme0n1p2", "ext4", DriveType::Fixed, ""},
    {'k', "/media/user/My Backup Disk", "/dev/sdc1", "ext4", DriveType::Fixed, ""},
    {'l', "/media/user/disk-image", "/dev/loop0", "ext4", DriveType::Image, ""},
    {'m', "/mnt/fat", "/dev/loop1", "fuse.fusefat", DriveType::Image, ""},
    {'n', "/mnt/win", "/dev/sdd1", "fuseblk", DriveType::Fixed, ""},
};

TEST(DrivesFromMountinfo, DesktopTableGivesTheCataloguedFileSystemsWithLetters) {
    MemoryDriveLetterStore store;
    std::vector<Drive> drives = drives_from_mountinfo(kDesktopTable, store, only_sdb_removable);
    expect_drives(drives, kDesktopDrives);
    // The bind mount of a sub-folder keeps the folder it shows; the root shows the whole disk.
    EXPECT_EQ(drives[1].fs_root, "/");
    // Index 1 is the root because the floppy with letter a sorts before it; index 8 is letter j,
    // the bind mount.
    EXPECT_EQ(drives[1].dev_id, "259:2");
    EXPECT_EQ(drives[8].fs_root, "/home/user/Photos");
}

TEST(DrivesFromMountinfo, LettersAreRememberedByMountPointAndOpticalDevice) {
    MemoryDriveLetterStore store;
    expect_drives(drives_from_mountinfo(kDesktopTable, store, only_sdb_removable), kDesktopDrives);
    // Keys are a prefix and a name. Most drives are remembered by where they are mounted; an
    // optical drive by its device, because the mount folder changes with the name of each disc.
    EXPECT_EQ(store.letter_for("mount:/media/user/USB"), 'e');
    EXPECT_EQ(store.letter_for("device:/dev/sr0"), 'f');
    // The key holds the decoded name with real spaces, not the \040 of the table.
    EXPECT_EQ(store.letter_for("mount:/media/user/My Backup Disk"), 'k');
    // The fixed letters are never stored.
    EXPECT_EQ(store.letter_for("mount:/"), 0);
    EXPECT_EQ(store.letter_for("mount:/media/floppy"), 0);
    // A second listing with the same store gives the same letters.
    expect_drives(drives_from_mountinfo(kDesktopTable, store, only_sdb_removable), kDesktopDrives);
}

// One store serves three listings. The first gives d to the stick at /media/user/USB and e to the
// DVD. In the second both are away, but their letters stay reserved, so STICK gets f. In the third
// the MUSIC disc gets e although its mount point is new, because it sits in the same /dev/sr0.
TEST(DrivesFromMountinfo, DriveKeepsItsLetterWhileAwayAndNewDrivesDoNotTakeIt) {
    MemoryDriveLetterStore store;
    const std::string root = "26 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n";
    const std::string usb = "100 26 8:17 / /media/user/USB rw - vfat /dev/sdb1 rw\n";
    const std::string dvd = "101 26 11:0 / /media/user/FILMS ro - udf /dev/sr0 ro\n";
    const std::string stick = "102 26 8:33 / /media/user/STICK rw - exfat /dev/sdc1 rw\n";
    const std::string other_disc = "103 26 11:0 / /media/user/MUSIC ro - iso9660 /dev/sr0 ro\n";

    // Captures the store by reference, so each call continues from the letters the calls before it
    // left there. The result is one string such as "c=/ d=/media/user/USB ", which checks letters,
    // mount points and order in one comparison.
    auto letters = [&](const std::string& table) {
        std::string out;
        for (const Drive& d : drives_from_mountinfo(table, store, only_sdb_removable))
            out += std::string(1, d.letter) + "=" + d.mount_point + " ";
        return out;
    };
    EXPECT_EQ(letters(root + usb + dvd), "c=/ d=/media/user/USB e=/media/user/FILMS ");
    EXPECT_EQ(letters(root + stick), "c=/ f=/media/user/STICK ");
    EXPECT_EQ(letters(root + other_disc + usb + stick),
              "c=/ d=/media/user/USB e=/media/user/MUSIC f=/media/user/STICK ");
}

// A store whose file was edited by hand or damaged: it hands out a letter no drive may have.
class DamagedStore : public MemoryDriveLetterStore {
  public:
    explicit DamagedStore(char letter) : letter_(letter) {}
    // Answers with the damaged letter for the one key under test and passes every other key to the
    // base class, so the rest of the store works as usual.
    char letter_for(const std::string& key) override {
        return key == "mount:/data" ? letter_ : MemoryDriveLetterStore::letter_for(key);
    }

  private:
    char letter_;
};

TEST(DrivesFromMountinfo, ALetterNoDriveMayHaveIsNotTakenFromADamagedStore) {
    // The root takes c, so /data is the one drive for which the store is asked about a damaged
    // letter. With that letter refused it is treated like a new drive and gets the first free one,
    // d.
    const char* table = "590 500 0:39 / / rw - ext4 /dev/vda1 rw\n"
                        "601 590 254:1 / /data rw - ext4 /dev/vdb rw\n";
    // c is the root's; a and b are the floppies'; the others are no drive letters at all.
    for (char damaged : {'c', 'a', 'b', 'C', 'D', '#', '\x7F'}) {
        // A new store for each letter, so nothing remembered in one round can influence the next.
        DamagedStore store(damaged);
        std::vector<Drive> drives = drives_from_mountinfo(table, store, only_sdb_removable);
        ASSERT_EQ(drives.size(), 2u);
        EXPECT_EQ(drives[0].letter, 'c');
        EXPECT_EQ(drives[1].letter, 'd') << "remembered as '" << damaged << "'";
    }
}

TEST(DrivesFromMountinfo, RootIsDriveCWhateverItsTypeAndPlace) {
    MemoryDriveLetterStore store;
    // A container: the root is an overlay, listed after another mount, and a second overlay
    // and the pseudo file systems are left out. A remembered letter of another drive stays.
    store.remember("mount:/data", 'q');
    // The snap is left out although it sits on a loop device: here the file system type squashfs
    // decides, whereas the ext4 image on /dev/loop0 in the desktop table is listed. /data is
    // listed although it shows a sub-folder, as no other line shows the same one.
    const char* table =
        "600 590 0:40 / /proc rw - proc proc rw\n"
        "601 590 254:1 /srv/data /data rw - ext4 /dev/vdb rw\n"
        "590 500 0:39 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
        "602 590 0:41 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
        "603 590 0:42 / /dev rw - tmpfs tmpfs rw\n"
        "604 590 0:43 / /snap/core22/864 ro - squashfs /dev/loop3 ro\n";
    std::vector<Drive> drives = drives_from_mountinfo(table, store, only_sdb_removable);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'c');
    EXPECT_EQ(drives[0].fs_type, "overlay");
    EXPECT_EQ(drives[1].letter, 'q');
    EXPECT_EQ(drives[1].mount_point, "/data");
}

TEST(DrivesFromMountinfo, SameMountTwiceIsListedOnceAtItsFirstMountPoint) {
    MemoryDriveLetterStore store;
    const char* table =
        "10 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "11 10 8:1 / /mnt/rootagain rw - ext4 /dev/sda1 rw\n" // whole root again
        "12 10 0:50 / /mnt/a rw - nfs server:/export rw\n"
        "13 10 0:50 / /mnt/b rw - nfs server:/export rw\n"        // same share again
        "14 10 0:50 /sub /mnt/c rw - nfs server:/export/sub rw\n" // a sub-folder of it
        "15 10 8:17 / /media/cd rw - vfat /dev/sdb1 rw\n"
        "16 10 8:18 / /media/cd rw - vfat /dev/sdb2 rw\n"; // hides the one below
    // Two mounts count as the same when both device number and root folder match, so /mnt/b
    // repeats /mnt/a but /mnt/c, with root /sub, does not. For two mounts on one mount point the
    // later line wins, as it is the one visible there.
    std::vector<Drive> drives = drives_from_mountinfo(table, store, only_sdb_removable);
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].mount_point, "/");
    EXPECT_EQ(drives[1].mount_point, "/mnt/a");
    EXPECT_EQ(drives[2].mount_point, "/mnt/c");
    EXPECT_EQ(drives[3].mount_point, "/media/cd");
    EXPECT_EQ(drives[3].device, "/dev/sdb2");
    // Skipped lines use up no letter: / is c, /mnt/a is d, /mnt/c is e, and /media/cd follows with
    // f.
    EXPECT_EQ(drives[3].letter, 'f');
}

TEST(DrivesFromMountinfo, WhenLettersRunOutTheLongestAwayDriveGivesUpItsLetter) {
    MemoryDriveLetterStore store;
    // Builds the root line, then the drives /mnt/d<first> to /mnt/d<last>, then the extra lines.
    // Each number i gives its own device number, 8:16 for d0 up to 8:38 for d22, so no two of them
    // are merged as the same mount; the extra drive uses 8:200 for the same reason.
    auto table = [](int first, int last, const std::string& extra) {
        std::string t = "1 0 8:0 / / rw - ext4 /dev/sda rw\n";
        for (int i = first; i <= last; ++i)
            t += std::to_string(100 + i) + " 1 8:" + std::to_string(16 + i) + " / /mnt/d" +
                 std::to_string(i) + " rw - ext4 /dev/sdx" + std::to_string(i) + " rw\n";
        return t + extra;
    };
    // Gives 0 when no drive has that mount point. It is written as char(0) because both return
    // statements of the lambda must have the same type.
    auto letter_of = [](const std::vector<Drive>& drives, const std::string& mount_point) {
        for (const Drive& d : drives)
            if (d.mount_point == mount_point) return d.letter;
        return char(0);
    };
    // 23 drives take d to z.
    std::vector<Drive> drives = drives_from_mountinfo(table(0, 22, ""), store, nullptr);
    // The root and 23 drives. Counting from d, the 23rd letter is z, so no letter is free
    // afterwards.
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.back().letter, 'z');
    // d0 goes away, later d1 as well; a new drive gets d0's letter, the one away longest.
    drives_from_mountinfo(table(1, 22, ""), store, nullptr);
    const std::string newcomer = "200 1 8:200 / /mnt/new rw - ext4 /dev/sdy rw\n";
    drives = drives_from_mountinfo(table(2, 22, newcomer), store, nullptr);
    EXPECT_EQ(letter_of(drives, "/mnt/new"), 'd');
    // Giving up the letter also removes the old entry, so d0 has no claim to d when it returns.
    EXPECT_EQ(store.letter_for("mount:/mnt/d0"), 0);
    // d0 comes back while d1 is away: it is new now, and takes d1's letter.
    drives = drives_from_mountinfo(table(0, 0, "") + table(2, 22, newcomer), store, nullptr);
    EXPECT_EQ(letter_of(drives, "/mnt/d0"), 'e');
    EXPECT_EQ(letter_of(drives, "/mnt/new"), 'd');
    // With 24 drives mounted at once, the one that lost its letter cannot be named and is
    // left out.
    drives = drives_from_mountinfo(table(0, 22, newcomer), store, nullptr);
    EXPECT_EQ(drives.size(), 24u);
    EXPECT_EQ(letter_of(drives, "/mnt/d1"), 0);
    // A set drops duplicates, so 24 entries for 24 drives prove that no letter was given twice.
    std::set<char> letters;
    for (const Drive& d : drives)
        letters.insert(d.letter);
    EXPECT_EQ(letters.size(), 24u);
}

TEST(DrivesFromMountinfo, FloppiesAreAAndB) {
    MemoryDriveLetterStore store;
    const char* table = "1 0 8:0 / / rw - ext4 /dev/sda rw\n"
                        "2 1 2:1 / /media/fd1 rw - vfat /dev/fd1 rw\n"
                        "3 1 2:0 / /media/fd0 rw - msdos /dev/fd0 rw\n";
    // fd1 is listed before fd0, yet fd0 must get a: the device decides the letter, not the place
    // in the table.
    std::vector<Drive> drives = drives_from_mountinfo(table, store, nullptr);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].mount_point, "/media/fd0");
    EXPECT_EQ(drives[0].letter, 'a');
    EXPECT_EQ(drives[1].letter, 'b');
    EXPECT_EQ(drives[1].type, DriveType::Floppy);
    // Neither the floppies' letters nor the root's c are written to the store.
    EXPECT_TRUE(store.taken_letters().empty());
}

TEST(DrivesFromMountinfo, NetworkDrivesAreNamedAfterTheirShare) {
    struct Case {
        const char* fs_type;
        const char* source;
        const char* name;
    };
    // Windows shares are named after the share, not the folder below it, so
    // //server/share/sub/folder gives "share". NFS, SSHFS and web addresses give the last path
    // component, ignoring a slash at the end: server:/export/home/ gives "home". Where no path
    // remains the host name is used, without the user before the @, and a source with no
    // separators is taken whole.
    const Case cases[] = {
        {"cifs", "//server/share/sub/folder", "share"},
        {"smb3", "//server", "server"},
        {"nfs", "server:/", "server"},
        {"nfs4", "server:/export/home/", "home"},
        {"fuse.sshfs", "user@host:", "host"},
        {"fuse", "https://cloud.example/remote.php/webdav", "webdav"},
        {"9p", "hostshare", "hostshare"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        MemoryDriveLetterStore store;
        // A single line without a root mount is enough: the share is still listed.
        std::string table =
            std::string("5 1 0:60 / /net rw - ") + c.fs_type + " " + c.source + " rw\n";
        std::vector<Drive> drives = drives_from_mountinfo(table, store, nullptr);
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_EQ(drives[0].type, DriveType::Network);
        EXPECT_EQ(drives[0].label, c.name);
    }
}

TEST(ParseMountinfo, DecodesEscapesAndSkipsMalformedLines) {
    // Three of these lines are valid: the first, the one with odd backslashes and the last. The
    // others are dropped one by one without ending the parse: an empty line, one without the lone
    // "-", one without a source, one whose device number is not a number and one with a relative
    // mount point. The number of optional fields before the "-" varies, so the fields after it
    // must be found from that separator and not by a fixed position.
    const char* table =
        // two optional fields, octal escapes in root, mount point and source
        "36 35 98:0 /a\\040b /mnt/tab\\011new\\012line\\134slash rw master:1 shared:2 - ext3 "
        "/dev/my\\040disk rw\n"
        // a backslash that starts no escape, and a code above \377, stay as they are
        "37 35 98:1 / /mnt/x\\y\\400\\04 rw - ext4 /dev/sdz rw\n"
        "\n"
        "38 35 98:2 / /mnt/no-separator rw ext4 /dev/sdz rw\n"
        "39 35 98:3 / /mnt/short rw - ext4\n"
        "40 35 nine / /mnt/bad-dev rw - ext4 /dev/sdz rw\n"
        "41 35 98:4 / relative rw - ext4 /dev/sdz rw\n"
        "42 35 98:5 / /mnt/last rw - btrfs /dev/sdz"; // no final newline or super options
    std::vector<MountEntry> entries = parse_mountinfo(table);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].dev_id, "98:0");
    EXPECT_EQ(entries[0].fs_root, "/a b");
    // Decoding must come after the text is split into lines and fields, as the decoded name
    // contains a newline and other fields contain spaces. The codes are octal: \011 is a tab, \012
    // a newline and \134 a backslash.
    EXPECT_EQ(entries[0].mount_point, "/mnt/tab\tnew\nline\\slash");
    EXPECT_EQ(entries[0].fs_type, "ext3");
    EXPECT_EQ(entries[0].source, "/dev/my disk");
    // Octal 400 is 256, which does not fit in a byte, and \04 has two digits where an escape needs
    // three.
    EXPECT_EQ(entries[1].mount_point, "/mnt/x\\y\\400\\04");
    EXPECT_EQ(entries[2].mount_point, "/mnt/last");
    EXPECT_EQ(entries[2].fs_type, "btrfs");
}

// Unlike the tests above, this one reads the mounts of the machine it runs on, so it checks just
// what holds on a Linux system with /proc mounted.
TEST(SystemDrives, RootIsCAndPseudoFileSystemsHaveNoDrive) {
    // Asks with a capital letter on purpose: the search accepts it, while the drive found carries
    // the small one.
    std::optional<Drive> root = find_drive('C');
    ASSERT_TRUE(root);
    EXPECT_EQ(root->letter, 'c');
    EXPECT_EQ(root->mount_point, "/");
    std::optional<Drive> cwd_drive = drive_of_path("/");
    ASSERT_TRUE(cwd_drive);
    EXPECT_EQ(cwd_drive->letter, 'c');
    // The path lies below /, but /proc is a mount of its own that has no drive, and the answer
    // must be empty instead of falling back to the root's drive.
    EXPECT_FALSE(drive_of_path("/proc/self"));
    std::vector<Drive> drives = list_drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end(),
                               [](const Drive& a, const Drive& b) { return a.letter < b.letter; }));
    for (const Drive& d : drives)
        EXPECT_NE(d.fs_type, "proc");
}

} // namespace
} // namespace qv
