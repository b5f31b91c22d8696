// The parallel scan.
//
// Workers share one last-in-first-out stack of folders. A folder is "pending" from
// the moment it is pushed until it has been listed and its subfolders pushed, so the
// pending count reaches zero only when no folder waits or is being listed: then every
// worker ends. Taking the newest folder first keeps the walk roughly depth-first,
// which keeps the stack short and the directory caches warm.
//
// Per folder a worker lists it, creates its subfolder nodes, sets its own totals
// under the folder's lock, adds its totals to every ancestor by atomic additions, and
// takes the index's write lock once to offer the folder's files to the heap and the
// category lists. Names of files are copied into the generation only for files that
// are kept.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/text.hpp"
#include "index/categories.hpp"
#include "index/index.hpp"
#include "platform/platform.hpp"

namespace kelvaro {

int Index::workerCount(int processors) { return std::clamp(2 * processors, 4, 16); }

std::string Index::current() const {
  const Node* n = currentNode_.load(std::memory_order_acquire);
  return n ? n->path() : std::string();
}

void sortTree(Node* root) {
  // Iterative: folder trees can be deeper than the call stack. Sizes are read once
  // into a snapshot, as a concurrent removal may change them during the sort.
  std::vector<Node*> todo{root};
  std::vector<std::pair<int64_t, Node*>> snap;
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    std::vector<Node*> kids;
    {
      std::lock_guard lock(n->mu);
      snap.clear();
      for (uint32_t i = 0; i < n->nKids_; i++)
        snap.emplace_back(n->kids_[i]->size.load(std::memory_order_relaxed), n->kids_[i]);
      std::sort(snap.begin(), snap.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      for (uint32_t i = 0; i < n->nKids_; i++) n->kids_[i] = snap[i].second;
      kids.assign(n->kids_, n->kids_ + n->nKids_);
    }
    todo.insert(todo.end(), kids.rbegin(), kids.rend());
  }
}

class Scanner {
 public:
  Scanner(Index& ix, Generation& gen) : ix_(ix), gen_(gen) {}

  void run(const std::vector<Node*>& roots, int workers) {
    for (Node* r : roots) stack_.push_back(r);
    pending_ = int64_t(roots.size());
    std::vector<std::thread> pool;
    pool.reserve(size_t(workers));
    for (int i = 0; i < workers; i++) pool.emplace_back([this] { work(); });
    for (auto& t : pool) t.join();
  }

 private:
  struct File {
    size_t entry;  // index into the listing
    std::string_view cat;
    const char* name = nullptr;
  };

  void work() {
    Arena arena(gen_);
    std::vector<File> files;
    std::vector<Node*> subs;
    for (;;) {
      Node* n;
      {
        std::unique_lock lock(stackMu_);
        wake_.wait(lock, [&] { return !stack_.empty() || pending_ == 0; });
        if (stack_.empty()) return;
        n = stack_.back();
        stack_.pop_back();
      }
      process(n, arena, files, subs);
      finish();
    }
  }

  void finish() {
    std::lock_guard lock(stackMu_);
    if (--pending_ == 0) wake_.notify_all();
  }

  void pushAll(const std::vector<Node*>& subs) {
    if (subs.empty()) return;
    {
      std::lock_guard lock(stackMu_);
      stack_.insert(stack_.end(), subs.begin(), subs.end());
      pending_ += int64_t(subs.size());
    }
    if (subs.size() == 1) wake_.notify_one();
    else wake_.notify_all();
  }

  static bool systemArea(const Node* parent, std::string_view name) {
    if (parent->sys) return true;
    std::string low = text::lower(name);
    return isManagedFolder(low) || (parent->isRoot() && isSystemFolder(low));
  }

  void process(Node* n, Arena& arena, std::vector<File>& files, std::vector<Node*>& subs) {
    if (ix_.stop.load(std::memory_order_relaxed)) return;
    std::string dirPath = n->path();
    ix_.currentNode_.store(n, std::memory_order_release);
    auto listing = ix_.platform_.listDir(dirPath);
    if (!listing) {
      ix_.errors.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    ix_.nDirs.fetch_add(1, std::memory_order_relaxed);

    const std::vector<Entry>& entries = *listing;
    files.clear();
    subs.clear();
    int64_t bytes = 0;
    int64_t heapHint = heapMin_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < entries.size(); i++) {
      const Entry& e = entries[i];
      if (e.Skip) continue;
      if (e.Dir) {
        subs.push_back(arena.newNode(e.Name, n, systemArea(n, e.Name)));
        continue;
      }
      File f{i, n->sys ? std::string_view{} : catOf(e.Name)};
      // Copy names ahead of the lock for files that will probably be kept; the
      // decision itself is made under the lock.
      if (!f.cat.empty() || heapHint < 0 || e.Size > heapHint) f.name = arena.copyName(e.Name);
      files.push_back(f);
      bytes += e.Size;
    }
    int64_t count = int64_t(files.size());

    Node** kids = subs.empty() ? nullptr : arena.newKids(subs.size());
    std::copy(subs.begin(), subs.end(), kids);
    {
      std::shared_lock tree(ix_.treeMu_);
      {
        std::lock_guard lock(n->mu);
        n->kids_ = kids;
        n->nKids_ = uint32_t(subs.size());
        n->own = bytes;
        n->ownN = count;
        n->listed = true;
      }
      for (Node* p = n; p; p = p->parent) {
        p->size.fetch_add(bytes, std::memory_order_relaxed);
        p->files.fetch_add(count, std::memory_order_relaxed);
        if (p->detached) break;  // taken out of the tree: nothing above it counts it
      }
    }
    ix_.nFiles.fetch_add(count, std::memory_order_relaxed);
    ix_.nBytes.fetch_add(bytes, std::memory_order_relaxed);

    if (count > 0) {
      std::unique_lock lock(ix_.mu);
      for (File& f : files) {
        const Entry& e = entries[f.entry];
        Item it{n, f.name, e.Size, e.Mod, uint32_t(e.Name.size())};
        if (ix_.big.wouldAdmit(e.Size)) {
          if (!it.name_) it.name_ = f.name = arena.copyName(e.Name);
          ix_.big.offer(it);
        }
        if (!f.cat.empty()) {
          auto list = ix_.cats.find(f.cat);
          if (list == ix_.cats.end()) list = ix_.cats.emplace(std::string(f.cat), std::vector<Item>{}).first;
          if (list->second.size() < kCategoryCap) list->second.push_back(it);
        }
      }
      heapMin_.store(ix_.big.Len() < kBigHeapCap ? -1 : ix_.big.items()[0].size, std::memory_order_relaxed);
    }
    pushAll(subs);
  }

  Index& ix_;
  Generation& gen_;
  std::mutex stackMu_;
  std::condition_variable wake_;
  std::vector<Node*> stack_;
  int64_t pending_ = 0;
  // The heap's smallest size once it is full (-1 before): only a hint for copying
  // names early, since a removal may lower it at any time.
  std::atomic<int64_t> heapMin_{-1};
};

void Index::scan(const std::vector<std::string>& rootPaths) {
  auto g = std::make_shared<Generation>();
  {
    std::unique_lock lock(mu);
    cats.clear();
    roots.clear();
    big = BigHeap();
    gen = g;
    started = std::chrono::steady_clock::now();
    hasStarted = true;
    hasEnded = false;
    running = true;
  }
  stop.store(false);
  nFiles.store(0);
  nDirs.store(0);
  nBytes.store(0);
  errors.store(0);

  Arena arena(*g);
  std::vector<Node*> newRoots;
  newRoots.reserve(rootPaths.size());
  for (const std::string& p : rootPaths) newRoots.push_back(arena.newNode(p, nullptr, false));
  {
    std::unique_lock lock(mu);
    roots = newRoots;
  }

  Scanner(*this, *g).run(newRoots, workerCount(platform_.processorCount()));

  for (Node* r : newRoots) sortTree(r);

  std::unique_lock lock(mu);
  for (auto& [key, list] : cats)
    std::sort(list.begin(), list.end(), [](const Item& a, const Item& b) { return a.mod > b.mod; });
  ended = std::chrono::steady_clock::now();
  hasEnded = true;
  running = false;
  // Cleared under the lock, so that no reader can meet a folder of this generation
  // after the next scan has dropped it.
  currentNode_.store(nullptr, std::memory_order_release);
}

}  // namespace kelvaro
