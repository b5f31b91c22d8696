/*
 * Makes the session token and the clock reading, and runs the App's single background scan.
 * startScan tests and marks the index's running flag under its lock before it touches the scan
 * thread. The destructor waits for a duplicate search before it stops and joins the scan.
 */
#include "app/app.hpp"

#include <openssl/rand.h>

#include <chrono>
#include <thread>

#include "platform/platform.hpp"

namespace kelvaro {

std::optional<std::string> newToken() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(48);
  for (unsigned char b : bytes) {
    // Each byte gives two characters, high nibble first: 0xA7 becomes "a7", so 24 bytes give 48.
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> App::fixedDriveRoots() {
  std::vector<std::string> roots;
  for (const Drive& d : platform.drives())
    if (!d.Removable) roots.push_back(d.Root);
  return roots;
}

void App::startScan(std::vector<std::string> roots) {
  {
    std::unique_lock lock(ix.mu);
    // A caller that arrives while a scan is marked running returns here and leaves the thread
    // alone.
    if (ix.running) return;
    ix.running = true;
  }
  std::lock_guard lock(taskMu_);
  // Assigning over a joinable std::thread calls std::terminate, so the old thread must be joined
  // first.
  if (scanTask_.joinable()) scanTask_.join();  // the previous scan has already ended
  scanTask_ = std::thread([this, roots = std::move(roots)] { ix.scan(roots); });
}

App::~App() {
  // A search may still be reading the index, so it ends before the scan is stopped.
  dupes.wait();
  ix.stop = true;
  std::lock_guard lock(taskMu_);
  if (scanTask_.joinable()) scanTask_.join();
}

}  // namespace kelvaro
