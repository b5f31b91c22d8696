// The background search for files with identical content. Candidates come from the
// index's category lists; they are narrowed by size, then by a digest of both ends,
// then by a digest of the whole file, so that only files that could still be copies
// of another are read in full.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/file_view.hpp"

namespace kelvaro {

class Index;
class Platform;

inline constexpr int64_t kDupeMinSize = 524288;  // smaller files never take part
inline constexpr int64_t kDupeEdge = 65536;      // bytes hashed from each end first
inline constexpr int kDupeWorkers = 3;           // files hashed at once, at most

struct dupeGroup {
  int64_t Size = 0;             // of each copy
  std::vector<FileView> Files;  // newest first
  int64_t Waste = 0;            // Size times the copies beyond the first
};

// Idle (neither running nor done), searching (running), finished (done).
class dupeJob {
 public:
  explicit dupeJob(Platform& p) : platform_(p) {}
  dupeJob(const dupeJob&) = delete;
  dupeJob& operator=(const dupeJob&) = delete;
  ~dupeJob() { wait(); }

  std::mutex mu;  // guards running, done and groups
  bool running = false;
  bool done = false;
  std::optional<std::vector<dupeGroup>> groups;  // none until a search finishes with a group
  std::atomic<int64_t> total{0};                 // bytes of all files in size groups of two or more
  std::atomic<int64_t> read{0};                  // bytes settled so far

  // One whole search on the calling thread; returns at once when one is running.
  void run(Index& ix);
  // The same on a background thread, unless a search is running.
  void start(Index& ix);
  // Waits for the background search, if any, to end.
  void wait();

 private:
  bool begin();
  void search(Index& ix);

  Platform& platform_;
  std::mutex taskMu_;
  std::thread task_;
};

// The lower-case hexadecimal SHA-256 of a file: with `full`, all of it; otherwise its
// first 64 KiB and, when `size` is above 128 KiB, its last 64 KiB. "" when the file
// can't be opened or read through.
std::string hashPart(Platform& p, const std::string& path, int64_t size, bool full);

}  // namespace kelvaro
