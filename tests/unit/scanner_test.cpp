/*
 * Runs Index::scan over temporary trees and checks the results under a shared lock on ix.mu. The
 * checks cover the run counters, the root nodes, per-folder size and file totals, the order of
 * subfolders, system-area flags, the per-category item lists and the big heap. Platform subclasses
 * change what the scan sees: one sets ix->stop after a chosen number of folder listings, and
 * another lists the same oversized folder for any path. The helpers child, names and contains look
 * up nodes and items by name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "index/index.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::TempDir;

namespace {

// A linear search among the subfolders. It returns nullptr when no subfolder has that name, which
// is how tests show that a link was not followed.
Node* child(Node* n, std::string_view name) {
  for (Node* k : n->kids())
    if (k->name() == name) return k;
  return nullptr;
}

std::vector<std::string> names(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& it : items) out.emplace_back(it.name());
  return out;
}

bool contains(const std::vector<Item>& items, std::string_view name) {
  return std::any_of(items.begin(), items.end(), [&](const Item& it) { return it.name() == name; });
}

TEST(Scanner, WorkerCount) {
  // Twice the CPU count, at least 4 and at most 16: 3 gives 6 and 64 gives 16.
  const std::pair<int, int> cases[] = {{1, 4}, {2, 4}, {3, 6}, {6, 12}, {8, 16}, {64, 16}};
  for (auto [cpus, want] : cases) EXPECT_EQ(Index::workerCount(cpus), want) << cpus;
}

TEST(Scanner, EmptyRootList) {
  HostPlatform p;
  Index ix(p);
  ix.scan({});
  std::shared_lock lock(ix.mu);
  EXPECT_TRUE(ix.roots.empty());
  EXPECT_FALSE(ix.running);
  EXPECT_TRUE(ix.hasEnded);
  EXPECT_EQ(ix.nFiles + ix.nDirs + ix.nBytes + ix.errors, 0);
  EXPECT_EQ(ix.current(), "");
}

TEST(Scanner, MissingRootIsKeptWithZeroTotals) {
  TempDir t;
  HostPlatform p;
  Index ix(p);
  ix.scan({t / "missing"});
  std::shared_lock lock(ix.mu);
  ASSERT_EQ(ix.roots.size(), 1u);
  // A missing root counts as one error, yet it still gets a node named exactly as given, with zero
  // totals.
  EXPECT_EQ(ix.errors, 1);
  EXPECT_EQ(ix.nDirs, 0);
  EXPECT_EQ(ix.roots[0]->size, 0);
  EXPECT_EQ(ix.roots[0]->files, 0);
  EXPECT_EQ(ix.roots[0]->name(), t / "missing");
}

TEST(Scanner, TotalsOrderAndSystemAreas) {
  TempDir t;
  std::string r = t / "root";
  testkit::writeFile(r + "/top.txt", std::string(10, 'x'));
  testkit::writeFile(r + "/photos/a.jpg", std::string(100, 'x'));
  testkit::writeFile(r + "/photos/b.JPG", std::string(300, 'x'));
  testkit::writeFile(r + "/photos/2020/c.png", std::string(50, 'x'));
  testkit::writeFile(r + "/big/movie.mkv", std::string(5000, 'x'));
  testkit::writeFile(r + "/Windows/sys.dll", std::string(20, 'x'));
  testkit::writeFile(r + "/Windows/note.txt", std::string(7, 'x'));
  testkit::writeFile(r + "/usr/share/doc.pdf", std::string(9, 'x'));
  testkit::writeFile(r + "/code/proj/.git/objects/pack.zip", std::string(4000, 'x'));
  testkit::writeFile(r + "/code/proj/main.md", std::string(3, 'x'));
  testkit::writeFile(r + "/code/Windows/readme.txt", std::string(4, 'x'));  // not directly in a root
  testkit::writeFile(r + "/odd/bad\xff name\n.txt", std::string(2, 'x'));
  testkit::setMod(r + "/photos/a.jpg", 1000);
  testkit::setMod(r + "/photos/b.JPG", 3000);
  testkit::setMod(r + "/photos/2020/c.png", 2000);
  ASSERT_EQ(symlink("..", (r + "/photos/loop").c_str()), 0);  // a link back up: never followed
  // Neither link is counted: the file link does not add a thirteenth file, and the loop link is
  // not entered.
  ASSERT_EQ(symlink((r + "/big/movie.mkv").c_str(), (r + "/movie-link.mkv").c_str()), 0);

  HostPlatform p;
  Index ix(p);
  // A trailing slash stays in the root's name and path.
  ix.scan({r + "/"});  // the root is kept exactly as given
  std::shared_lock lock(ix.mu);

  EXPECT_FALSE(ix.running);
  EXPECT_TRUE(ix.hasEnded);
  EXPECT_EQ(ix.errors, 0);
  // Twelve regular files in 13 folders, counting the root, .git and objects, and the odd name with
  // an invalid byte and a newline.
  EXPECT_EQ(ix.nFiles, 12);
  EXPECT_EQ(ix.nBytes, 10 + 100 + 300 + 50 + 5000 + 20 + 7 + 9 + 4000 + 3 + 4 + 2);
  EXPECT_EQ(ix.nDirs, 13);
  ASSERT_EQ(ix.roots.size(), 1u);
  Node* root = ix.roots[0];
  EXPECT_EQ(root->name(), r + "/");
  EXPECT_EQ(root->path(), r + "/");
  EXPECT_EQ(root->size, ix.nBytes);
  EXPECT_EQ(root->files, 12);
  // Only top.txt lies directly in the root, so the root owns 10 bytes in 1 file.
  EXPECT_EQ(root->own, 10);
  EXPECT_EQ(root->ownN, 1);

  // Every folder: totals add up and subfolders come biggest first.
  std::vector<Node*> todo{root};
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    auto kids = n->kids();
    int64_t size = n->own, files = n->ownN;
    for (size_t i = 0; i < kids.size(); i++) {
      size += kids[i]->size;
      files += kids[i]->files;
      if (i > 0) EXPECT_GE(kids[i - 1]->size, kids[i]->size);
      todo.push_back(kids[i]);
    }
    EXPECT_EQ(n->size, size) << n->path();
    EXPECT_EQ(n->files, files) << n->path();
  }
  // big holds 5000 bytes, more than code's 4000+3+4 = 4007, so it sorts first.
  EXPECT_EQ(root->kids().front()->name(), "big");

  Node* photos = child(root, "photos");
  ASSERT_TRUE(photos);
  EXPECT_EQ(photos->path(), r + "/photos");
  // 100 + 300 + 50 = 450, with the loop link adding nothing.
  EXPECT_EQ(photos->size, 450);
  EXPECT_EQ(child(photos, "loop"), nullptr);

  // System areas: a Windows-named folder directly in the root, the Linux system
  // folders, and a managed folder anywhere; not a Windows folder deeper down.
  EXPECT_TRUE(child(root, "Windows")->sys);
  EXPECT_TRUE(child(child(root, "usr"), "share")->sys);
  Node* proj = child(child(root, "code"), "proj");
  EXPECT_FALSE(proj->sys);
  EXPECT_TRUE(child(child(proj, ".git"), "objects")->sys);
  EXPECT_FALSE(child(child(root, "code"), "Windows")->sys);
  EXPECT_FALSE(root->sys);

  // Category lists: newest first, nothing from system areas.
  ASSERT_TRUE(ix.cats.contains("images"));
  // Newest first by modification time: 3000, 2000, 1000.
  EXPECT_EQ(names(ix.cats.at("images")), (std::vector<std::string>{"b.JPG", "c.png", "a.jpg"}));
  // note.txt lies in the root-level Windows folder and doc.pdf under usr/share, both system areas.
  // readme.txt sits in code/Windows, which is not one.
  EXPECT_FALSE(contains(ix.cats.at("docs"), "note.txt"));
  EXPECT_FALSE(contains(ix.cats.at("docs"), "doc.pdf"));
  EXPECT_TRUE(contains(ix.cats.at("docs"), "readme.txt"));
  EXPECT_TRUE(contains(ix.cats.at("docs"), "main.md"));
  EXPECT_TRUE(contains(ix.cats.at("docs"), "bad\xff name\n.txt"));
  EXPECT_FALSE(ix.cats.contains("archives"));  // its only file lies in .git
  EXPECT_FALSE(ix.cats.contains("apps"));
  // The heap takes every file, system areas included.
  EXPECT_EQ(ix.big.Len(), 12u);
  EXPECT_TRUE(contains(ix.big.items(), "pack.zip"));
  // An item's path is its folder's path, a slash and its name.
  for (const Item& it : ix.cats.at("images")) EXPECT_EQ(it.path(), it.dir->path() + "/" + std::string(it.name()));
}

TEST(Scanner, RootWhoseNameIsInASetIsNoSystemArea) {
  TempDir t;
  testkit::writeFile(t / "node_modules/pkg/x.txt", "1");
  testkit::writeFile(t / "node_modules/y.txt", "22");
  HostPlatform p;
  Index ix(p);
  // The root itself is never flagged, nor is pkg below it, so both files reach the docs list.
  ix.scan({t / "node_modules"});
  std::shared_lock lock(ix.mu);
  EXPECT_FALSE(ix.roots[0]->sys);
  EXPECT_FALSE(child(ix.roots[0], "pkg")->sys);
  EXPECT_EQ(ix.cats.at("docs").size(), 2u);
}

TEST(Scanner, RootGivenTwiceIsScannedTwice) {
  TempDir t;
  testkit::writeFile(t / "a/f.txt", "abc");
  HostPlatform p;
  Index ix(p);
  // Overlapping roots are both scanned in full, so f.txt is counted and listed twice.
  ix.scan({t.path(), t / "a"});
  std::shared_lock lock(ix.mu);
  ASSERT_EQ(ix.roots.size(), 2u);
  EXPECT_EQ(ix.nFiles, 2);
  EXPECT_EQ(ix.cats.at("docs").size(), 2u);
}

TEST(Scanner, UnreadableFolderCountsAsError) {
  TempDir t;
  testkit::writeFile(t / "open/a.txt", "a");
  testkit::writeFile(t / "closed/b.txt", "bb");
  ASSERT_EQ(chmod((t / "closed").c_str(), 0), 0);
  HostPlatform p;
  Index ix(p);
  {
    // The scope limits the plain-user change to this scan.
    testkit::AsPlainUser plain;
    ix.scan({t.path()});
  }
  std::shared_lock lock(ix.mu);
  // The closed folder counts as one error and keeps a node with zero size and no subfolders.
  EXPECT_EQ(ix.errors, 1);
  EXPECT_EQ(ix.nFiles, 1);
  Node* closed = child(ix.roots[0], "closed");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->size, 0);
  EXPECT_TRUE(closed->kids().empty());
}

// Stops the scan from inside after a number of listings, so the test does not
// depend on timing.
class StoppingPlatform : public HostPlatform {
 public:
  Index* ix = nullptr;
  // Atomic because listings may run on several workers at once. stop is set exactly when the count
  // reaches stopAfter.
  std::atomic<int> listings{0};
  // Large enough never to be reached. Setting -1 also disables stopping, because the count starts
  // at 1 and only grows.
  int stopAfter = 1 << 30;
  Result<std::vector<Entry>> listDir(const std::string& p) override {
    if (++listings == stopAfter) ix->stop = true;
    return HostPlatform::listDir(p);
  }
};

TEST(Scanner, StopKeepsASortedPartialTreeAndTheNextScanStartsClean) {
  TempDir t;
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 5; j++)
      testkit::writeSparse(t / ("d" + std::to_string(i) + "/e" + std::to_string(j) + "/f.bin"), (i + 1) * (j + 1));
  StoppingPlatform p;
  Index ix(p);
  p.ix = &ix;
  p.stopAfter = 20;
  ix.scan({t.path()});
  {
    std::shared_lock lock(ix.mu);
    EXPECT_FALSE(ix.running);
    EXPECT_TRUE(ix.hasEnded);
    EXPECT_TRUE(ix.stop);
    // A full tree has 1 + 40 + 200 = 241 folders. Stopping at the 20th listing leaves at least 20
    // but fewer than that.
    EXPECT_GE(ix.nDirs, 20);
    EXPECT_LT(ix.nDirs, 241);
    auto kids = ix.roots[0]->kids();
    for (size_t i = 1; i < kids.size(); i++) EXPECT_GE(kids[i - 1]->size, kids[i]->size);
    // No current path is left once a stopped scan has ended.
    EXPECT_EQ(ix.current(), "");
  }
  p.stopAfter = -1;
  // The next scan clears stop and completes: 241 folders and 200 files.
  ix.scan({t.path()});
  std::shared_lock lock(ix.mu);
  EXPECT_FALSE(ix.stop);
  EXPECT_EQ(ix.nDirs, 241);
  EXPECT_EQ(ix.nFiles, 200);
  EXPECT_EQ(ix.roots[0]->files, 200);
}

TEST(Scanner, CategoryListsStopAtTheCapButTotalsDoNot) {
  // A platform that presents one folder with more files of one category than a list
  // may hold.
  class WidePlatform : public HostPlatform {
   public:
    // Lists the same kCategoryCap+5 plain files for any path, each with its index in the field
    // checked as mod below.
    Result<std::vector<Entry>> listDir(const std::string&) override {
      std::vector<Entry> out(kCategoryCap + 5);
      for (size_t i = 0; i < out.size(); i++) out[i] = Entry{"f" + std::to_string(i) + ".txt", false, 1, int64_t(i), false};
      return out;
    }
  } p;
  Index ix(p);
  ix.scan({"/virtual"});
  std::shared_lock lock(ix.mu);
  // The list stops filling at the cap in listing order, so the last five entries are dropped.
  // After newest-first sorting, the front is entry kCategoryCap-1.
  EXPECT_EQ(ix.cats.at("docs").size(), kCategoryCap);
  EXPECT_EQ(ix.roots[0]->files, int64_t(kCategoryCap + 5));
  // The heap keeps 1000 items even though the folder holds more files.
  EXPECT_EQ(ix.big.Len(), 1000u);
  EXPECT_EQ(ix.cats.at("docs").front().mod, int64_t(kCategoryCap - 1));  // newest first
}

}  // namespace
