// The storage index: the folder tree with totals, the category lists and the heap of
// the biggest files, filled by scan() and kept in step with deletions by removed().
//
// Locks, always in this order: the index's reader-writer lock `mu`, then at most one
// folder's lock. Folder totals change only by atomic additions, so scan workers add to
// every ancestor without locking it while readers watch the totals grow.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "index/big_heap.hpp"
#include "index/node.hpp"

namespace kelvaro {

class Platform;

inline constexpr size_t kCategoryCap = 400000;

class Index {
 public:
  explicit Index(Platform& platform) : platform_(platform) {}
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // Guarded by mu.
  mutable std::shared_mutex mu;
  std::vector<Node*> roots;
  std::map<std::string, std::vector<Item>, std::less<>> cats;
  BigHeap big;
  std::chrono::steady_clock::time_point started{};
  std::chrono::steady_clock::time_point ended{};
  bool hasStarted = false;
  bool hasEnded = false;
  bool running = false;
  std::shared_ptr<Generation> gen;  // owns every node and kept name of the latest scan

  std::atomic<bool> stop{false};
  std::atomic<int64_t> nFiles{0};
  std::atomic<int64_t> nDirs{0};
  std::atomic<int64_t> nBytes{0};
  std::atomic<int64_t> errors{0};

  // The folder the scan began to list most recently, "" when no scan runs. Call it
  // with `mu` held (for reading), which keeps that folder's generation alive.
  std::string current() const;

  // One whole scan of the given roots; returns when it has ended, stopped or not.
  void scan(const std::vector<std::string>& rootPaths);

  // The folder at `path`, or nullptr. The caller holds `mu`.
  Node* find(std::string_view path) const;

  // Forgets deleted files (path to the size measured before deletion) and folders.
  void removed(const std::map<std::string, int64_t>& files, const std::vector<std::string>& folders);

  // Workers a scan runs: twice the available processors, clamped to 4..16.
  static int workerCount(int processors);

 private:
  friend class Scanner;
  Platform& platform_;
  // Keeps a removal apart from a worker that is setting a folder's totals and adding
  // them up the parent chain: workers hold it shared for that step, removed() holds it
  // exclusively. So a removal never subtracts a file from a folder that has not been
  // listed yet, and a worker never adds above a folder that a removal took out.
  std::shared_mutex treeMu_;
  std::atomic<const Node*> currentNode_{nullptr};
};

// Sorts the subfolders of n and of every folder below it by size, biggest first.
void sortTree(Node* n);

}  // namespace kelvaro
