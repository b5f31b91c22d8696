// The Linux backend on the real file system: temporary trees with real links, fifos,
// sockets, unreadable folders and paths longer than PATH_MAX.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/host.hpp"
#include "platform/linux/mountinfo.hpp"
#include "testkit.hpp"

using kelvaro::Entry;
using kelvaro::HostPlatform;
using kelvaro::KnownFolderId;

namespace {

// Indexes listed entries by name and fails the test when a name is reported twice, since a map
// would otherwise drop the duplicate silently.
std::map<std::string, Entry> byName(const std::vector<Entry>& entries) {
  std::map<std::string, Entry> out;
  for (const Entry& e : entries) EXPECT_TRUE(out.emplace(e.Name, e).second) << "twice: " << e.Name;
  return out;
}

// Counts this process's open descriptors through /proc/self/fd, skipping the dot entries; the
// count includes the descriptor opendir itself holds, which cancels out when two counts are
// compared.
int openFdCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n;
}

// Sets or clears environment variables for one test, putting the old values back.
class EnvScope {
 public:
  // Only the first call for a name records its old value, so after several calls the destructor
  // still restores what was there before the test, including absence.
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// umask returns the previous mask, which the destructor puts back.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t m) : old_(umask(m)) {}
  ~UmaskScope() { umask(old_); }

 private:
  mode_t old_;
};

mode_t modeOf(const std::string& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits.
  return st.st_mode & 07777;
}

// --- listDir ----------------------------------------------------------------------

TEST(ListDir, ReportsKindSizeTimeAndWhatToSkip) {
  testkit::TempDir t;
  testkit::writeFile(t / "a.txt", "hello");
  // The times passed to setMod are the expected Mod values of the listing, one of them before zero
  // and one of them zero plus one, to check that signed and small times pass through unchanged.
  testkit::setMod(t / "a.txt", 1000000000);
  // A sparse file of 3 << 20 bytes checks that Size is the file's length and not the space it
  // occupies.
  testkit::writeSparse(t / "big.bin", 3 << 20);
  testkit::setMod(t / "big.bin", 1);
  testkit::writeFile(t / "old.txt", "x");
  testkit::setMod(t / "old.txt", -86400);
  testkit::makeDirs(t / "sub");
  testkit::writeFile(t / "sub/inner.txt", "not listed");
  testkit::setMod(t / "sub", 1234567890);
  // The name holds a byte that is not valid text, a newline and a control byte, to check that
  // names are passed through byte for byte.
  const std::string odd = std::string("bad\xff\nname\x01");
  testkit::writeFile(t / odd, "1234");
  testkit::setMod(t / odd, 42);
  ASSERT_EQ(symlink("a.txt", (t / "link-file").c_str()), 0);
  ASSERT_EQ(symlink("..", (t / "link-parent").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (t / "link-dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = t / "sock";
  // The check keeps the strcpy inside sun_path, which must also hold the terminating zero.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sockPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  HostPlatform host;
  auto listed = host.listDir(t.path());
  // The socket stays bound during the listing so the socket file is a live one.
  close(sock);
  ASSERT_TRUE(listed) << listed.error().text;
  auto got = byName(*listed);

  struct Want {
    bool dir;
    int64_t size;
    std::optional<int64_t> mod;
    bool skip;
  };
  // Plain files and folders are not skipped; links, the fifo and the socket are, and a link
  // reports its own size, the length of its target text, rather than what it points to.
  const std::map<std::string, Want> want = {
      {"a.txt", {false, 5, 1000000000, false}},
      {"big.bin", {false, 3 << 20, 1, false}},
      {"old.txt", {false, 1, -86400, false}},
      {"sub", {true, 0, 1234567890, false}},
      {odd, {false, 4, 42, false}},
      {"link-file", {false, 5, std::nullopt, true}},      // the link's own size: "a.txt"
      {"link-parent", {false, 2, std::nullopt, true}},    // ".."
      {"link-dangling", {false, 7, std::nullopt, true}},  // "nowhere"
      {"pipe", {false, 0, std::nullopt, true}},
      {"sock", {false, 0, std::nullopt, true}},
  };
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, w] : want) {
    auto it = got.find(name);
    ASSERT_NE(it, got.end()) << "missing: " << name;
    const Entry& e = it->second;
    EXPECT_EQ(e.Dir, w.dir) << name;
    EXPECT_EQ(e.Size, w.size) << name;
    // Only entries with a known time have it checked; for skipped kinds the time is left
    // unchecked.
    if (w.mod) {
      EXPECT_EQ(e.Mod, *w.mod) << name;
    }
    EXPECT_EQ(e.Skip, w.skip) << name;
  }
}

TEST(ListDir, EmptyFolderIsAnEmptyListNotAnError) {
  testkit::TempDir t;
  HostPlatform host;
  auto listed = host.listDir(t.path());
  ASSERT_TRUE(listed) << listed.error().text;
  EXPECT_TRUE(listed->empty());
}

TEST(ListDir, FolderThatCannotBeListedIsAnError) {
  testkit::TempDir t;
  testkit::writeFile(t / "file", "x");
  testkit::makeDirs(t / "locked");
  testkit::writeFile(t / "locked/secret", "x");
  // Mode 0 removes read and search on locked, so both listing it and reaching locked/inner through
  // it must fail.
  ASSERT_EQ(chmod((t / "locked").c_str(), 0), 0);

  HostPlatform host;
  // The count is taken before the failures so the last check proves that no failing call leaves a
  // descriptor open.
  const int fdsBefore = openFdCount();
  testkit::AsPlainUser plain;
  // The cases are a missing path, a regular file, an unreadable folder, a path through that
  // folder, an empty path and a path of five bytes that holds a zero byte, which must be refused
  // rather than cut short at the zero.
  const std::string cases[] = {t / "missing", t / "file", t / "locked", t / "locked/inner", "",
                               t / std::string("nul\0x", 5)};
  for (const std::string& p : cases) {
    auto listed = host.listDir(p);
    ASSERT_FALSE(listed) << p;
    EXPECT_FALSE(listed.error().text.empty()) << p;
  }
  // The error text is the strerror text of the matching errno, so callers see the system's own
  // message.
  EXPECT_EQ(host.listDir(t / "missing").error().text, std::strerror(ENOENT));
  EXPECT_EQ(host.listDir(t / "locked").error().text, std::strerror(EACCES));
  EXPECT_EQ(host.listDir(t / "file").error().text, std::strerror(ENOTDIR));
  EXPECT_EQ(openFdCount(), fdsBefore);
}

TEST(ListDir, ReadableButNotSearchableFolderStillGivesNamesAndKinds) {
  testkit::TempDir t;
  testkit::writeFile(t / "d/file", "xyz");
  testkit::makeDirs(t / "d/sub");
  // Mode 0444 allows reading the names but not searching the folder, so stat of an entry inside
  // would fail; the kinds must still come out right.
  ASSERT_EQ(chmod((t / "d").c_str(), 0444), 0);
  HostPlatform host;
  testkit::AsPlainUser plain;
  auto listed = host.listDir(t / "d");
  ASSERT_TRUE(listed) << listed.error().text;
  auto got = byName(*listed);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got["sub"].Dir);
  EXPECT_FALSE(got["file"].Dir);
  EXPECT_FALSE(got["file"].Skip);
}

// Gives the mount points of this process from /proc/self/mountinfo, or an empty set when that file
// cannot be read.
std::set<std::string> mountPoints() {
  HostPlatform host;
  auto text = host.readFile("/proc/self/mountinfo");
  std::set<std::string> out;
  if (text)
    for (const auto& m : kelvaro::mountinfo::parse(*text)) out.insert(m.mountPoint);
  return out;
}

TEST(ListDir, MountPointsAreSkipped) {
  auto mounts = mountPoints();
  // Without /proc mounted separately below the root, there is no mount point to check, so the test
  // is skipped.
  if (!mounts.count("/proc") || !mounts.count("/")) GTEST_SKIP() << "/proc is not a separate mount here";
  struct stat root;
  ASSERT_EQ(::stat("/", &root), 0);

  HostPlatform host;
  auto listed = host.listDir("/");
  ASSERT_TRUE(listed) << listed.error().text;
  auto got = byName(*listed);
  ASSERT_TRUE(got.count("proc"));
  EXPECT_TRUE(got["proc"].Dir);
  EXPECT_TRUE(got["proc"].Skip);
  // Plain folders of the root file system are not skipped.
  int plain = 0;
  // Only folders that are not mount points and sit on the root's own device are counted, and each
  // of them must be listed without Skip; at least one must exist for the check to mean anything.
  for (const auto& [name, e] : got) {
    struct stat st;
    if (!e.Dir || mounts.count("/" + name) || lstat(("/" + name).c_str(), &st) != 0 || st.st_dev != root.st_dev)
      continue;
    EXPECT_FALSE(e.Skip) << name;
    plain++;
  }
  EXPECT_GT(plain, 0);
}

// A bind mount keeps the device number of what it shows, so only the mount's own mark
// tells it apart. Mounting needs a private mount namespace; done in a child process.
TEST(ListDir, BindMountOfTheSameFileSystemIsSkipped) {
  testkit::TempDir t;
  testkit::writeFile(t / "src/f", "x");
  testkit::makeDirs(t / "bound");
  testkit::makeDirs(t / "plain");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child makes its own mount namespace and marks every mount private so that the bind mount
  // never shows in the parent's namespace.
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((t / "src").c_str(), (t / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    HostPlatform host;
    auto listed = host.listDir(t.path());
    if (!listed) _exit(2);
    // Codes 3 to 5 name which entry was wrong; if several are wrong, the last one checked wins.
    int status = 0;
    for (const Entry& e : *listed) {
      if (e.Name == "bound" && !(e.Dir && e.Skip)) status = 3;
      if (e.Name == "plain" && e.Skip) status = 4;
      if (e.Name == "src" && e.Skip) status = 5;
    }
    // _exit ends the child without running destructors, so its copy of the temporary folder is not
    // removed while the parent still uses it.
    _exit(listed->size() == 3 ? status : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission to make a private mount";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Builds a chain of folders with long names below `base`, element by element (the
// whole path is too long for the usual calls), and removes it at the end.
class DeepTree {
 public:
  // Each level is a 200-byte name whose first letter cycles through a to z, created with mkdirat
  // and entered with openat on an O_PATH descriptor, so no call ever sees more than one element;
  // the parent descriptor is closed at each step.
  DeepTree(const std::string& base, int levels) : base_(base) {
    std::string name(200, 'n');
    int fd = open(base.c_str(), O_PATH | O_DIRECTORY);
    path_ = base;
    for (int i = 0; i < levels; i++) {
      name[0] = char('a' + i % 26);
      names_.push_back(name);
      EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
      int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY);
      close(fd);
      fd = next;
      path_ += "/" + name;
    }
    // The innermost folder gets deep.txt of 7 bytes and an empty folder leaf, the two entries the
    // test expects.
    int f = openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(write(f, "1234567", 7), 7);
    close(f);
    EXPECT_EQ(mkdirat(fd, "leaf", 0755), 0);
    close(fd);
  }
  // Removes everything below base_ but not base_ itself, which is left for its owner to remove.
  ~DeepTree() { removeBelow(AT_FDCWD, base_, 0); }
  const std::string& path() const { return path_; }

 private:
  // Empties and removes everything under names_[level..], innermost first.
  void removeBelow(int parent, const std::string& name, size_t level) {
    // A readable descriptor is needed here, not O_PATH, because fdopendir must read the folder; a
    // name that cannot be opened is left in place.
    int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    // While inside the chain, the next level is emptied first and then removed from this one, so
    // each removal sees an empty folder.
    if (level < names_.size()) {
      removeBelow(fd, names_[level], level + 1);
      unlinkat(fd, names_[level].c_str(), AT_REMOVEDIR);
    } else {
      // fdopendir owns the descriptor it is given and closedir closes it, so a duplicate is passed
      // and fd stays open for the unlinkat calls below.
      DIR* d = fdopendir(dup(fd));
      std::vector<std::string> rest;
      while (const dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) rest.push_back(e->d_name);
      closedir(d);
      for (const auto& r : rest)
        if (unlinkat(fd, r.c_str(), 0) != 0) {
          removeBelow(fd, r, names_.size() + 1);
          unlinkat(fd, r.c_str(), AT_REMOVEDIR);
        }
    }
    close(fd);
  }

  std::string base_, path_;
  std::vector<std::string> names_;
};

TEST(LongPaths, ListedAndReachedElementByElement) {
  testkit::TempDir t;
  DeepTree deep(t.path(), 25);
  // With 25 levels of 201 bytes each, the path exceeds PATH_MAX, so every call below must walk it
  // element by element.
  ASSERT_GT(deep.path().size(), size_t(PATH_MAX));
  HostPlatform host;
  const int fdsBefore = openFdCount();

  auto listed = host.listDir(deep.path());
  ASSERT_TRUE(listed) << listed.error().text;
  auto got = byName(*listed);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got["deep.txt"].Size, 7);
  EXPECT_TRUE(got["leaf"].Dir);

  // The same through a relative path from the temporary folder.
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  // Dropping the temporary folder and its slash from the front gives the same tree as a path
  // relative to the working folder.
  auto relative = host.listDir(deep.path().substr(t.path().size() + 1));
  // The working folder is moved off the temporary folder before any assertion can end the test.
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_TRUE(relative) << relative.error().text;
  EXPECT_EQ(relative->size(), 2u);

  auto st = host.stat(deep.path() + "/deep.txt", false);
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_TRUE(st->regular);
  EXPECT_EQ(st->size, 7);
  auto text = host.readFile(deep.path() + "/deep.txt");
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(*text, "1234567");
  ASSERT_TRUE(host.writeFile(deep.path() + "/new.txt", "abc", 0644));
  EXPECT_EQ(*host.readFile(deep.path() + "/new.txt"), "abc");
  ASSERT_TRUE(host.makeDirs(deep.path() + "/x/y/z", 0755));
  auto made = host.stat(deep.path() + "/x/y/z", true);
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_TRUE(made->dir);

  // Failures on the way down: a missing element, a file used as a folder.
  for (std::string bad : {deep.path() + "/nothing/leaf", deep.path() + "/deep.txt/leaf",
                          t.path() + "/missing/" + deep.path().substr(t.path().size() + 1)}) {
    auto r = host.listDir(bad);
    EXPECT_FALSE(r) << bad.size();
  }
  EXPECT_EQ(openFdCount(), fdsBefore);
}

// --- stat -------------------------------------------------------------------------

TEST(Stat, FollowingLinksOrNot) {
  testkit::TempDir t;
  testkit::writeFile(t / "file", "hello");
  testkit::setMod(t / "file", 777);
  testkit::makeDirs(t / "dir");
  ASSERT_EQ(symlink("file", (t / "link").c_str()), 0);
  ASSERT_EQ(symlink("dir", (t / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (t / "dangling").c_str()), 0);

  struct Case {
    std::string path;
    bool follow;
    bool ok, dir, regular, link;
    int64_t size;
  };
  // Without following, a link reports link, not regular, and its size is the length of its target
  // text: 4 for file, 3 for dir and 7 for nowhere; following a dangling link fails like a missing
  // path.
  const Case cases[] = {
      {t / "file", true, true, false, true, false, 5},     {t / "file", false, true, false, true, false, 5},
      {t / "link", true, true, false, true, false, 5},     {t / "link", false, true, false, false, true, 4},
      {t / "dir", true, true, true, false, false, 0},      {t / "dirlink", true, true, true, false, false, 0},
      {t / "dirlink", false, true, false, false, true, 3}, {t / "dangling", false, true, false, false, true, 7},
      {t / "dangling", true, false, false, false, false, 0}, {t / "missing", false, false, false, false, false, 0},
  };
  HostPlatform host;
  for (const Case& c : cases) {
    auto s = host.stat(c.path, c.follow);
    ASSERT_EQ(bool(s), c.ok) << c.path << " follow=" << c.follow;
    if (!c.ok) {
      EXPECT_EQ(s.error().text, std::strerror(ENOENT));
      continue;
    }
    EXPECT_EQ(s->dir, c.dir) << c.path;
    EXPECT_EQ(s->regular, c.regular) << c.path;
    EXPECT_EQ(s->link, c.link) << c.path;
    EXPECT_EQ(s->size, c.size) << c.path;
  }
  // Following the link gives the modification time of the file it points to.
  EXPECT_EQ(host.stat(t / "link", true)->mod, 777);
}

// --- files and folders ------------------------------------------------------------

TEST(WriteFile, CreatesWithTheModeAndTruncates) {
  testkit::TempDir t;
  UmaskScope mask(022);
  HostPlatform host;

  ASSERT_TRUE(host.writeFile(t / "private", "secret", 0600));
  EXPECT_EQ(modeOf(t / "private"), 0600u);
  ASSERT_TRUE(host.writeFile(t / "shared", "data", 0666));
  // The mode applies only when the file is created, so rewriting private below with 0644 keeps
  // 0600.
  EXPECT_EQ(modeOf(t / "shared"), 0644u);  // less the umask, as for any program

  ASSERT_TRUE(host.writeFile(t / "private", "x", 0644));
  EXPECT_EQ(*host.readFile(t / "private"), "x");
  EXPECT_EQ(modeOf(t / "private"), 0600u);  // an existing file keeps its mode

  std::string big(1 << 20, 'b');
  // A zero byte in the middle shows that the data is written and read by length, not up to the
  // first zero.
  big[12345] = '\0';
  ASSERT_TRUE(host.writeFile(t / "big", big, 0644));
  EXPECT_EQ(*host.readFile(t / "big"), big);
  // Writing empty data cuts an existing file down to zero bytes.
  ASSERT_TRUE(host.writeFile(t / "big", "", 0644));
  EXPECT_EQ(*host.readFile(t / "big"), "");

  EXPECT_FALSE(host.writeFile(t / "no/such/folder/file", "x", 0644));
  // Writing to a path that is a folder fails, as does writing below a missing folder.
  EXPECT_FALSE(host.writeFile(t.path(), "x", 0644));
}

TEST(ReadFile, WholeFilesIncludingProcAndErrors) {
  testkit::TempDir t;
  HostPlatform host;
  // Files under /proc report size 0, so readFile must read to the end rather than by the size stat
  // gives.
  auto mountinfo = host.readFile("/proc/self/mountinfo");  // reports size 0
  ASSERT_TRUE(mountinfo);
  EXPECT_NE(mountinfo->find(" / "), std::string::npos);
  EXPECT_EQ(host.readFile(t / "missing").error().text, std::strerror(ENOENT));
  EXPECT_EQ(host.readFile(t.path()).error().text, std::strerror(EISDIR));
  testkit::writeFile(t / "empty", "");
  EXPECT_EQ(*host.readFile(t / "empty"), "");
}

TEST(MakeDirs, CreatesMissingParentsWithTheMode) {
  testkit::TempDir t;
  // A zero umask makes the requested mode the exact mode on disk, so each level can be checked
  // against 0750.
  UmaskScope mask(0);
  HostPlatform host;
  ASSERT_TRUE(host.makeDirs(t / "a/b/c", 0750));
  for (const char* p : {"a", "a/b", "a/b/c"}) EXPECT_EQ(modeOf(t / p), 0750u) << p;
  // A folder that already exists is success and keeps its old mode.
  EXPECT_TRUE(host.makeDirs(t / "a/b/c", 0700));  // already there
  EXPECT_EQ(modeOf(t / "a/b/c"), 0750u);
  EXPECT_TRUE(host.makeDirs(t / "a/b/c/", 0700));
  // Dot and dot-dot elements are resolved, so only a/b/d is new here.
  EXPECT_TRUE(host.makeDirs(t / "a/./b/../b/d", 0700));
  EXPECT_EQ(modeOf(t / "a/b/d"), 0700u);

  testkit::writeFile(t / "file", "x");
  EXPECT_FALSE(host.makeDirs(t / "file", 0755));
  EXPECT_FALSE(host.makeDirs(t / "file/below", 0755));
  // Mode 0555 on a removes write, so creating new under it must fail with EACCES.
  ASSERT_EQ(chmod((t / "a").c_str(), 0555), 0);
  {
    testkit::AsPlainUser plain;
    auto r = host.makeDirs(t / "a/new/deeper", 0755);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, std::strerror(EACCES));
  }
}

// --- environment ------------------------------------------------------------------

TEST(Environment, VariablesAndTemporaryFolder) {
  EnvScope env;
  HostPlatform host;
  env.set("KELVARO_TEST_VAR", std::nullopt);
  EXPECT_EQ(host.env("KELVARO_TEST_VAR"), std::nullopt);
  env.set("KELVARO_TEST_VAR", "");
  // An empty value is still a set variable, and it differs from an unset one, which gives nullopt.
  EXPECT_EQ(host.env("KELVARO_TEST_VAR"), "");
  env.set("KELVARO_TEST_VAR", "v a l");
  EXPECT_EQ(host.env("KELVARO_TEST_VAR"), "v a l");

  env.set("TMPDIR", "/var/tmp/mine");
  EXPECT_EQ(host.tempDir(), "/var/tmp/mine");
  // An empty TMPDIR counts as unset, and both fall back to /tmp.
  env.set("TMPDIR", "");
  EXPECT_EQ(host.tempDir(), "/tmp");
  env.set("TMPDIR", std::nullopt);
  EXPECT_EQ(host.tempDir(), "/tmp");
}

TEST(ProcessorCount, FollowsTheAffinityMask) {
  HostPlatform host;
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  // The count is the number of processors in this process's affinity mask, not the number in the
  // machine.
  EXPECT_EQ(host.processorCount(), CPU_COUNT(&old));
  int first = 0;
  while (!CPU_ISSET(first, &old)) first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(host.processorCount(), 1);
  // The old mask is put back so later tests see every allowed processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
}

// --- known folders ----------------------------------------------------------------

TEST(KnownFolder, UserDirsFileThenHomeThenBareName) {
  testkit::TempDir t;
  const std::string home = t / "home";
  testkit::makeDirs(home);
  testkit::writeFile(t / "cfg/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  testkit::writeFile(home + "/.config/user-dirs.dirs",
                     "XDG_DOWNLOAD_DIR=\"/srv/dl\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

  struct Case {
    const char* what;
    std::optional<std::string> home, configHome;
    std::string downloads, documents;
  };
  // A set, absolute XDG_CONFIG_HOME names the folder of user-dirs.dirs, where $HOME is expanded;
  // otherwise $HOME/.config is used. A folder missing from the file falls back to home plus the
  // bare name, and with no home or an empty one the bare name is returned alone.
  const Case cases[] = {
      {"config folder set", home, t / "cfg", home + "/Fetched", home + "/Documents"},
      {"default config folder", home, std::nullopt, "/srv/dl", home + "/Papers"},
      {"empty config folder variable", home, "", "/srv/dl", home + "/Papers"},
      {"relative config folder variable ignored", home, "cfg", "/srv/dl", home + "/Papers"},
      {"no file", t / "elsewhere", std::nullopt, t / "elsewhere/Downloads", t / "elsewhere/Documents"},
      {"no home", std::nullopt, std::nullopt, "Downloads", "Documents"},
      {"empty home", "", std::nullopt, "Downloads", "Documents"},
      {"no home but a config folder", std::nullopt, t / "cfg", "Downloads", "Documents"},
  };
  HostPlatform host;
  for (const Case& c : cases) {
    // A new EnvScope in each pass puts HOME and XDG_CONFIG_HOME back after every case.
    EnvScope env;
    env.set("HOME", c.home);
    env.set("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(host.knownFolder(KnownFolderId::Downloads, "Downloads"), c.downloads) << c.what;
    EXPECT_EQ(host.knownFolder(KnownFolderId::Documents, "Documents"), c.documents) << c.what;
  }
}

// --- drives -----------------------------------------------------------------------

TEST(Drives, RootFirstWithItsCapacity) {
  HostPlatform host;
  auto drives = host.drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].Root, "/");
  std::set<std::string> roots;
  // Every drive has a unique root, a positive total, free space between 0 and the total, and roots
  // after the first in increasing string order.
  for (size_t i = 0; i < drives.size(); i++) {
    const auto& d = drives[i];
    EXPECT_TRUE(roots.insert(d.Root).second) << d.Root;
    EXPECT_GT(d.Total, 0) << d.Root;
    EXPECT_GE(d.Free, 0) << d.Root;
    EXPECT_LE(d.Free, d.Total) << d.Root;
    if (i > 0) {
      EXPECT_LT(drives[i - 1].Root, d.Root);
    }
    // Every drive is a folder that can be listed.
    struct stat st;
    EXPECT_EQ(::stat(d.Root.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << d.Root;
  }
}

TEST(HostPlatform, FactoryGivesTheLinuxBackend) {
  auto p = kelvaro::hostPlatform();
  ASSERT_NE(p, nullptr);
  // The factory's result must have HostPlatform as its dynamic type.
  EXPECT_NE(dynamic_cast<HostPlatform*>(p.get()), nullptr);
}

}  // namespace
