#include "common/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kelvaro::text {
namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

template <class Map>
std::string mapEach(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  if (isAscii(s)) {
    for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    return out;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = int32_t(s.size()), i = 0;
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) {  // invalid sequence: keep its bytes as they are
      out.append(s.substr(size_t(start), size_t(i - start)));
      continue;
    }
    UChar32 m = map(c);
    char buf[4];
    int32_t len = 0;
    UBool err = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, m, err);
    if (err) out.append(s.substr(size_t(start), size_t(i - start)));
    else out.append(buf, size_t(len));
  }
  return out;
}

}  // namespace

std::string lower(std::string_view s) {
  return mapEach(s, [](UChar32 c) { return u_tolower(c); });
}

std::string fold(std::string_view s) {
  return mapEach(s, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

bool equalFold(std::string_view a, std::string_view b) {
  if (isAscii(a) && isAscii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = char(x + 32);
      if (y >= 'A' && y <= 'Z') y = char(y + 32);
      if (x != y) return false;
    }
    return true;
  }
  return fold(a) == fold(b);
}

bool hasPrefixFold(std::string_view a, std::string_view prefix) {
  // Simple folding maps one code point to one, so prefixes of the folded texts match
  // prefixes of the originals as long as the prefix ends on a code point boundary.
  std::string fa = fold(a), fp = fold(prefix);
  return fa.size() >= fp.size() && std::string_view(fa).substr(0, fp.size()) == fp;
}

}  // namespace kelvaro::text
