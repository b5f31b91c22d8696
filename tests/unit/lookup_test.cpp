// find and removed on a scanned tree (POSIX paths: folders match in exact letter case).
#include <gtest/gtest.h>

#include "index/index.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::TempDir;

namespace {

struct Scanned {
  TempDir t;
  HostPlatform p;
  Index ix{p};
  Scanned() {
    testkit::writeFile(t / "data/a/f10.txt", std::string(10, 'x'));
    testkit::writeFile(t / "data/a/deep/g.jpg", std::string(100, 'x'));
    testkit::writeFile(t / "data/ab/h.txt", std::string(7, 'x'));
    testkit::writeFile(t / "data/Photos/p.jpg", std::string(3, 'x'));
    testkit::writeFile(t / "data/photos/q.jpg", std::string(5, 'x'));
    testkit::writeFile(t / "other/x/y.txt", "1");
    ix.scan({t / "data", t / "other", t / "data/a"});
  }
  Node* find(const std::string& p) {
    std::shared_lock lock(ix.mu);
    return ix.find(p);
  }
  int64_t listed(const std::string& cat) {
    std::shared_lock lock(ix.mu);
    return ix.cats.contains(cat) ? int64_t(ix.cats.at(cat).size()) : -1;
  }
};

TEST(Lookup, FindsFoldersOnly) {
  Scanned s;
  const std::string d = s.t / "data";
  ASSERT_NE(s.find(d), nullptr);
  EXPECT_TRUE(s.find(d)->isRoot());
  EXPECT_EQ(s.find(d + "/a/")->path(), d + "/a");
  EXPECT_EQ(s.find(d + "//a/./deep/..")->path(), d + "/a");
  EXPECT_FALSE(s.find(d + "/a")->isRoot());  // the first root that holds the path wins
  EXPECT_EQ(s.find(d + "/a/deep")->name(), "deep");
  EXPECT_EQ(s.find(s.t / "other/x")->name(), "x");
  EXPECT_NE(s.find(d + "/Photos"), s.find(d + "/photos"));
  const std::string none[] = {"", d + "/a/f10.txt", d + "/A", d + "/missing", s.t.path(), "/", "relative"};
  for (const std::string& p : none) EXPECT_EQ(s.find(p), nullptr) << p;
}

TEST(Lookup, RemovedFileLowersEveryTotalOnce) {
  Scanned s;
  const std::string d = s.t / "data";
  Node* a = s.find(d + "/a");
  Node* root = s.find(d);
  int64_t rootSize = root->size, filesBefore = s.ix.nFiles, bytesBefore = s.ix.nBytes;
  s.ix.removed({{d + "/a/f10.txt", 10}}, {});
  EXPECT_EQ(a->own, 0);
  EXPECT_EQ(a->ownN, 0);
  EXPECT_EQ(a->size, 100);
  EXPECT_EQ(root->size, rootSize - 10);
  EXPECT_EQ(s.ix.nFiles, filesBefore);  // scan counters report what the scan counted
  EXPECT_EQ(s.ix.nBytes, bytesBefore);
  EXPECT_EQ(s.listed("docs"), 2);  // h.txt and y.txt: f10.txt leaves under both roots that hold it
}

TEST(Lookup, RemovedFolderTakesItsSubtreeAndNotItsNeighbours) {
  Scanned s;
  const std::string d = s.t / "data";
  Node* root = s.find(d);
  int64_t rootSize = root->size;
  // The folder, and a file inside it: the ancestors lose the folder's size once.
  s.ix.removed({{d + "/a/deep/g.jpg", 100}}, {d + "/a", d + "/Photos"});
  EXPECT_EQ(s.find(d + "/a"), nullptr);
  EXPECT_EQ(s.find(d + "/Photos"), nullptr);
  ASSERT_NE(s.find(d + "/ab"), nullptr);
  ASSERT_NE(s.find(d + "/photos"), nullptr);
  EXPECT_EQ(root->size, rootSize - 110 - 3);
  EXPECT_EQ(root->files, 2);
  std::shared_lock lock(s.ix.mu);
  std::vector<std::string> left;
  for (const Item& it : s.ix.big.items()) left.push_back(it.path());
  std::sort(left.begin(), left.end());
  // Items of every root under the removed folders leave the lists and the heap.
  EXPECT_EQ(left, (std::vector<std::string>{d + "/ab/h.txt", d + "/photos/q.jpg", s.t / "other/x/y.txt"}));
  for (size_t i = 1; i < s.ix.big.Len(); i++) EXPECT_LE(s.ix.big.items()[(i - 1) / 2].size, s.ix.big.items()[i].size);
}

TEST(Lookup, RootsAreNeverRemoved) {
  Scanned s;
  s.ix.removed({}, {s.t / "data", s.t / "other"});
  EXPECT_NE(s.find(s.t / "data"), nullptr);
  EXPECT_EQ(s.find(s.t / "other")->files, 1);
}

}  // namespace
