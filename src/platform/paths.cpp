/*
 * Lexical path operations for both styles, built on two pieces: volumeLen finds the drive or UNC
 * prefix, and clean normalises what follows it. join, parent, sameFolder, hasFolderPrefix and
 * matchKey all go through clean, so they share its handling of separators, "." and ".."; fromSlash
 * turns "/" into "\" for the Windows style.
 */
#include "platform/paths.hpp"

#include "common/text.hpp"

namespace kelvaro::path {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string fromSlash(std::string p, Style s) {
  if (s == Style::Windows)
    for (char& c : p)
      if (c == '/') c = '\\';
  return p;
}

}  // namespace

size_t volumeLen(std::string_view p, Style s) {
  if (s != Style::Windows || p.size() < 2) return 0;
  if (p[1] == ':' && isLetter(p[0])) return 2;
  // UNC: two separators, a server name, one separator, a share name.
  size_t l = p.size();
  // Example: "\\srv\share\x" gives 11, the length of "\\srv\share"; a third leading separator, or
  // a server or share name starting with ".", is no UNC volume.
  if (l >= 5 && isSeparator(p[0], s) && isSeparator(p[1], s) && !isSeparator(p[2], s) && p[2] != '.') {
    for (size_t n = 3; n < l - 1; n++) {
      if (isSeparator(p[n], s)) {
        n++;
        if (isSeparator(p[n], s) || p[n] == '.') break;
        for (; n < l; n++)
          if (isSeparator(p[n], s)) break;
        return n;
      }
    }
  }
  return 0;
}

std::string clean(std::string_view original, Style s) {
  const char sep = separator(s);
  size_t volLen = volumeLen(original, s);
  std::string_view p = original.substr(volLen);
  if (p.empty()) {
    if (volLen > 1 && isSeparator(original[0], s) && isSeparator(original[1], s))
      return fromSlash(std::string(original), s);  // a bare UNC volume
    return std::string(original) + ".";
  }
  bool rooted = isSeparator(p[0], s);
  size_t n = p.size();
  std::string out;
  out.reserve(n);
  // dotdot is the length of out that a later ".." can't take back: the root, or the leading ".."
  // elements of a relative path.
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out.push_back(sep);
    r = dotdot = 1;
  }
  while (r < n) {
    if (isSeparator(p[r], s)) {
      r++;
    } else if (p[r] == '.' && (r + 1 == n || isSeparator(p[r + 1], s))) {
      r++;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || isSeparator(p[r + 2], s))) {
      r += 2;
      // Example: out "a/b" walks w back to the separator at 1 and becomes "a"; out "a" stops w at
      // dotdot 0 and becomes empty.
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && !isSeparator(out[w], s)) w--;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(sep);
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(sep);
      for (; r < n && !isSeparator(p[r], s); r++) out.push_back(p[r]);
    }
  }
  if (out.empty()) out = ".";
  // A relative Windows path whose first element holds a colon would read as a drive.
  if (s == Style::Windows && volLen == 0 && !rooted) {
    size_t end = out.find(sep);
    // For instance "ab:c" becomes ".\ab:c".
    if (std::string_view(out).substr(0, end).find(':') != std::string_view::npos) out = std::string(".") + sep + out;
  }
  return fromSlash(std::string(original.substr(0, volLen)) + out, s);
}

std::string join(std::initializer_list<std::string_view> elems, Style s) {
  std::string b;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    // An absolute later element does not replace the earlier one: join("/a", "/b") gives "/a/b".
    if (!b.empty()) {
      char last = b.back();
      if (isSeparator(last, s)) {
        while (!e.empty() && isSeparator(e.front(), s)) e.remove_prefix(1);
      } else if (!(s == Style::Windows && last == ':')) {
        // No separator after "C:", so join("C:", "x") stays the drive-relative "C:x".
        b.push_back(separator(s));
      }
    }
    b.append(e);
  }
  if (b.empty()) return "";
  return clean(b, s);
}

std::string parent(std::string_view p, Style s) {
  size_t vol = volumeLen(p, s);
  size_t i = p.size();
  while (i > vol && !isSeparator(p[i - 1], s)) i--;
  std::string dir = clean(p.substr(vol, i - vol), s);
  // Example: for "\\srv\share" the remainder cleans to "." and the bare volume is returned instead
  // of "\\srv\share.".
  if (dir == "." && vol > 2) return std::string(p.substr(0, vol));  // UNC volume
  return fromSlash(std::string(p.substr(0, vol)), s) + dir;
}

std::string base(std::string_view p, Style s) {
  if (p.empty()) return ".";
  while (!p.empty() && isSeparator(p.back(), s)) p.remove_suffix(1);
  p.remove_prefix(volumeLen(p, s));
  size_t i = p.size();
  while (i > 0 && !isSeparator(p[i - 1], s)) i--;
  p.remove_prefix(i);
  // Only separators after the volume, as in "/" or "///", yield the separator itself.
  if (p.empty()) return std::string(1, separator(s));
  return std::string(p);
}

bool isAbsolute(std::string_view p, Style s) {
  if (s == Style::Posix) return !p.empty() && p[0] == '/';
  size_t vol = volumeLen(p, s);
  if (vol > 2) return true;  // UNC
  if (vol == 0) return false;  // "\x" hangs off whatever drive is current
  // Only "C:\x" or "C:/x" is absolute; "C:x" hangs off the drive's current folder.
  return p.size() > 2 && isSeparator(p[2], s);
}

bool sameFolder(std::string_view a, std::string_view b, Style s) {
  std::string ca = clean(a, s), cb = clean(b, s);
  return s == Style::Windows ? text::equalFold(ca, cb) : ca == cb;
}

bool hasFolderPrefix(std::string_view p, std::string_view folder, Style s) {
  std::string cp = clean(p, s), prefix = clean(folder, s);
  // With folder "/a" the prefix is "/a/", so "/ab" and "/a" itself fail while "/a/b" passes.
  if (prefix.empty() || !isSeparator(prefix.back(), s)) prefix.push_back(separator(s));
  if (cp.size() <= prefix.size()) return false;
  if (s == Style::Windows) return text::hasPrefixFold(cp, prefix);
  return std::string_view(cp).substr(0, prefix.size()) == prefix;
}

std::string matchKey(std::string_view p, Style s) {
  std::string c = clean(p, s);
  return s == Style::Windows ? text::lower(c) : c;
}

}  // namespace kelvaro::path
