/*
 * Builds the JSON records behind every file and folder list. viewOf and folderView copy an Item's
 * or a Node's fields into a FileView, sortViews orders a list, and appendJson writes one view or a
 * whole array. A file gets a category from its name and no file count. A folder gets its total
 * size and file count but no mod time, each read with its own relaxed load, so the two numbers
 * need not come from the same moment.
 */
#include "server/file_view.hpp"

#include <algorithm>

#include "common/json_text.hpp"
#include "common/text.hpp"
#include "index/categories.hpp"

namespace kelvaro {

FileView viewOf(const Item& it) {
  FileView v;
  v.Path = it.path();
  v.Name = std::string(it.name());
  v.Size = it.size;
  v.Mod = it.mod;
  v.Cat = std::string(catOf(v.Name));
  return v;
}

FileView folderView(const Node* n) {
  FileView v;
  v.Path = n->path();
  v.Name = std::string(n->name());
  v.Size = n->size.load(std::memory_order_relaxed);
  v.Dir = true;
  v.Files = n->files.load(std::memory_order_relaxed);
  return v;
}

void appendJson(std::string& out, const FileView& v) {
  out += "{\"path\":";
  json::appendString(out, v.Path);
  out += ",\"name\":";
  json::appendString(out, v.Name);
  out += ",\"size\":" + std::to_string(v.Size) + ",\"mod\":" + std::to_string(v.Mod);
  if (v.Dir) out += ",\"dir\":true";
  // A file has Files 0, and so does a folder with no files below it; both leave the field out.
  if (v.Files != 0) out += ",\"files\":" + std::to_string(v.Files);
  if (!v.Cat.empty()) {
    out += ",\"cat\":";
    json::appendString(out, v.Cat);
  }
  out.push_back('}');
}

void appendJson(std::string& out, const std::vector<FileView>& views) {
  if (views.empty()) {
    out += "null";
    return;
  }
  out.push_back('[');
  for (size_t i = 0; i < views.size(); i++) {
    if (i) out.push_back(',');
    appendJson(out, views[i]);
  }
  out.push_back(']');
}

void sortViews(std::vector<FileView>& views, const std::string& key) {
  if (key == "date") {
    std::stable_sort(views.begin(), views.end(), [](const FileView& a, const FileView& b) { return a.Mod > b.Mod; });
  } else if (key == "name") {
    // Lowers each name once into a key paired with its index, sorts the keys, then moves the views
    // into that order. Names equal after lowering, such as "A.txt" and "a.txt", keep their input
    // order.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(views.size());
    for (size_t i = 0; i < views.size(); i++) keys.emplace_back(text::lower(views[i].Name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FileView> out;
    out.reserve(views.size());
    for (auto& [k, i] : keys) out.push_back(std::move(views[i]));
    views = std::move(out);
  } else {
    // Any other key, such as "size" or a misspelt one, sorts biggest first.
    std::stable_sort(views.begin(), views.end(), [](const FileView& a, const FileView& b) { return a.Size > b.Size; });
  }
}

}  // namespace kelvaro
