/*
 * Rebuilds folder and file paths from parent chains and provides the per-scan memory that nodes
 * and names live in. A Generation owns every malloc'd block and frees them all together. Each
 * thread's Arena carves aligned pieces from its current block without a lock, and goes to the
 * generation's mutex only for a new block.
 */
#include "index/node.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/paths.hpp"

namespace kelvaro {

std::vector<Node*> Node::kids() const {
  std::lock_guard lock(mu);
  // The copy is taken under the lock, so the caller can walk the list while a worker sets the
  // array or a removal compacts it.
  return std::vector<Node*>(kids_, kids_ + nKids_);
}

namespace {

bool ordinary(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (path::isSeparator(c)) return false;
  return true;
}

// Builds the path of n by concatenation when that equals the joined and cleaned form
// (a clean root and ordinary names), which is the case for everything a scan makes.
// Otherwise joins level by level as the definition says.
std::string build(const Node* n, std::string_view leaf) {
  std::vector<const Node*> chain;
  for (const Node* p = n; p; p = p->parent) chain.push_back(p);
  std::string_view root = chain.back()->name();
  bool plain = path::clean(root) == root && (path::kHost != path::Style::Windows || root.back() != ':');
  for (size_t i = 0; plain && i + 1 < chain.size(); i++) plain = ordinary(chain[i]->name());
  if (!leaf.empty() && plain) plain = ordinary(leaf);
  std::string out(root);
  if (plain) {
    const char sep = path::separator();
    // Walks from the root's child down to n at index 0: for a chain [n, p, root], i takes 1 and
    // then 0.
    for (size_t i = chain.size() - 1; i-- > 0;) {
      // A separator is added only when one is missing, so a root of "/" gives "/home", not
      // "//home".
      if (!path::isSeparator(out.back())) out.push_back(sep);
      out.append(chain[i]->name());
    }
    if (!leaf.empty()) {
      if (!path::isSeparator(out.back())) out.push_back(sep);
      out.append(leaf);
    }
    return out;
  }
  for (size_t i = chain.size() - 1; i-- > 0;) out = path::join(out, chain[i]->name());
  if (!leaf.empty()) out = path::join(out, leaf);
  return out;
}

}  // namespace

std::string Node::path() const { return build(this, {}); }

std::string Item::path() const { return build(dir, name()); }

Generation::~Generation() {
  for (char* b : blocks_) std::free(b);
}

char* Generation::takeBlock(size_t bytes) {
  char* b = static_cast<char*>(std::malloc(bytes));
  if (!b) throw std::bad_alloc();
  std::lock_guard lock(mu_);
  blocks_.push_back(b);
  return b;
}

namespace {
constexpr size_t kBlock = 256 * 1024;
}

void* Arena::alloc(size_t bytes, size_t align) {
  // Counts the bytes up to the next multiple of align, which is a power of two. An address ending
  // in 5 with align 8 gives (8 - 5) & 7 = 3; an aligned address gives 0.
  size_t pad = (align - (reinterpret_cast<uintptr_t>(cur_) & (align - 1))) & (align - 1);
  if (!cur_ || pad + bytes > left_) {
    // A request over a quarter block gets a block of its own, and the current block stays in use
    // for later small requests.
    if (bytes + align > kBlock / 4) return gen_->takeBlock(bytes);  // large: a block of its own
    cur_ = gen_->takeBlock(kBlock);
    left_ = kBlock;
    pad = 0;
  }
  char* p = cur_ + pad;
  cur_ += pad + bytes;
  left_ -= pad + bytes;
  return p;
}

const char* Arena::copyName(std::string_view s) {
  char* p = static_cast<char*>(alloc(s.size() + 1, 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

Node* Arena::newNode(std::string_view name, Node* parent, bool sys) {
  // The node is built in place and never destroyed; its memory is released only when the
  // generation is freed.
  Node* n = new (alloc(sizeof(Node), alignof(Node))) Node();
  n->name_ = copyName(name);
  n->nameLen_ = uint32_t(name.size());
  n->parent = parent;
  n->sys = sys;
  return n;
}

Node** Arena::newKids(size_t n) { return static_cast<Node**>(alloc(n * sizeof(Node*), alignof(Node*))); }

static_assert(std::is_trivially_destructible_v<Node>, "nodes live in an arena that never runs destructors");
static_assert(std::is_trivially_destructible_v<Item>);

}  // namespace kelvaro
