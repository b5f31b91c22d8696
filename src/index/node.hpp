// The records of the index: folders (Node) and kept files (Item).
//
// Ownership: every scan allocates its nodes, their subfolder arrays and the names of
// kept files from one Generation, an arena held by std::shared_ptr. Whoever keeps a
// node or an item beyond the index lock holds the generation; nodes and items need no
// reference counts of their own and are trivially destructible.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvaro {

// A lock of four bytes for each folder. It is held only to copy or replace a folder's
// subfolder array and own totals, a few instructions, so spinning beats sleeping.
class TinyLock {
 public:
  void lock() {
    while (v_.exchange(1, std::memory_order_acquire) != 0)
      while (v_.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
  }
  void unlock() { v_.store(0, std::memory_order_release); }

 private:
  std::atomic<int32_t> v_{0};
};

struct Node {
  const char* name_ = nullptr;  // in the generation, NUL-terminated
  uint32_t nameLen_ = 0;
  uint32_t nKids_ = 0;          // guarded by mu
  Node* parent = nullptr;
  Node** kids_ = nullptr;       // guarded by mu; in the generation
  int64_t own = 0;              // guarded by mu
  int64_t ownN = 0;             // guarded by mu
  std::atomic<int64_t> size{0};
  std::atomic<int64_t> files{0};
  bool sys = false;
  // Both guarded by the index's tree lock (see Index): the folder has been listed by
  // the scan; the folder was taken out of the tree by a removal.
  bool listed = false;
  bool detached = false;
  mutable TinyLock mu;

  std::string_view name() const { return {name_, nameLen_}; }
  bool isRoot() const { return parent == nullptr; }
  // The full path, rebuilt on demand from the names up the parent chain: a root's is
  // its name as given; below it, the parent's path joined with the name.
  std::string path() const;
  // A copy of the subfolder list, taken under the folder's lock.
  std::vector<Node*> kids() const;
};

struct Item {
  Node* dir = nullptr;
  const char* name_ = nullptr;  // in the generation, NUL-terminated
  int64_t size = 0;
  int64_t mod = 0;
  uint32_t nameLen_ = 0;  // kept so that searches need not measure every name; 0: unknown

  std::string_view name() const { return {name_, nameLen_ ? nameLen_ : std::strlen(name_)}; }
  std::string path() const;
};

// The arena of one scan. Allocation is per thread through Arena, which takes
// blocks from the generation under its lock and hands out memory without one.
class Generation {
 public:
  Generation() = default;
  Generation(const Generation&) = delete;
  Generation& operator=(const Generation&) = delete;
  ~Generation();

  char* takeBlock(size_t bytes);

 private:
  std::mutex mu_;
  std::vector<char*> blocks_;
};

class Arena {
 public:
  explicit Arena(Generation& g) : gen_(&g) {}
  void* alloc(size_t bytes, size_t align);
  const char* copyName(std::string_view s);
  Node* newNode(std::string_view name, Node* parent, bool sys);
  Node** newKids(size_t n);

 private:
  Generation* gen_;
  char* cur_ = nullptr;
  size_t left_ = 0;
};

}  // namespace kelvaro
