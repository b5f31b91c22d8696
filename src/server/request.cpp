/*
 * Parses the request target and answers header and query lookups by linear scans over the stored
 * request, so the first match wins. parseTarget fills host, path and rawQuery; query decodes pairs
 * from rawQuery on each call with percentDecode, which parseTarget also uses for the path without
 * the plus rule.
 */
#include "server/request.hpp"

namespace kelvaro {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only A–Z are folded, so bytes above 0x7F must match exactly.
bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of "scheme://" at the start of t, 0 when t does not start with one.
size_t schemePrefix(std::string_view t) {
  if (t.empty() || !isAlpha(t[0])) return 0;
  size_t i = 1;
  while (i < t.size() && (isAlpha(t[i]) || (t[i] >= '0' && t[i] <= '9') || t[i] == '+' || t[i] == '-' || t[i] == '.')) i++;
  if (t.substr(i, 3) != "://") return 0;
  return i + 3;
}

}  // namespace

std::string_view Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (asciiEqualFold(k, name)) return v;
  return {};
}

bool Request::hasHeader(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (asciiEqualFold(k, name)) return true;
  return false;
}

// Pairs are split on "&" before decoding, so an encoded "%26" stays inside its value; a pair
// without "=" has an empty value, so "?flag" makes query("flag") return "".
std::optional<std::string> Request::query(std::string_view key) const {
  std::string_view rest = rawQuery;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    auto k = percentDecode(pair.substr(0, eq), true);
    if (!k) continue;
    auto v = percentDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
    if (!v) continue;
    if (*k == key) return v;
  }
  return std::nullopt;
}

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '%') {
      // Two characters must follow "%": for "%4" (size 2), i + 2 = 2 is not below the size, so the
      // whole decode fails.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(char(hi << 4 | lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool parseTarget(std::string_view target, Request& req) {
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') return false;
  std::string_view rest = target;
  if (size_t n = schemePrefix(target)) {
    rest = target.substr(n);
    size_t end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // A user name before "@" is not part of the host.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    req.host = std::string(authority);
  } else if (target.empty() || target[0] != '/') {
    return false;
  }
  // The query is split off before the path is decoded, so an encoded "%3F" stays in the path.
  size_t q = rest.find('?');
  req.rawQuery = q == std::string_view::npos ? std::string{} : std::string(rest.substr(q + 1));
  auto path = percentDecode(rest.substr(0, q), false);
  if (!path) return false;
  req.path = std::move(*path);
  return true;
}

}  // namespace kelvaro
