/*
 * Builds three lookup tables once, on first use: extension to category name, managed folder names
 * and system folder names, with extra Linux entries on POSIX hosts. catOf takes the extension
 * after the last dot of the final path part, lower-cases it and looks it up. The folder tests
 * compare the name exactly as given.
 */
#include "index/categories.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "platform/paths.hpp"

namespace kelvaro {
namespace {

struct Table {
  std::unordered_map<std::string_view, std::string_view> ext;
  std::unordered_set<std::string_view> managed;
  std::unordered_set<std::string_view> system;

  Table() {
    static constexpr std::pair<std::string_view, std::string_view> rows[] = {
        {"images", "jpg jpeg png gif bmp webp heic heif tif tiff svg ico jfif avif raw cr2 cr3 nef arw dng psd"},
        {"video", "mp4 mkv avi mov wmv flv webm m4v mpg mpeg 3gp ts mts m2ts vob"},
        {"audio", "mp3 wav m4a aac flac ogg oga wma opus amr mid midi aiff aif"},
        {"docs", "pdf doc docx odt rtf txt xls xlsx xlsm ods csv ppt pptx pps ppsx odp epub md pub vsd vsdx one"},
        {"archives", "zip rar 7z tar gz tgz bz2 xz iso cab img lz zst"},
        {"apps", "exe msi apk appx msix msixbundle bat cmd"},
    };
    // The map keys are views, so the strings they point into are kept in a static array that
    // outlives the table.
    static std::string keys[128];
    size_t k = 0;
    for (auto [cat, words] : rows) {
      size_t i = 0;
      while (i < words.size()) {
        size_t j = words.find(' ', i);
        if (j == std::string_view::npos) j = words.size();
        // Each word is stored with its leading dot to match how catOf slices the extension: jpg is
        // keyed as ".jpg".
        keys[k] = "." + std::string(words.substr(i, j - i));
        ext.emplace(keys[k], cat);
        k++;
        // At the last word j equals the size, so i moves past the end and the loop stops.
        i = j + 1;
      }
    }
    for (std::string_view n : {"appdata", "$recycle.bin", "system volume information", "node_modules", ".git",
                               "$windows.~bt", "$windows.~ws", "$winreagent", "msocache", "config.msi"})
      managed.insert(n);
    for (std::string_view n : {"windows", "program files", "program files (x86)", "programdata", "recovery", "perflogs",
                               "windows.old", "intel", "amd", "nvidia", "$sysreset", "boot"})
      system.insert(n);
    if constexpr (path::kHost == path::Style::Posix) {
      // Caches, settings and trash folders of a Linux home, and the top-level system
      // folders of a Linux root.
      for (std::string_view n : {".cache", ".config", ".local", ".var", ".trash"}) managed.insert(n);
      for (std::string_view n : {"bin", "boot", "dev", "etc", "lib", "lib32", "lib64", "libx32", "lost+found", "opt",
                                 "proc", "root", "run", "sbin", "snap", "srv", "sys", "usr", "var"})
        system.insert(n);
    }
  }
};

const Table& table() {
  // A function-local static is built on first use, and its initialization is thread-safe in C++11
  // and later.
  static const Table t;
  return t;
}

}  // namespace

std::string_view catOf(std::string_view name) {
  size_t i = name.size();
  while (i > 0) {
    char c = name[i - 1];
    if (c == '.') break;
    // A separator before any dot means the last path part has no extension, so "dir.x/file" gets
    // no category.
    if (c == '\\' || c == '/') return {};
    i--;
  }
  // A name without a dot gets no category.
  if (i == 0) return {};
  // ext keeps its dot: for "a.JPG" it is ".JPG", which lower-cases to ".jpg" and maps to images.
  std::string_view ext = name.substr(i - 1);
  if (ext.size() > 16) return {};  // longer than any key; spares the lower-casing
  char buf[16];
  bool ascii = true;
  for (size_t k = 0; k < ext.size(); k++) {
    char c = ext[k];
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    buf[k] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
  const auto& m = table().ext;
  if (ascii) {
    auto it = m.find(std::string_view(buf, ext.size()));
    return it == m.end() ? std::string_view{} : it->second;
  }
  std::string low = text::lower(ext);  // e.g. a Kelvin sign lower-cases to "k"
  auto it = m.find(low);
  return it == m.end() ? std::string_view{} : it->second;
}

bool isManagedFolder(std::string_view n) {
  const auto& t = table();
  // The lookup is exact, so "AppData" does not match "appdata".
  if (t.managed.contains(n)) return true;
  // On POSIX, numbered trash folders such as ".trash-x" also count as managed.
  if constexpr (path::kHost == path::Style::Posix) return n.starts_with(".trash-");
  return false;
}

bool isSystemFolder(std::string_view n) { return table().system.contains(n); }

size_t categoryTableSize() { return table().ext.size(); }

}  // namespace kelvaro
