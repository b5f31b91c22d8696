// Readers during a scan, under ThreadSanitizer in the concurrency run.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "index/index.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;

namespace {

void makeTree(const testkit::TempDir& t) {
  // Gives 12*12*6 = 864 files in 1 + 12 + 144 = 157 folders. Each file's size, 1 + a*1000 + b*10 +
  // c, is distinct and never zero.
  for (int a = 0; a < 12; a++)
    for (int b = 0; b < 12; b++)
      for (int c = 0; c < 6; c++)
        testkit::writeSparse(t / ("a" + std::to_string(a) + "/b" + std::to_string(b) + "/f" + std::to_string(c) + ".jpg"),
                             1 + a * 1000 + b * 10 + c);
}

TEST(ScannerConcurrency, ReadersNeverSeeTotalsAboveTheFinalOnes) {
  testkit::TempDir t;
  makeTree(t);
  HostPlatform p;
  Index ix(p);
  for (int round = 0; round < 3; round++) {
    std::atomic<bool> done{false};
    // The biggest size a reader observed for each path during the scan, later compared with the
    // final sizes.
    std::map<std::string, int64_t> maxSeen;  // path -> biggest size a reader saw
    int64_t statusReads = 0;
    std::thread reader([&] {
      while (!done.load()) {
        // The reader takes the shared side of ix.mu while walking current, the category lists and
        // every node. The scan has to publish its changes in a way ThreadSanitizer accepts
        // alongside this.
        std::shared_lock lock(ix.mu);
        (void)ix.current();
        for (auto& [cat, list] : ix.cats)
          for (const Item& it : list) statusReads += it.size > 0;
        std::vector<Node*> todo(ix.roots.begin(), ix.roots.end());
        while (!todo.empty()) {
          Node* n = todo.back();
          todo.pop_back();
          int64_t& m = maxSeen[n->path()];
          m = std::max(m, n->size.load());
          for (Node* k : n->kids()) todo.push_back(k);
        }
      }
    });
    std::thread stopper([&] {
      // In the last round the stop may land before, during or after the scan's start, so that
      // round's tree may be partial.
      if (round == 2) ix.stop = true;  // a stop racing with the start of the scan
    });
    ix.scan({t.path()});
    done = true;
    reader.join();
    stopper.join();

    std::shared_lock lock(ix.mu);
    // 157 folders means the tree is complete, and only then are the final totals a fair bound.
    if (round < 2 || ix.nDirs == 157) {
      EXPECT_EQ(ix.nFiles, 864);
      for (auto& [p, seen] : maxSeen) {
        Node* n = ix.find(p);
        ASSERT_NE(n, nullptr) << p;
        // A size seen mid-scan never exceeds the final one, so folder totals only grow while a
        // scan runs.
        EXPECT_LE(seen, n->size.load()) << p;
      }
    }
    EXPECT_FALSE(ix.running);
    EXPECT_TRUE(ix.hasEnded);
  }
}

TEST(ScannerConcurrency, RemovalDuringAScanKeepsTotalsConsistent) {
  testkit::TempDir t;
  makeTree(t);
  HostPlatform p;
  Index ix(p);
  ix.scan({t.path()});
  int64_t total;
  {
    std::shared_lock lock(ix.mu);
    total = ix.roots[0]->size;
  }
  // A second scan while the files of folder a0 are removed from the index over and
  // over; afterwards every folder's total equals its own bytes plus its subfolders'.
  std::atomic<bool> done{false};
  std::thread remover([&] {
    while (!done.load()) ix.removed({{t / "a0/b0/f0.jpg", 1}}, {t / "a1/b1"});
  });
  ix.scan({t.path()});
  done = true;
  remover.join();
  std::shared_lock lock(ix.mu);
  std::vector<Node*> todo(ix.roots.begin(), ix.roots.end());
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    // Each folder's totals must equal its own bytes and files plus its subfolders' totals, even
    // after removals that ran during the scan.
    int64_t size = n->own, files = n->ownN;
    for (Node* k : n->kids()) {
      size += k->size;
      files += k->files;
      todo.push_back(k);
    }
    EXPECT_EQ(n->size.load(), size) << n->path();
    EXPECT_EQ(n->files.load(), files) << n->path();
  }
  // With removals applied, the root can only be smaller than or equal to the first full scan's
  // total.
  EXPECT_LE(ix.roots[0]->size.load(), total);
}

}  // namespace
