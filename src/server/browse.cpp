// The list endpoint filters and sorts every matching file on each call (a search may
// run over a million indexed files), so it works on the index's items directly and
// makes views only for the page it sends. Sorting by a key with the gathering order as
// the tie-break gives exactly the order of a stable sort of all views.
#include "server/browse.hpp"

#include <algorithm>
#include <unordered_set>

#include "app/app.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"
#include "index/categories.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "server/body_decode.hpp"
#include "server/file_view.hpp"
#include "server/reply.hpp"
#include "shell/protected.hpp"

namespace kelvaro {
namespace {

const std::string kNotScanned = "התיקייה עוד לא נסרקה";

// Length of the Unicode white space at s[i], 0 when there is none there.
size_t spaceAt(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  for (std::string_view seq : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                               "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"})
    if (s.substr(i, seq.size()) == seq) return seq.size();
  if (s.substr(i, 2) == "\xE2\x80" && i + 2 < s.size()) {  // U+2000 to U+200A
    unsigned char d = static_cast<unsigned char>(s[i + 2]);
    if (d >= 0x80 && d <= 0x8A) return 3;
  }
  return 0;
}

std::string trimSpace(std::string_view s) {
  size_t i = 0, first = std::string_view::npos, end = 0;
  while (i < s.size()) {
    if (size_t n = spaceAt(s, i)) {
      i += n;
      continue;
    }
    if (first == std::string_view::npos) first = i;
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    i = std::min(s.size(), i + n);
    end = i;
  }
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first, end - first));
}

// Case-insensitive containment by Unicode simple lower-casing; `needle` is lower-cased.
class Matcher {
 public:
  explicit Matcher(std::string needle) : needle_(std::move(needle)) {}
  bool empty() const { return needle_.empty(); }
  bool operator()(std::string_view name) {
    if (needle_.empty()) return true;
    buf_.resize(name.size());
    for (size_t i = 0; i < name.size(); i++) {
      char c = name[i];
      if (static_cast<unsigned char>(c) >= 0x80) return text::lower(name).find(needle_) != std::string::npos;
      buf_[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    return std::string_view(buf_).find(needle_) != std::string_view::npos;
  }

 private:
  std::string needle_;
  std::string buf_;
};

// One gathered file: an indexed item, or a view made from the disk.
struct Gathered {
  const Item* item = nullptr;
  size_t view = 0;  // index into `walked` when item is null
};

}  // namespace

Result<> treeEndpoint(App& app, Response& w, const Request& r) {
  std::string requested;
  (void)decodeBody(r, {field("path", requested)});
  Index& ix = app.ix;

  // Subfolders come from the index, files from the disk. A folder may hold tens of
  // thousands of entries of which 3000 are sent: entries are ranked by size first and
  // views made only for those sent.
  struct Ranked {
    int64_t size;
    int64_t files;  // subfolders only
    const Node* dir;   // a subfolder, or null for a file
    const Entry* file;
  };
  std::shared_ptr<Generation> gen;  // keeps the folder valid after the lock
  const Node* folder = nullptr;
  FileView info;
  std::vector<Ranked> ranked;
  {
    std::shared_lock lock(ix.mu);
    folder = ix.find(requested);
    if (folder) {
      gen = ix.gen;
      info = folderView(folder);
      for (const Node* k : folder->kids())
        ranked.push_back({k->size.load(std::memory_order_relaxed), k->files.load(std::memory_order_relaxed), k, nullptr});
    }
  }
  if (!folder) return fail(kNotScanned);

  auto listing = app.platform.listDir(requested);
  if (listing)
    for (const Entry& e : *listing)
      if (!e.Dir && !e.Skip) ranked.push_back({e.Size, 0, nullptr, &e});

  // Biggest first; equal sizes keep their order (subfolders, then files as listed).
  size_t sent = std::min(ranked.size(), kTreeItems);
  std::vector<uint32_t> order(ranked.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = uint32_t(i);
  std::partial_sort(order.begin(), order.begin() + sent, order.end(), [&](uint32_t a, uint32_t b) {
    return ranked[a].size != ranked[b].size ? ranked[a].size > ranked[b].size : a < b;
  });
  std::vector<FileView> items;
  items.reserve(sent);
  for (size_t i = 0; i < sent; i++) {
    const Ranked& x = ranked[order[i]];
    FileView& v = items.emplace_back();
    if (x.dir) {
      v.Path = x.dir->path();
      v.Name = std::string(x.dir->name());
      v.Size = x.size;
      v.Dir = true;
      v.Files = x.files;
    } else {
      v.Path = path::join(requested, x.file->Name);
      v.Name = x.file->Name;
      v.Size = x.size;
      v.Mod = x.file->Mod;
      v.Cat = std::string(catOf(x.file->Name));
    }
  }

  std::vector<FileView> crumbs;
  {
    std::shared_lock lock(ix.mu);
    for (const Node* n = folder; n; n = n->parent) {
      FileView& c = crumbs.emplace_back();  // a crumb: only the path and the name
      c.Path = n->path();
      c.Name = std::string(n->name());
    }
  }
  std::reverse(crumbs.begin(), crumbs.end());

  std::string out = "{\"crumbs\":";
  appendJson(out, crumbs);
  out += ",\"info\":";
  appendJson(out, info);
  out += ",\"items\":";
  appendJson(out, items);
  out += ",\"protected\":";
  out += isProtected(requested, protectedFolders(app.platform)) ? "true}" : "false}";
  replyJsonText(w, std::move(out));
  return {};
}

Result<> listEndpoint(App& app, Response& w, const Request& r) {
  std::string cat, sort, q;
  int64_t offset = 0, limit = 0;
  (void)decodeBody(r, {field("cat", cat), field("sort", sort), field("q", q), field("offset", offset),
                       field("limit", limit)});
  if (limit < 1 || limit > 1000) limit = 200;
  Matcher match(text::lower(trimSpace(q)));
  if (sort.empty() && cat != "large") sort = "date";

  Index& ix = app.ix;
  std::vector<Gathered> got;
  std::vector<FileView> walked;  // files of the Downloads folder, made from the disk
  int64_t bytes = 0;

  auto page = [&](auto&& sizeOf, auto&& modOf, auto&& nameOf, auto&& viewAt) {
    size_t total = got.size();
    std::vector<uint32_t> order(total);
    for (size_t i = 0; i < total; i++) order[i] = uint32_t(i);
    size_t from = std::min<size_t>(size_t(std::max<int64_t>(offset, 0)), total);
    size_t to = std::min<size_t>(total, from + size_t(limit));
    auto firstPart = [&](auto&& less) {
      std::partial_sort(order.begin(), order.begin() + to, order.end(), less);
    };
    if (sort == "date") {
      firstPart([&](uint32_t a, uint32_t b) {
        int64_t ma = modOf(got[a]), mb = modOf(got[b]);
        return ma != mb ? ma > mb : a < b;
      });
    } else if (sort == "name") {
      std::vector<std::string> keys(total);
      for (size_t i = 0; i < total; i++) keys[i] = text::lower(nameOf(got[i]));
      firstPart([&](uint32_t a, uint32_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
    } else {
      firstPart([&](uint32_t a, uint32_t b) {
        int64_t sa = sizeOf(got[a]), sb = sizeOf(got[b]);
        return sa != sb ? sa > sb : a < b;
      });
    }
    std::string out = "{\"bytes\":" + std::to_string(bytes) + ",\"items\":";
    if (total == 0) {
      out += "null";
    } else {
      out.push_back('[');
      for (size_t i = from; i < to; i++) {
        if (i > from) out.push_back(',');
        appendJson(out, viewAt(got[order[i]]));
      }
      out.push_back(']');
    }
    out += ",\"sort\":";
    json::appendString(out, sort);
    out += ",\"total\":" + std::to_string(total) + "}";
    return out;
  };

  if (cat == "downloads") {
    std::string root = app.platform.knownFolder(KnownFolderId::Downloads, "Downloads");
    // Depth-first as a recursive walk goes: a folder's entries in byte order of their
    // names, each subfolder's tree at its place among them; links never followed.
    struct Frame {
      std::string dir;
      std::vector<Entry> entries;
      size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::string dir) {
      auto listing = app.platform.listDir(dir);
      if (!listing) return;  // unreadable or missing: skipped
      std::sort(listing->begin(), listing->end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
      stack.push_back(Frame{std::move(dir), std::move(*listing), 0});
    };
    enter(root);
    while (!stack.empty() && walked.size() < kDownloadsMax) {
      Frame& f = stack.back();
      if (f.next == f.entries.size()) {
        stack.pop_back();
        continue;
      }
      const Entry& e = f.entries[f.next++];
      if (e.Skip) continue;
      std::string p = path::join(f.dir, e.Name);
      if (e.Dir) {
        enter(std::move(p));  // may move the frames: `f` is not used after this
        continue;
      }
      if (!match(e.Name)) continue;
      walked.push_back(FileView{p, e.Name, e.Size, e.Mod, false, 0, std::string(catOf(p))});
      bytes += e.Size;
    }
    got.resize(walked.size());
    for (size_t i = 0; i < walked.size(); i++) got[i].view = i;
    replyJsonText(w, page([&](const Gathered& g) { return walked[g.view].Size; },
                  [&](const Gathered& g) { return walked[g.view].Mod; },
                  [&](const Gathered& g) -> std::string_view { return walked[g.view].Name; },
                  [&](const Gathered& g) { return walked[g.view]; }));
    return {};
  }

  int64_t cutoff = cat == "recent" ? app.platform.daysAgo(30) : 0;
  std::shared_lock lock(ix.mu);
  auto take = [&](const Item& it) {
    if (!match(it.name())) return;
    got.push_back(Gathered{&it, 0});
    bytes += it.size;
  };
  // Names lie scattered over the generation; asking for the next ones early lets the
  // memory fetches overlap instead of waiting for each in turn.
  auto takeAll = [&](const std::vector<Item>& list, auto&& keep) {
    constexpr size_t ahead = 12;
    for (size_t i = 0; i < list.size(); i++) {
      if (i + ahead < list.size()) __builtin_prefetch(list[i + ahead].name_);
      if (keep(list[i])) take(list[i]);
    }
  };
  auto any = [](const Item&) { return true; };
  if (cat == "all") {
    const auto& heap = ix.big.items();
    std::unordered_set<const char*> inHeap;
    int64_t smallest = INT64_MAX;
    for (const Item& it : heap) {
      inHeap.insert(it.name_);
      smallest = std::min(smallest, it.size);
    }
    std::unordered_set<const char*> listed;  // heap items met in a category list
    for (const auto& [key, list] : ix.cats)
      takeAll(list, [&](const Item& it) {
        if (it.size >= smallest && inHeap.contains(it.name_)) listed.insert(it.name_);
        return true;
      });
    for (const Item& it : heap)
      if (!listed.contains(it.name_)) take(it);
  } else if (cat == "large") {
    takeAll(ix.big.items(), any);
  } else if (cat == "recent") {
    for (const auto& [key, list] : ix.cats) takeAll(list, [&](const Item& it) { return it.mod >= cutoff; });
  } else if (auto found = ix.cats.find(cat); found != ix.cats.end()) {
    takeAll(found->second, any);
  }
  replyJsonText(w, page([](const Gathered& g) { return g.item->size; }, [](const Gathered& g) { return g.item->mod; },
                [](const Gathered& g) { return g.item->name(); }, [](const Gathered& g) { return viewOf(*g.item); }));
  return {};
}

}  // namespace kelvaro
