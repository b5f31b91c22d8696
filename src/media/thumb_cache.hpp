// Made thumbnails, kept in memory: at most 800, the oldest insertion leaving first.
// An entry is never replaced; the lock is held only for the map and list operations,
// never while a thumbnail is made.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kelvaro {

class ThumbCache {
 public:
  static constexpr size_t kCapacity = 800;
  using Bytes = std::shared_ptr<const std::string>;

  Bytes get(const std::string& key) const;
  // Stores the bytes unless the key is present already.
  void put(const std::string& key, Bytes bytes);

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, Bytes> map_;
  std::deque<std::string> order_;
};

}  // namespace kelvaro
