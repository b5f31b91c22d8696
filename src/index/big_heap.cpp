/*
 * Keeps the min-heap in order by sifting up after a push and sifting down after the root is
 * replaced or during rebuild. offer never lets the heap grow past kBigHeapCap items.
 */
#include "index/big_heap.hpp"

namespace kelvaro {

void BigHeap::up(size_t j) {
  while (j > 0) {
    size_t i = (j - 1) / 2;
    if (i == j || !Less(j, i)) break;
    Swap(i, j);
    j = i;
  }
}

bool BigHeap::down(size_t i0, size_t n) {
  size_t i = i0;
  for (;;) {
    size_t j1 = 2 * i + 1;
    if (j1 >= n) break;
    size_t j = j1;
    if (size_t j2 = j1 + 1; j2 < n && Less(j2, j1)) j = j2;
    if (!Less(j, i)) break;
    Swap(i, j);
    i = j;
  }
  // True when the item moved down at least one level.
  return i > i0;
}

void BigHeap::offer(const Item& it) {
  if (Len() < kBigHeapCap) {
    Push(it);
    up(Len() - 1);
    return;
  }
  if (it.size > items_[0].size) {
    items_[0] = it;
    down(0, Len());
  }
}

void BigHeap::rebuild() {
  size_t n = Len();
  if (n < 2) return;
  // Indices from n/2 upward are leaves, so sifting parents from the last one back to the root
  // makes every subtree a heap: n=5 sifts 1, then 0.
  for (size_t i = n / 2; i-- > 0;) down(i, n);
}

}  // namespace kelvaro
