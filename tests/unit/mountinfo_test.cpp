/*
 * Tests the mount-table code in three stages. parse turns Linux mountinfo lines into Mount
 * records, decodeUdev and isUnderMediaFolder handle names and paths, and choose filters parsed
 * mounts into the drives to list. FakeSystem supplies choose's Probe callbacks: a map from source
 * path to block device and a set of mount points that are not folders. It also records each source
 * looked up, so tests can prove which mounts needed a lookup. expectChosen compares the chosen
 * list in order, by mount point and block device.
 */
#include "platform/linux/mountinfo.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace mi = kelvaro::mountinfo;
using mi::DeviceNumber;

namespace {

// --- the parser -----------------------------------------------------------------

struct ParseCase {
  // Describes the case in failure output and in PrintTo.
  const char* what;
  std::string line;
  // False means parse must return no mount, and the remaining fields are then ignored.
  bool kept;
  int64_t id = 0, parent = 0;
  DeviceNumber device{};
  std::string root, mountPoint, fsType, source;
  // googletest calls PrintTo to show a parameter, so a failing case is named by its description
  // instead of a byte dump.
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }
};

ParseCase skipped(const char* what, std::string line) {
  // Every expected field is left empty, because FieldsOrSkipped returns before it compares them
  // when kept is false.
  ParseCase c{what, std::move(line), false, 0, 0, {}, "", "", "", ""};
  return c;
}

class ParseLine : public testing::TestWithParam<ParseCase> {};

// Each line is parsed on its own, so a kept line must give exactly one Mount.
TEST_P(ParseLine, FieldsOrSkipped) {
  const ParseCase& c = GetParam();
  auto mounts = mi::parse(c.line);
  if (!c.kept) {
    EXPECT_TRUE(mounts.empty()) << c.what;
    return;
  }
  ASSERT_EQ(mounts.size(), 1u) << c.what;
  const mi::Mount& m = mounts[0];
  EXPECT_EQ(m.id, c.id);
  EXPECT_EQ(m.parent, c.parent);
  EXPECT_EQ(m.device, c.device);
  EXPECT_EQ(m.root, c.root);
  EXPECT_EQ(m.mountPoint, c.mountPoint);
  EXPECT_EQ(m.fsType, c.fsType);
  EXPECT_EQ(m.source, c.source);
}

// The kept cases cover zero, several and unknown optional fields before the "-" separator, and
// extra words after the super options. Octal escapes are decoded: \040 is a space, \011 a tab,
// \012 a newline and \134 a backslash. Text that only looks like an escape stays as it is: a
// non-octal digit, a value too large, or two digits. An empty or missing source gives "". The
// skipped cases include a major number of 4294967296, one past the largest 32-bit unsigned value.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLine,
    testing::Values(
        ParseCase{"plain", "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue",
                  true, 36, 35, {98, 0}, "/mnt1", "/mnt/parent", "ext3", "/dev/root"},
        ParseCase{"no optional fields", "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard", true, 27, 1,
                  {254, 0}, "/", "/", "ext4", "/dev/vda"},
        ParseCase{"many and unknown optional fields",
                  "40 22 8:17 / /data rw shared:7 master:3 propagate_from:2 unbindable future:9 - xfs /dev/sdb1 rw",
                  true, 40, 22, {8, 17}, "/", "/data", "xfs", "/dev/sdb1"},
        ParseCase{"extra fields after the super options", "41 22 8:18 / /x rw - ext4 /dev/sdb2 rw extra more", true,
                  41, 22, {8, 18}, "/", "/x", "ext4", "/dev/sdb2"},
        ParseCase{"escapes decoded in root, mount point and source",
                  R"(42 22 8:19 /a\040b /media/u/My\040Stick\011tab\012nl\134bs rw - vfat /dev/disk\040x rw)", true,
                  42, 22, {8, 19}, "/a b", "/media/u/My Stick\ttab\nnl\\bs", "vfat", "/dev/disk x"},
        ParseCase{"escape-like text that is not an escape stays",
                  R"(43 22 8:20 / /m\09x\400\04 rw - ext4 \ rw)", true, 43, 22, {8, 20}, "/", R"(/m\09x\400\04)",
                  "ext4", R"(\)"},
        ParseCase{"empty source (two spaces)", "44 22 0:50 / /run/x rw - tmpfs  rw,size=4k", true, 44, 22, {0, 50},
                  "/", "/run/x", "tmpfs", ""},
        ParseCase{"missing source", "45 22 0:51 / /y rw - tmpfs", true, 45, 22, {0, 51}, "/", "/y", "tmpfs", ""},
        ParseCase{"large numbers", "9223372036854775807 0 4095:1048575 / /z rw - ext4 /dev/sdz rw", true,
                  INT64_MAX, 0, {4095, 1048575}, "/", "/z", "ext4", "/dev/sdz"},
        skipped("empty line", ""),
        skipped("words", "hello world"),
        skipped("no separator", "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 ext3 /dev/root rw"),
        skipped("nothing after the separator", "36 35 98:0 /mnt1 /mnt/parent rw -"),
        skipped("too few fields before the separator", "36 35 98:0 / - ext4 /dev/x rw"),
        skipped("id not a number", "3x 35 98:0 / /a rw - ext4 /dev/x rw"),
        skipped("negative id", "-3 35 98:0 / /a rw - ext4 /dev/x rw"),
        skipped("id overflows", "99999999999999999999 35 98:0 / /a rw - ext4 /dev/x rw"),
        skipped("device without colon", "36 35 980 / /a rw - ext4 /dev/x rw"),
        skipped("device minor missing", "36 35 98: / /a rw - ext4 /dev/x rw"),
        skipped("device major overflows", "36 35 4294967296:0 / /a rw - ext4 /dev/x rw"),
        skipped("empty mount point", "36 35 98:0 /  rw - ext4 /dev/x rw"),
        skipped("empty type", "36 35 98:0 / /a rw -  /dev/x rw")),
    [](const testing::TestParamInfo<ParseCase>& i) { return "case" + std::to_string(i.index); });

// Good lines keep their input order, while garbage and empty lines are dropped without affecting
// their neighbours. The last line is parsed even with no newline after it.
TEST(MountinfoParse, KeepsOrderAndSkipsBadLinesAmongGoodOnes) {
  std::string text =
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "garbage line\n"
      "\n"
      "2 1 0:20 / /proc rw - proc proc rw\n"
      "3 1 8:2 / /home rw - ext4 /dev/sda2 rw";  // no final newline
  auto mounts = mi::parse(text);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[1].mountPoint, "/proc");
  EXPECT_EQ(mounts[2].mountPoint, "/home");
}

// The NUL is appended as a character because a string literal would end at it. The test expects
// UTF-8, a lone 0xFF and the NUL to be copied through undecoded.
TEST(MountinfoParse, BytesOutsideAsciiAndNulPassThrough) {
  std::string line = std::string("5 1 8:3 / /mnt/caf\xc3\xa9\xff rw - ext4 /dev/sd") + '\0' + "x rw";
  auto mounts = mi::parse(line);
  ASSERT_EQ(mounts.size(), 1u);
  EXPECT_EQ(mounts[0].mountPoint, "/mnt/caf\xc3\xa9\xff");
  EXPECT_EQ(mounts[0].source, std::string("/dev/sd") + '\0' + "x");
}

// --- udev names -----------------------------------------------------------------

TEST(UdevNames, EscapesDecoded) {
  // A udev escape is \x followed by exactly two hex digits, in either case, as \x5C shows.
  // Anything shorter, non-hex or not \x stays literally, and multibyte UTF-8 passes through.
  const std::pair<std::string, std::string> cases[] = {
      {"DATA", "DATA"},
      {R"(My\x20Disk)", "My Disk"},
      {R"(a\x2fb\x5Cc)", "a/b\\c"},
      {R"(\x20lead)", " lead"},
      {"Donn\xc3\xa9" "es", "Donn\xc3\xa9" "es"},
      {R"(bad\xZZ)", R"(bad\xZZ)"},
      {R"(short\x2)", R"(short\x2)"},
      {R"(end\x)", R"(end\x)"},
      {R"(end\)", R"(end\)"},
      {R"(\y20)", R"(\y20)"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(mi::decodeUdev(in), want) << in;
}

// Only paths strictly below /media/ or /run/media/ count. The folder itself does not, and neither
// do names that merely begin with "media".
TEST(MediaFolders, OnlyBelowTheMediaFolders) {
  EXPECT_TRUE(mi::isUnderMediaFolder("/media/alice/STICK"));
  EXPECT_TRUE(mi::isUnderMediaFolder("/run/media/alice/STICK"));
  EXPECT_FALSE(mi::isUnderMediaFolder("/media"));
  EXPECT_FALSE(mi::isUnderMediaFolder("/mediafiles/x"));
  EXPECT_FALSE(mi::isUnderMediaFolder("/run/mediax/y"));
  EXPECT_FALSE(mi::isUnderMediaFolder("/mnt/usb"));
}

// --- choosing drives ------------------------------------------------------------

struct FakeSystem {
  // Any source missing here makes the lookup return nullopt.
  std::map<std::string, DeviceNumber> nodes;  // source path -> block device node
  // Every mount point not listed is treated as a folder.
  std::set<std::string> files;                // mount points that are not folders
  std::vector<std::string> asked;             // sources the selection looked up

  // The first callback records each source it is asked about before answering, so the asked list
  // shows lookups even when they fail. The second reports whether a mount point is a folder.
  mi::Probe probe() {
    return mi::Probe{
        [this](const std::string& source) -> std::optional<DeviceNumber> {
          asked.push_back(source);
          auto it = nodes.find(source);
          if (it == nodes.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::string& mp) { return !files.count(mp); }};
  }
};

struct Expected {
  std::string mountPoint;
  DeviceNumber block;
};

// The counts are compared first; on a mismatch, the immediately invoked lambda lists the chosen
// mount points in the message. The fields are then compared index by index, so the result's order
// is checked too.
void expectChosen(const std::vector<mi::Chosen>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size()) << [&] {
    std::string s;
    for (auto& c : got) s += c.mountPoint + " ";
    return s;
  }();
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].mountPoint, want[i].mountPoint) << i;
    EXPECT_EQ(got[i].blockDevice, want[i].block) << want[i].mountPoint;
  }
}

// The expected drives leave out pseudo file systems, tmpfs, the network shares (nfs, nfs4, cifs,
// smb3, sshfs, 9p), loop images and optical discs. /srv/data is left out too: it shows a folder of
// 8:3, which is already listed at /home. The repeated /mnt/second line gives one drive. The
// stick's \040 is decoded in its mount point, and fuseblk on /dev/sdc1 counts as a disk.
TEST(ChooseDrives, DesktopKeepsLocalDisksOnly) {
  const char* text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
      "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
      "24 22 0:22 / /sys rw,nosuid shared:2 - sysfs sysfs rw\n"
      "25 22 0:5 / /dev rw,nosuid shared:8 - devtmpfs udev rw,size=8000k\n"
      "26 24 0:23 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
      "27 22 0:24 / /run rw shared:13 - tmpfs tmpfs rw,mode=755\n"
      "28 22 8:1 / /boot/efi rw,relatime shared:20 - vfat /dev/sda1 rw,fmask=0077\n"
      "29 22 8:3 / /home rw,relatime shared:21 - ext4 /dev/sda3 rw\n"
      "30 22 8:3 /alice/data /srv/data rw,relatime shared:21 - ext4 /dev/sda3 rw\n"
      "31 27 8:17 / /media/alice/MY\\040STICK rw,nosuid shared:300 - vfat /dev/sdb1 rw,uid=1000\n"
      "32 22 0:50 / /mnt/nas rw shared:400 - nfs4 server:/export rw,vers=4.2\n"
      "33 22 0:51 / /mnt/old-nas rw - nfs server:/old rw\n"
      "34 22 0:52 / /mnt/share rw - cifs //server/share rw\n"
      "35 22 0:53 / /mnt/smb rw - smb3 //server/other rw\n"
      "36 22 7:0 / /snap/core/123 ro,nodev shared:30 - squashfs /dev/loop0 ro\n"
      "37 22 7:1 / /mnt/image rw - ext4 /dev/loop1 rw\n"
      "38 22 11:0 / /media/alice/DVD ro - iso9660 /dev/sr0 ro\n"
      "39 22 11:1 / /media/alice/BD ro - udf /dev/sr1 ro\n"
      "40 29 0:54 / /home/alice/remote rw - fuse.sshfs alice@host:/ rw\n"
      "41 22 0:55 / /tmp rw - tmpfs tmpfs rw\n"
      "42 22 0:56 / /mnt/vm rw - 9p hostshare rw\n"
      "43 22 8:33 / /mnt/windows rw - fuseblk /dev/sdc1 rw,user_id=0\n"
      "44 22 0:57 / /sys/kernel/debug rw - debugfs debugfs rw\n"
      "45 22 8:49 / /mnt/second rw - xfs /dev/sdd1 rw\n"
      "46 22 8:49 / /mnt/second rw - xfs /dev/sdd1 rw\n";  // the same mount again
  FakeSystem sys;
  auto got = mi::choose(mi::parse(text), sys.probe());
  expectChosen(got, {{"/", {8, 2}},
                     {"/boot/efi", {8, 1}},
                     {"/home", {8, 3}},
                     {"/media/alice/MY STICK", {8, 17}},
                     {"/mnt/second", {8, 49}},
                     {"/mnt/windows", {8, 33}}});
  // Every kept mount named its device in the table: nothing needed a look-up.
  EXPECT_TRUE(sys.asked.empty());
}

// The overlay root is kept with no block device (0:0). The three files bind-mounted over /etc are
// left out because the probe says they are not folders. /work, a host folder on 254:1, is kept
// with that device. The second overlay, not at "/", is left out.
TEST(ChooseDrives, ContainerOverlayRootAndVolumes) {
  const char* text =
      "500 450 0:60 / / rw,relatime master:200 - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
      "501 500 0:62 / /proc rw - proc proc rw\n"
      "502 500 0:63 / /dev rw - tmpfs tmpfs rw\n"
      "503 500 0:64 / /sys rw - sysfs sysfs ro\n"
      "510 500 254:1 /var/lib/docker/containers/abc/resolv.conf /etc/resolv.conf rw - ext4 /dev/vda1 rw\n"
      "511 500 254:1 /var/lib/docker/containers/abc/hostname /etc/hostname rw - ext4 /dev/vda1 rw\n"
      "512 500 254:1 /var/lib/docker/containers/abc/hosts /etc/hosts rw - ext4 /dev/vda1 rw\n"
      "513 500 254:1 /home/alice/project /work rw - ext4 /dev/vda1 rw\n"
      "514 500 0:65 / /overlay-data rw - overlay overlay rw,lowerdir=/x\n";
  FakeSystem sys;
  sys.files = {"/etc/resolv.conf", "/etc/hostname", "/etc/hosts"};
  auto got = mi::choose(mi::parse(text), sys.probe());
  expectChosen(got, {{"/", {0, 0}}, {"/work", {254, 1}}});
  // The overlay's source is not a path: it must not be looked up as one.
  EXPECT_TRUE(sys.asked.empty());
}

// Anonymous 0:N devices take their device from the source lookup, so /dev/nvme0n1p2 gives 259:2.
// /dev/loop3 resolves to a loop device and is left out, and so are /dev/loop9, which does not
// resolve, the disk.img path and the source "none". The unresolved /dev/sdz1 and the zfs datasets
// stay with 0:0.
TEST(ChooseDrives, AnonymousDevicesResolvedThroughTheirSource) {
  const char* text =
      "30 1 0:27 /@ / rw,relatime shared:1 - btrfs /dev/nvme0n1p2 rw,subvol=/@\n"
      "31 30 0:27 /@home /home rw,relatime shared:2 - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n"
      "32 30 259:1 / /boot/efi rw - vfat /dev/nvme0n1p1 rw\n"
      "33 30 0:40 / /mnt/img rw - btrfs /dev/loop3 rw\n"
      "34 30 0:41 / /mnt/unseen rw - btrfs /dev/sdz1 rw\n"
      "35 30 0:42 / /mnt/odd rw - btrfs /images/disk.img rw\n"
      "36 30 0:43 / /tank rw - zfs tank rw,xattr\n"
      "37 36 0:44 / /tank/photos rw - zfs tank/photos rw\n"
      "38 30 0:45 / /mnt/hidden-loop rw - bcachefs /dev/loop9 rw\n"
      "39 30 0:46 / /mnt/nosource rw - btrfs none rw\n";
  FakeSystem sys;
  sys.nodes = {{"/dev/nvme0n1p2", {259, 2}}, {"/dev/loop3", {7, 3}}};
  auto got = mi::choose(mi::parse(text), sys.probe());
  // /home is another subvolume of the file system at "/": a tree of its own that the
  // listing of "/" never enters, so a drive of its own.
  expectChosen(got, {{"/", {259, 2}},
                     {"/boot/efi", {259, 1}},
                     {"/home", {259, 2}},
                     {"/mnt/unseen", {0, 0}},
                     {"/tank", {0, 0}},
                     {"/tank/photos", {0, 0}}});
}

// Unlike /home above, this second mount shows the same subvolume /@ of the same device, so only
// "/" is kept.
TEST(ChooseDrives, BtrfsBindMountOfOneSubvolumeCountsOnce) {
  const char* text =
      "30 1 0:27 /@ / rw - btrfs /dev/sda2 rw,subvol=/@\n"
      "31 30 0:27 /@ /mnt/again rw - btrfs /dev/sda2 rw,subvol=/@\n";
  FakeSystem sys;
  sys.nodes = {{"/dev/sda2", {8, 2}}};
  expectChosen(mi::choose(mi::parse(text), sys.probe()), {{"/", {8, 2}}});
}

// The rootfs under the ext4 root and sdb1 under sdc1 at /mnt/usb are covered, so only the upper
// mount of each stack counts. /mnt/other/sub shows a folder of 8:49, which is already listed at
// /mnt/other, so it adds nothing.
TEST(ChooseDrives, OnlyTheTopMountOfAStackCounts) {
  const char* text =
      "1 1 0:1 / / rw - rootfs rootfs rw\n"
      "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "21 20 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
      "22 21 8:33 / /mnt/usb rw - exfat /dev/sdc1 rw\n"
      "23 20 8:49 / /mnt/other rw - ext4 /dev/sdd1 rw\n"
      "24 23 8:49 /sub /mnt/other/sub rw - ext4 /dev/sdd1 rw\n";
  FakeSystem sys;
  auto got = mi::choose(mi::parse(text), sys.probe());
  expectChosen(got, {{"/", {8, 1}}, {"/mnt/other", {8, 49}}, {"/mnt/usb", {8, 33}}});
}

// Parents 450 and 22 are not in the table, so line order decides: ext4 wins at "/" and sdc1 wins
// at /mnt/x.
TEST(ChooseDrives, UnrelatedMountsAtOnePointGiveOneDriveTheLaterOne) {
  // A table that does not say which covers which: the later line is in view.
  const char* text =
      "500 450 0:60 / / rw - overlay overlay rw\n"
      "24 22 8:0 / / rw - ext4 /dev/sda rw\n"
      "30 24 8:17 / /mnt/x rw - vfat /dev/sdb1 rw\n"
      "31 24 8:33 / /mnt/x rw - vfat /dev/sdc1 rw\n";
  FakeSystem sys;
  expectChosen(mi::choose(mi::parse(text), sys.probe()), {{"/", {8, 0}}, {"/mnt/x", {8, 33}}});
}

// The root is kept whatever its type. Only the btrfs root resolves through its source to 8:2,
// while tmpfs and nfs4 give 0:0, and squashfs keeps its own 7:0.
TEST(ChooseDrives, RootIsKeptWhateverItIs) {
  struct Case {
    const char* line;
    DeviceNumber block;
  };
  const Case cases[] = {
      {"1 0 0:2 / / rw - tmpfs rootfs rw", {0, 0}},
      {"1 0 7:0 / / ro - squashfs /dev/loop0 ro", {7, 0}},
      {"1 0 0:33 / / rw - nfs4 server:/root rw", {0, 0}},
      {"1 0 0:34 / / rw - btrfs /dev/sda2 rw", {8, 2}},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.nodes = {{"/dev/sda2", {8, 2}}};
    auto got = mi::choose(mi::parse(c.line), sys.probe());
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].mountPoint, "/");
    EXPECT_EQ(got[0].blockDevice, c.block) << c.line;
  }
}

// Device 8:2 appears at three points; the shortest wins. Of the two six-character points, /data/a
// is expected.
TEST(ChooseDrives, ShortestMountPointOfADeviceWinsWhateverTheOrder) {
  // Bind mounts listed before the original, and two of equal length.
  const char* text =
      "10 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "11 10 8:2 /deep/folder /srv/very/long/place rw - ext4 /dev/sda2 rw\n"
      "12 10 8:2 /deep /data/b rw - ext4 /dev/sda2 rw\n"
      "13 10 8:2 / /data/a rw - ext4 /dev/sda2 rw\n";
  FakeSystem sys;
  expectChosen(mi::choose(mi::parse(text), sys.probe()), {{"/", {8, 1}}, {"/data/a", {8, 2}}});
}

// The root comes first, then byte order. Uppercase "/Alpha" therefore precedes "/alpha", and
// "/alpha/inner" follows its parent directly, whatever the input order.
TEST(ChooseDrives, OrderIsByMountPointWithRootFirst) {
  const char* text =
      "10 1 8:5 / /zeta rw - ext4 /dev/sda5 rw\n"
      "11 1 8:4 / /Alpha rw - ext4 /dev/sda4 rw\n"
      "12 1 8:3 / /alpha rw - ext4 /dev/sda3 rw\n"
      "13 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "14 1 8:2 / /alpha/inner rw - ext4 /dev/sda2 rw\n";
  FakeSystem sys;
  auto got = mi::choose(mi::parse(text), sys.probe());
  std::vector<std::string> order;
  for (auto& c : got) order.push_back(c.mountPoint);
  EXPECT_EQ(order, (std::vector<std::string>{"/", "/Alpha", "/alpha", "/alpha/inner", "/zeta"}));
}

// fuseblk and zfs count as disks, but plain fuse and other fuse.* types do not. Network, optical,
// image and virtual file systems are all left out.
TEST(ChooseDrives, EveryDiskTypeKeptAndOthersLeftOut) {
  const std::string kept[] = {"ext2",    "ext3", "ext4",     "xfs",      "btrfs",  "f2fs",  "jfs",
                              "vfat",    "exfat", "ntfs",    "ntfs3",    "fuseblk", "hfsplus", "zfs",
                              "bcachefs", "reiserfs", "nilfs2", "msdos"};
  const std::string dropped[] = {"proc",   "sysfs",     "tmpfs",  "devtmpfs", "cgroup", "cgroup2",  "overlay",
                                 "squashfs", "iso9660", "udf",    "nfs",      "nfs4",   "cifs",     "smb3",
                                 "fuse.sshfs", "9p",    "autofs", "ramfs",    "fuse",   "fuse.gvfsd-fuse"};
  for (const auto& t : kept) EXPECT_TRUE(mi::isDiskFileSystem(t)) << t;
  for (const auto& t : dropped) EXPECT_FALSE(mi::isDiskFileSystem(t)) << t;
}

// Empty text, and a table holding only proc whose parent 27 is absent, both give an empty list.
TEST(ChooseDrives, NoMountsNoDrives) {
  FakeSystem sys;
  EXPECT_TRUE(mi::choose(mi::parse(""), sys.probe()).empty());
  EXPECT_TRUE(mi::choose(mi::parse("21 27 0:20 / /proc rw - proc proc rw\n"), sys.probe()).empty());
}

}  // namespace
