/*
 * Parses user-dirs.dirs text line by line, keeping the last usable download and documents
 * assignment. parseUserDirs cuts the text at newlines and hands each line with the home folder to
 * parseLine. parseLine scans key, equals sign and quoted value by hand, undoes backslashes and
 * expands a leading $HOME. A line that fails any check yields nothing and leaves earlier values in
 * place.
 */
#include "platform/linux/user_dirs.hpp"

#include <optional>

#include "platform/paths.hpp"

namespace kelvaro::userdirs {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

struct Assignment {
  std::string_view key;
  std::string value;  // the folder, "$HOME" expanded and cleaned
};

// One line of the form KEY="value"; nullopt for comments, blank lines and anything
// that does not fit.
std::optional<Assignment> parseLine(std::string_view line, std::string_view home) {
  size_t i = 0, n = line.size();
  while (i < n && isBlank(line[i])) i++;
  size_t keyStart = i;
  while (i < n && isKeyChar(line[i])) i++;
  if (i == keyStart) return std::nullopt;
  std::string_view key = line.substr(keyStart, i - keyStart);
  while (i < n && isBlank(line[i])) i++;
  if (i >= n || line[i] != '=') return std::nullopt;
  i++;
  while (i < n && isBlank(line[i])) i++;
  if (i >= n || line[i] != '"') return std::nullopt;
  i++;

  std::string raw;
  bool closed = false;
  for (; i < n; i++) {
    char c = line[i];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\') {
      // A backslash at the end of the line leaves the quote unclosed, so the whole line is
      // dropped.
      if (++i >= n) break;
      c = line[i];
    }
    if (c == '\0') return std::nullopt;  // no file system path holds one
    raw.push_back(c);
  }
  // Text after the closing quote, such as a carriage return or a comment, is never looked at.
  if (!closed) return std::nullopt;

  std::string_view v = raw;
  constexpr std::string_view kHome = "$HOME";
  // $HOME counts only as a whole element: "$HOME" and "$HOME/Music" match, while "$HOMER/x" falls
  // through and is rejected as not absolute.
  if (v.substr(0, kHome.size()) == kHome && (v.size() == kHome.size() || v[kHome.size()] == '/')) {
    if (home.empty()) return std::nullopt;
    return Assignment{key, path::join(home, v.substr(kHome.size()))};
  }
  if (!v.empty() && v[0] == '/') return Assignment{key, path::clean(v)};
  return std::nullopt;
}

}  // namespace

UserDirs parseUserDirs(std::string_view text, std::string_view home) {
  UserDirs out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    if (auto a = parseLine(text.substr(start, nl - start), home)) {
      if (a->key == "XDG_DOWNLOAD_DIR") out.download = std::move(a->value);
      else if (a->key == "XDG_DOCUMENTS_DIR") out.documents = std::move(a->value);
    }
    // A final line without a newline ends here too, as nl is then the text's size.
    start = nl + 1;
  }
  return out;
}

}  // namespace kelvaro::userdirs
