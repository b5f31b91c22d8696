/*
 * get and put share one mutex; put records each new key in insertion order and evicts from the
 * front once past kCapacity.
 */
#include "media/thumb_cache.hpp"

namespace kelvaro {

ThumbCache::Bytes ThumbCache::get(const std::string& key) const {
  std::lock_guard lock(mu_);
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second;
}

void ThumbCache::put(const std::string& key, Bytes bytes) {
  std::lock_guard lock(mu_);
  // A key already present keeps both its bytes and its place in the order.
  if (!map_.emplace(key, std::move(bytes)).second) return;
  order_.push_back(key);
  while (order_.size() > kCapacity) {
    map_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace kelvaro
