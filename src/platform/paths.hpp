// Lexical path handling in two styles, both compiled and tested on every host:
//   Windows: "\" (and "/") separators, drive letters and UNC volumes, folders
//            compared without regard to letter case (Unicode simple case folding);
//   POSIX:   "/" only, one root, exact comparison.
// Nothing here touches the file system. The program uses the host style through the
// defaults; the other style exists for the tests and the Windows backend.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvaro::path {

enum class Style { Posix, Windows };

#ifdef _WIN32
inline constexpr Style kHost = Style::Windows;
#else
inline constexpr Style kHost = Style::Posix;
#endif

constexpr char separator(Style s = kHost) { return s == Style::Windows ? '\\' : '/'; }
constexpr bool isSeparator(char c, Style s = kHost) {
  return c == '/' || (s == Style::Windows && c == '\\');
}

// Length of the leading volume name: "C:" or "\\server\share" in the Windows style,
// always 0 in the POSIX style.
size_t volumeLen(std::string_view p, Style s = kHost);
inline std::string_view volume(std::string_view p, Style s = kHost) { return p.substr(0, volumeLen(p, s)); }

// Shortest equivalent path by lexical processing: separators unified (Windows: "/"
// becomes "\"), repeated separators collapsed, "." and ".." resolved, a trailing
// separator dropped except at a root. An empty path cleans to ".", "C:" to "C:.".
std::string clean(std::string_view p, Style s = kHost);

// Joins the non-empty elements with one separator (none after a separator or, in the
// Windows style, after a drive's colon) and cleans the result; "" when all are empty.
std::string join(std::initializer_list<std::string_view> elems, Style s = kHost);
inline std::string join(std::string_view a, std::string_view b, Style s = kHost) { return join({a, b}, s); }

// All but the last element, cleaned; the parent of a root is the root.
std::string parent(std::string_view p, Style s = kHost);
// The last element, trailing separators ignored; "." for "", the separator for a root.
std::string base(std::string_view p, Style s = kHost);

bool isAbsolute(std::string_view p, Style s = kHost);

// Both paths name the same folder once cleaned (letter case ignored in the Windows style).
bool sameFolder(std::string_view a, std::string_view b, Style s = kHost);
// p lies strictly below folder: cleaned p begins with cleaned folder followed by a
// separator (the folder's own trailing separator when it is a root).
bool hasFolderPrefix(std::string_view p, std::string_view folder, Style s = kHost);

// The key under which the index compares paths: the cleaned path, lower-cased (Unicode
// simple mapping) in the Windows style and unchanged in the POSIX style.
std::string matchKey(std::string_view p, Style s = kHost);

}  // namespace kelvaro::path
