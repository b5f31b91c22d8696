// The biggest files of a scan: a binary min-heap on size with at most 1000 items, the
// smallest at position 0, so a new file is compared with one item only.
#pragma once

#include <cstddef>
#include <vector>

#include "index/node.hpp"

namespace kelvaro {

inline constexpr size_t kBigHeapCap = 1000;

class BigHeap {
 public:
  size_t Len() const { return items_.size(); }
  bool Less(size_t i, size_t j) const { return items_[i].size < items_[j].size; }
  void Swap(size_t i, size_t j) { std::swap(items_[i], items_[j]); }
  void Push(const Item& it) { items_.push_back(it); }
  Item Pop() {
    Item it = items_.back();
    items_.pop_back();
    return it;
  }

  // Admission: below the cap every file is taken; a full heap takes a file only when
  // it is strictly bigger than the smallest held, so ties keep the earlier file.
  bool wouldAdmit(int64_t size) const { return Len() < kBigHeapCap || size > items_[0].size; }
  void offer(const Item& it);

  // Standard bottom-up heap construction over the present items.
  void rebuild();

  const std::vector<Item>& items() const { return items_; }
  std::vector<Item>& itemsMut() { return items_; }

 private:
  void up(size_t j);
  bool down(size_t i0, size_t n);
  std::vector<Item> items_;
};

}  // namespace kelvaro
