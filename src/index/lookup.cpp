// Finding folders by path, and forgetting what the user deleted.
//
// removed() holds the index's write lock for its whole run. Files go first: each takes
// its size off its folder and every folder above; a deleted folder is then found
// again and passes on only what is left of its own size, so a file inside a deleted
// folder is subtracted exactly once.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "index/index.hpp"
#include "platform/paths.hpp"

namespace kelvaro {
namespace {

constexpr bool kFoldCase = path::kHost == path::Style::Windows;

bool sameName(std::string_view a, std::string_view b) { return kFoldCase ? text::equalFold(a, b) : a == b; }

bool startsWith(std::string_view s, std::string_view prefix) {
  if constexpr (kFoldCase) return text::hasPrefixFold(s, prefix);
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

Node* Index::find(std::string_view p) const {
  if (p.empty()) return nullptr;
  const char sep = path::separator();
  std::string c = path::clean(p);
  Node* cur = nullptr;
  std::string_view rel;
  for (Node* r : roots) {
    std::string name = path::clean(r->name());
    if (sameName(c, name)) return r;
    if (name.empty() || !path::isSeparator(name.back())) name.push_back(sep);
    if (c.size() > name.size() && startsWith(c, name)) {
      cur = r;
      rel = std::string_view(c).substr(name.size());
      break;
    }
  }
  if (!cur) return nullptr;
  while (!rel.empty()) {
    size_t cut = rel.find(sep);
    std::string_view part = rel.substr(0, cut);
    rel = cut == std::string_view::npos ? std::string_view{} : rel.substr(cut + 1);
    Node* next = nullptr;
    for (Node* k : cur->kids())
      if (sameName(k->name(), part)) {
        next = k;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return cur;
}

void Index::removed(const std::map<std::string, int64_t>& files, const std::vector<std::string>& folders) {
  std::unique_lock lock(mu);
  const char sep = path::separator();

  std::unordered_set<std::string> fileKeys;
  std::unordered_set<std::string> fileBases;  // lets most items skip building their path
  for (const auto& [p, size] : files) {
    std::string key = path::matchKey(p);
    fileBases.insert(path::base(key));
    fileKeys.insert(std::move(key));
  }
  std::vector<std::string> folderPrefixes;
  for (const std::string& f : folders) folderPrefixes.push_back(path::matchKey(f) + sep);

  std::unique_lock tree(treeMu_);
  for (const auto& [p, size] : files) {
    Node* dir = find(path::parent(path::clean(p)));
    // A folder that a running scan has not listed yet never counted the file.
    if (!dir || !dir->listed) continue;
    {
      std::lock_guard nl(dir->mu);
      dir->own -= size;
      dir->ownN -= 1;
    }
    for (Node* x = dir; x; x = x->parent) {
      x->size.fetch_sub(size, std::memory_order_relaxed);
      x->files.fetch_sub(1, std::memory_order_relaxed);
    }
  }

  for (const std::string& f : folders) {
    Node* n = find(f);
    if (!n || n->isRoot()) continue;
    int64_t s = n->size.load(std::memory_order_relaxed), k = n->files.load(std::memory_order_relaxed);
    for (Node* x = n->parent; x; x = x->parent) {
      x->size.fetch_sub(s, std::memory_order_relaxed);
      x->files.fetch_sub(k, std::memory_order_relaxed);
    }
    n->detached = true;
    Node* par = n->parent;
    std::lock_guard nl(par->mu);
    Node** end = std::remove(par->kids_, par->kids_ + par->nKids_, n);
    par->nKids_ = uint32_t(end - par->kids_);
  }
  tree.unlock();

  // An item is gone when its path is a removed file or lies below a removed folder.
  // The folder test depends only on the item's folder, so it is made once per folder.
  std::unordered_map<const Node*, bool> dirGone;
  auto isGoneDir = [&](const Node* d) {
    auto [it, fresh] = dirGone.try_emplace(d, false);
    if (fresh && !folderPrefixes.empty()) {
      std::string key = path::matchKey(d->path());
      if (key.empty() || !path::isSeparator(key.back())) key.push_back(sep);
      for (const std::string& pre : folderPrefixes)
        if (key.size() >= pre.size() && key.compare(0, pre.size(), pre) == 0) {
          it->second = true;
          break;
        }
    }
    return it->second;
  };
  auto gone = [&](const Item& it) {
    if (isGoneDir(it.dir)) return true;
    if (fileKeys.empty()) return false;
    std::string_view name = it.name();
    if (!fileBases.contains(kFoldCase ? text::lower(name) : std::string(name))) return false;
    return fileKeys.contains(path::matchKey(it.path()));
  };
  for (auto& [cat, list] : cats) std::erase_if(list, gone);
  std::erase_if(big.itemsMut(), gone);
  big.rebuild();
}

}  // namespace kelvaro
