#include "dupes/dupe_job.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <shared_mutex>
#include <system_error>
#include <unordered_map>

#include "index/index.hpp"
#include "platform/platform.hpp"

namespace kelvaro {
namespace {

struct cand {
  int64_t size = 0;
  std::vector<const Item*> items;
};

std::string hex(const Sha256& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : d) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Items grouped by a digest, in the order the digests were first seen.
using Buckets = std::vector<std::vector<const Item*>>;

Buckets byDigest(Platform& p, const std::vector<const Item*>& items, int64_t size, bool full,
                 std::atomic<int64_t>* readCount) {
  Buckets out;
  std::unordered_map<std::string, size_t> at;
  for (const Item* it : items) {
    std::string d = hashPart(p, it->path(), size, full);
    if (readCount) readCount->fetch_add(size, std::memory_order_relaxed);
    if (d.empty()) continue;
    auto [pos, fresh] = at.try_emplace(std::move(d), out.size());
    if (fresh) out.emplace_back();
    out[pos->second].push_back(it);
  }
  return out;
}

}  // namespace

std::string hashPart(Platform& p, const std::string& path, int64_t size, bool full) {
  std::vector<ByteRange> ranges;
  if (full) {
    ranges.push_back({0, -1});
  } else {
    ranges.push_back({0, std::min(size, kDupeEdge)});
    if (size > 2 * kDupeEdge) ranges.push_back({-kDupeEdge, kDupeEdge});
  }
  auto d = p.hashFile(path, ranges);
  return d ? hex(*d) : std::string();
}

bool dupeJob::begin() {
  std::lock_guard lock(mu);
  if (running) return false;
  running = true;
  done = false;
  groups.reset();
  // Restarted under the lock so that no reply shows a new search with old counts.
  total = 0;
  read = 0;
  return true;
}

void dupeJob::run(Index& ix) {
  if (begin()) search(ix);
}

void dupeJob::start(Index& ix) {
  if (!begin()) return;
  std::lock_guard lock(taskMu_);
  if (task_.joinable()) task_.join();  // that search has already published its end
  try {
    task_ = std::thread([this, &ix] { search(ix); });
  } catch (const std::system_error&) {
    // No thread to search on: back to where the search would have ended, empty.
    std::lock_guard jobLock(mu);
    running = false;
    done = true;
  }
}

void dupeJob::wait() {
  std::lock_guard lock(taskMu_);
  if (task_.joinable()) task_.join();
}

void dupeJob::search(Index& ix) {
  // The generation keeps the collected items and their folders valid after the lock
  // is released, whatever scans and removals do to the index meanwhile.
  std::shared_ptr<Generation> gen;
  std::vector<Item> kept;
  {
    std::shared_lock lock(ix.mu);
    gen = ix.gen;
    for (const auto& [cat, list] : ix.cats)
      for (const Item& it : list)
        if (it.size >= kDupeMinSize) kept.push_back(it);
  }
  std::map<int64_t, std::vector<const Item*>> bySize;
  for (const Item& it : kept) bySize[it.size].push_back(&it);
  std::vector<cand> cands;
  for (auto& [size, items] : bySize) {
    if (items.size() < 2) continue;
    total.fetch_add(size * int64_t(items.size()), std::memory_order_relaxed);
    cands.push_back({size, std::move(items)});
  }

  std::mutex outMu;
  std::vector<dupeGroup> found;
  auto work = [&](const cand& c) {
    for (auto& part : byDigest(platform_, c.items, c.size, false, nullptr)) {
      if (part.size() < 2) {
        read.fetch_add(c.size * int64_t(part.size()), std::memory_order_relaxed);
        continue;
      }
      for (auto& same : byDigest(platform_, part, c.size, true, &read)) {
        if (same.size() < 2) continue;
        dupeGroup g;
        g.Size = c.size;
        for (const Item* it : same) g.Files.push_back(viewOf(*it));
        std::sort(g.Files.begin(), g.Files.end(), [](const FileView& a, const FileView& b) { return a.Mod > b.Mod; });
        g.Waste = c.size * int64_t(same.size() - 1);
        std::lock_guard lock(outMu);
        found.push_back(std::move(g));
      }
    }
  };

  // Biggest candidates first, so that the last worker to finish is not left alone
  // with the longest one.
  std::sort(cands.begin(), cands.end(), [](const cand& a, const cand& b) {
    return a.size * int64_t(a.items.size()) > b.size * int64_t(b.items.size());
  });
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < cands.size();) work(cands[i]);
  };
  const int n = int(std::min<size_t>(kDupeWorkers, cands.size()));
  std::vector<std::thread> workers;
  for (int i = 1; i < n; i++) {
    try {
      workers.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer workers share the same candidates
    }
  }
  if (n > 0) worker();  // this thread is one of the workers
  for (auto& t : workers) t.join();

  // Groups finish in any order; equal waste is ordered by size, then path, so that a
  // search gives the same list every time.
  std::sort(found.begin(), found.end(), [](const dupeGroup& a, const dupeGroup& b) {
    if (a.Waste != b.Waste) return a.Waste > b.Waste;
    if (a.Size != b.Size) return a.Size > b.Size;
    return a.Files.front().Path < b.Files.front().Path;
  });
  std::lock_guard lock(mu);
  if (!found.empty()) groups = std::move(found);
  running = false;
  done = true;
}

}  // namespace kelvaro
