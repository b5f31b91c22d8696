// The record of a file or folder in every list the page shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/node.hpp"

namespace kelvaro {

struct FileView {
  std::string Path;
  std::string Name;
  int64_t Size = 0;
  int64_t Mod = 0;
  bool Dir = false;   // left out when false
  int64_t Files = 0;  // left out when 0
  std::string Cat;    // left out when empty
};

FileView viewOf(const Item& it);
// The folder view: its path and name, everything below it, no time.
FileView folderView(const Node* n);
// The view as a JSON object, fields in order, the empty ones left out.
void appendJson(std::string& out, const FileView& v);
// A JSON array of views, or null when there are none.
void appendJson(std::string& out, const std::vector<FileView>& views);

// Stable: "date" newest first, "name" by the lower-cased name in byte order, anything
// else biggest first.
void sortViews(std::vector<FileView>& views, const std::string& key);

}  // namespace kelvaro
