// The one application record: every request handler and background task works on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.hpp"
#include "dupes/dupe_job.hpp"
#include "index/index.hpp"
#include "media/thumb_cache.hpp"
#include "media/thumbnail.hpp"

namespace kelvaro {

class Platform;

struct App {
  App(Platform& p, std::string tok, Settings s) : platform(p), token(std::move(tok)), set(std::move(s)), ix(p), dupes(p), thumbnailer(p) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Waits for a running duplicate search, then stops and waits for a running scan
  // (the process itself never gets here: it ends abruptly; tests do).
  ~App();

  Platform& platform;
  const std::string token;  // 48 lower-case hexadecimal characters, made once
  std::mutex mu;            // guards `set` and keeps settings writes one at a time
  Settings set;
  Index ix;
  dupeJob dupes;
  Thumbnailer thumbnailer;
  ThumbCache thumbs;
  std::atomic<int64_t> ping{0};  // Unix second of the latest guarded call

  // Starts a scan of the roots in a background task unless one is running; the test
  // and the marking happen in one hold of the index's write lock.
  void startScan(std::vector<std::string> roots);
  // The roots of the drives that are not removable, in the order of the drive list.
  std::vector<std::string> fixedDriveRoots();

 private:
  std::mutex taskMu_;
  std::thread scanTask_;
};

// 24 bytes from the cryptographic random source as 48 lower-case hexadecimal
// characters; nothing when the source fails.
std::optional<std::string> newToken();

// Wall-clock Unix seconds.
int64_t unixNow();

}  // namespace kelvaro
