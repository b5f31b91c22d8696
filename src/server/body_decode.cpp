// Two passes over the bytes: the first checks that a whole, well-formed JSON value
// starts them and finds its end (iteratively, with an explicit stack, so hostile
// nesting costs memory, not the thread's stack); only then does the second walk that
// value and fill the record, so a malformed body fills nothing.
#include "server/body_decode.hpp"

#include <charconv>

#include "common/text.hpp"

namespace kelvaro {
namespace {

// Caps the number of containers open at once; a bracket that would make 10,001 open levels ends
// the scan as Bad, so exactly kMaxDepth levels are still accepted.
constexpr size_t kMaxDepth = 10000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Returns the digit's value from 0 to 15, or -1 for any other byte; the scanner uses it to reject
// escapes and hex4 uses it to build code points.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Skips only the four JSON space bytes and may return s.size(), so every caller checks for the end
// before reading s[i].
size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isSpace(s[i])) i++;
  return i;
}

// ---- First pass: is there one whole value, and where does it end? ----

enum class Scan { Done, Short, Bad };

// On Done, end is the index just past what was read; on Short, end is the input size; on Bad, end
// is 0 and why holds the message.
struct Scanned {
  Scan kind;
  size_t end = 0;
  std::string why;
};

// Validates without building anything: one loop with an explicit stack of open brackets stands in
// for recursion, and every read checks for the end so a truncated body is reported as Short, not
// Bad.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // The value starting at i (not a space).
  Scanned value(size_t i) {
    // Each entry is the opening bracket of a container still open, so the top decides which closer
    // and which separators are expected next.
    std::vector<char> stack;
    for (;;) {
      // Expecting a value.
      i = skipSpace(s_, i);
      if (i >= s_.size()) return shortInput();
      char c = s_[i];
      if (c == '{' || c == '[') {
        stack.push_back(c);
        if (stack.size() > kMaxDepth) return bad("exceeded max depth");
        i = skipSpace(s_, i + 1);
        if (i >= s_.size()) return shortInput();
        // An empty container closes at once and falls through to the after-value loop; otherwise
        // an object first needs its key and colon, and an array goes straight back to expecting a
        // value.
        if (s_[i] == (c == '{' ? '}' : ']')) {
          stack.pop_back();
          i++;
        } else if (c == '{') {
          if (auto r = key(i); r.kind != Scan::Done) return r;
          else i = r.end;
          continue;
        } else {
          continue;
        }
      } else if (c == '"') {
        if (auto r = string(i); r.kind != Scan::Done) return r;
        else i = r.end;
      } else if (c == 't' || c == 'f' || c == 'n') {
        std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        // Matches the literal byte by byte, so "tru" at the end of input is Short while "trap" is
        // Bad at the 'a'.
        for (size_t k = 0; k < word.size(); k++, i++) {
          if (i >= s_.size()) return shortInput();
          if (s_[i] != word[k]) return bad("invalid character in literal");
        }
      } else if (c == '-' || isDigit(c)) {
        if (auto r = number(i); r.kind != Scan::Done) return r;
        else i = r.end;
      } else {
        return bad("invalid character looking for beginning of value");
      }
      // After a value: close containers, or go on to the next element.
      for (;;) {
        // With no container open, the value just read is the whole top-level value and i is just
        // past it; bytes after it are never examined.
        if (stack.empty()) return {Scan::Done, i, {}};
        i = skipSpace(s_, i);
        if (i >= s_.size()) return shortInput();
        char top = stack.back();
        if (s_[i] == ',') {
          i++;
          // In an object the next key and colon are read here, so the outer loop always resumes at
          // a value; a trailing comma as in [1,] then fails there as an invalid beginning of
          // value.
          if (top == '{') {
            i = skipSpace(s_, i);
            if (i >= s_.size()) return shortInput();
            if (auto r = key(i); r.kind != Scan::Done) return r;
            else i = r.end;
          }
          break;  // to the next value
        }
        if (s_[i] == (top == '{' ? '}' : ']')) {
          stack.pop_back();
          i++;
          continue;
        }
        return bad(top == '{' ? "invalid character after object key:value pair" : "invalid character after array element");
      }
    }
  }

 private:
  // Reports end as the input size so decodeJson can tell a body that stops early from a malformed
  // one.
  Scanned shortInput() { return {Scan::Short, s_.size(), "unexpected EOF"}; }
  Scanned bad(const char* why) { return {Scan::Bad, 0, std::string("invalid JSON: ") + why}; }

  // A key and its colon, i at the key's quote; ends after the colon.
  Scanned key(size_t i) {
    if (s_[i] != '"') return bad("invalid character looking for beginning of object key string");
    auto r = string(i);
    if (r.kind != Scan::Done) return r;
    i = skipSpace(s_, r.end);
    if (i >= s_.size()) return shortInput();
    if (s_[i] != ':') return bad("invalid character after object key");
    return {Scan::Done, i + 1, {}};
  }

  Scanned string(size_t i) {
    // Starts one past the opening quote; bytes below 0x20 are refused, while bytes of 0x80 and
    // above pass unchecked and are repaired later by readString.
    for (i++;; i++) {
      if (i >= s_.size()) return shortInput();
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c == '"') return {Scan::Done, i + 1, {}};
      if (c < 0x20) return bad("invalid character in string literal");
      if (c != '\\') continue;
      if (++i >= s_.size()) return shortInput();
      char e = s_[i];
      // The four hex digits are checked one at a time so that input ending mid-escape is Short;
      // whether surrogates pair up is not checked here.
      if (e == 'u') {
        for (int k = 0; k < 4; k++) {
          if (++i >= s_.size()) return shortInput();
          if (hexValue(s_[i]) < 0) return bad("invalid character in \\u hexadecimal character escape");
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return bad("invalid character in string escape code");
      }
    }
  }

  // Follows the JSON number grammar: optional minus, a lone 0 or digits without a leading zero, an
  // optional fraction and an optional exponent, each needing at least one digit. For "01" the
  // number ends after the 0 and the caller judges what follows.
  Scanned number(size_t i) {
    if (s_[i] == '-') {
      if (++i >= s_.size()) return shortInput();
    }
    if (s_[i] == '0') {
      i++;
    } else if (isDigit(s_[i])) {
      while (i < s_.size() && isDigit(s_[i])) i++;
    } else {
      return bad("invalid character in numeric literal");
    }
    if (i < s_.size() && s_[i] == '.') {
      if (++i >= s_.size()) return shortInput();
      if (!isDigit(s_[i])) return bad("invalid character after decimal point in numeric literal");
      while (i < s_.size() && isDigit(s_[i])) i++;
    }
    if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
      if (++i >= s_.size()) return shortInput();
      if (s_[i] == '+' || s_[i] == '-') {
        if (++i >= s_.size()) return shortInput();
      }
      if (!isDigit(s_[i])) return bad("invalid character in exponent of numeric literal");
      while (i < s_.size() && isDigit(s_[i])) i++;
    }
    return {Scan::Done, i, {}};
  }

  std::string_view s_;
};

// ---- Second pass: walking a value known to be well formed. ----

void appendRune(std::string& out, uint32_t cp) {
  // Encodes by range in one to four bytes; for example 0xE9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
  // Callers pass only scalar values, since lone surrogates are replaced first and pairs reach at
  // most 0x10FFFF.
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | cp >> 6));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | cp >> 12));
    out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | cp >> 18));
    out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at s[i], 0 when none starts there.
size_t runeLength(std::string_view s, size_t i) {
  // b gives 0 past the end, which fails every continuation range, so a sequence cut off by the end
  // of s has length 0.
  auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = b(i);
  auto in = [](unsigned x, unsigned lo, unsigned hi) { return x >= lo && x <= hi; };
  if (c < 0x80) return 1;
  if (in(c, 0xC2, 0xDF)) return in(b(i + 1), 0x80, 0xBF) ? 2 : 0;
  if (in(c, 0xE0, 0xEF)) {
    // The narrowed second-byte ranges reject overlong forms (E0 needs A0 to BF, F0 needs 90 to
    // BF), encoded surrogates (ED needs 80 to 9F) and code points above 0x10FFFF (F4 needs 80 to
    // 8F); C0, C1 and F5 to FF never start a sequence.
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return in(b(i + 1), lo, hi) && in(b(i + 2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(c, 0xF0, 0xF4)) {
    unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return in(b(i + 1), lo, hi) && in(b(i + 2), 0x80, 0xBF) && in(b(i + 3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

uint32_t hex4(std::string_view s, size_t i) {
  uint32_t v = 0;
  // Reads four digits the scanner has already checked; for example "00e9" gives 0xE9.
  for (size_t k = 0; k < 4; k++) v = v << 4 | uint32_t(hexValue(s[i + k]));
  return v;
}

// Runs only over a prefix the scanner accepted, so it reads s_ without end checks and steps over
// commas and colons by position. It fills record fields and keeps the first type mismatch in
// error_.
class Walker {
 public:
  Walker(std::string_view s, std::span<const Field> record) : s_(s), record_(record) {}

  // i is the first byte of the top-level value: null leaves the record as it was, and any other
  // non-object records a mismatch naming the field "" and the type record.
  Result<> top(size_t i) {
    char c = s_[i];
    if (c == 'n') return {};
    if (c != '{') {
      typeError(kindAt(i), "", "record");
      return done();
    }
    i = skipSpace(s_, i + 1);
    if (s_[i] == '}') return done();
    for (;;) {
      // A key that appears twice is assigned twice, so the later well-typed value is the one kept.
      std::string key = readString(i);
      i = skipSpace(s_, i);
      i = skipSpace(s_, i + 1);  // the colon
      if (const Field* f = find(key)) {
        i = assign(*f, i);
      } else {
        i = skipValue(i);
      }
      i = skipSpace(s_, i);
      if (s_[i] == '}') return done();
      i = skipSpace(s_, i + 1);  // the comma
    }
  }

 private:
  // Mismatches do not stop the walk: every well-typed field is filled first, then the recorded
  // error is returned.
  Result<> done() {
    if (!error_.empty()) return fail(error_);
    return {};
  }

  // Two passes, so an exact key wins over a case-folded match even when that match comes earlier
  // in the record; with fields "Path" then "path", the JSON key "path" fills the second.
  const Field* find(std::string_view key) const {
    for (const Field& f : record_)
      if (f.key() == key) return &f;
    for (const Field& f : record_)
      if (text::equalFold(f.key(), key)) return &f;
    return nullptr;
  }

  // Only non-null values reach here; digits and '-' fall to the default.
  static const char* kindName(char c) {
    switch (c) {
      case '"': return "string";
      case '{': return "object";
      case '[': return "array";
      case 't': case 'f': return "bool";
      default: return "number";
    }
  }
  const char* kindAt(size_t i) const { return kindName(s_[i]); }

  void typeError(const char* jsonKind, std::string_view key, const char* type) {
    if (!error_.empty()) return;  // the first mismatch is the one reported
    error_ = std::string("json: cannot unmarshal ") + jsonKind + " into field \"" + std::string(key) + "\" of type " + type;
  }

  // Each branch returns the index just past the value, and a mismatched value is still consumed
  // through skipValue so the walk stays in step.
  size_t assign(const Field& f, size_t i) {
    char c = s_[i];
    std::string_view key = f.key();
    return std::visit(
        [&](auto* target) -> size_t {
          using T = std::remove_pointer_t<decltype(target)>;
          if (c == 'n') {
            if constexpr (std::is_same_v<T, std::vector<std::string>>) target->clear();
            // null is four bytes long and resets only a list.
            return i + 4;
          }
          if constexpr (std::is_same_v<T, bool>) {
            if (c == 't' || c == 'f') {
              *target = c == 't';
              return i + (c == 't' ? 4 : 5);
            }
            typeError(kindAt(i), key, "bool");
          } else if constexpr (std::is_same_v<T, int64_t>) {
            if (c == '-' || isDigit(c)) {
              // skipValue gives the number's extent and from_chars must consume all of it, so 1.5,
              // 1e3 (parsed only up to the 'e') and values outside the int64 range are mismatches
              // reported with the number's text.
              size_t end = skipValue(i);
              std::string_view num = s_.substr(i, end - i);
              int64_t v = 0;
              auto r = std::from_chars(num.data(), num.data() + num.size(), v);
              if (r.ec == std::errc() && r.ptr == num.data() + num.size()) {
                *target = v;
              } else {
                typeError(("number " + std::string(num)).c_str(), key, "int64");
              }
              return end;
            }
            typeError(kindAt(i), key, "int64");
          } else if constexpr (std::is_same_v<T, std::string>) {
            if (c == '"') {
              // readString advances its argument, so the copy j carries the end back.
              size_t j = i;
              *target = readString(j);
              return j;
            }
            typeError(kindAt(i), key, "string");
          } else {
            if (c == '[') return assignList(*target, key, i);
            typeError(kindAt(i), key, "[]string");
          }
          return skipValue(i);
        },
        f.target());
  }

  // Clearing first makes a present list replace the old contents. Each element yields one entry:
  // ["a",1,null] gives "a", "" and "", with a mismatch recorded only for the 1.
  size_t assignList(std::vector<std::string>& out, std::string_view key, size_t i) {
    out.clear();
    i = skipSpace(s_, i + 1);
    if (s_[i] == ']') return i + 1;
    for (;;) {
      char c = s_[i];
      if (c == '"') {
        out.push_back(readString(i));
      } else {
        out.emplace_back();
        if (c != 'n') typeError(kindAt(i), key, "string");
        i = skipValue(i);
      }
      i = skipSpace(s_, i);
      if (s_[i] == ']') return i + 1;
      i = skipSpace(s_, i + 1);  // the comma
    }
  }

  // Unquotes the string at i; i ends after its closing quote.
  std::string readString(size_t& i) {
    std::string out;
    for (i++;;) {
      char c = s_[i];
      if (c == '"') {
        i++;
        return out;
      }
      if (c == '\\') {
        char e = s_[i + 1];
        i += 2;
        switch (e) {
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'u': {
            uint32_t cp = hex4(s_, i);
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDFFF) {
              // Only a high surrogate followed by an escaped low one makes a pair.
              if (cp <= 0xDBFF && i + 6 <= s_.size() && s_[i] == '\\' && s_[i + 1] == 'u') {
                uint32_t lo = hex4(s_, i + 2);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                  appendRune(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
                  i += 6;
                  break;
                }
              }
              cp = kReplacement;
            }
            appendRune(out, cp);
            break;
          }
          // The scanner admits only these three besides the codes handled above, and each stands
          // for itself.
          default: out.push_back(e);  // '"', '\\', '/'
        }
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x80) {
        out.push_back(c);
        i++;
        continue;
      }
      size_t n = runeLength(s_, i);
      // Each byte that starts no valid sequence becomes one U+FFFD and decoding resumes at the
      // next byte, so E2 82 before an ASCII byte yields two replacements.
      if (n == 0) {
        appendRune(out, kReplacement);
        i++;
      } else {
        out.append(s_.substr(i, n));
        i += n;
      }
    }
  }

  // The end of the value at i.
  size_t skipValue(size_t i) const {
    // A scalar ends at the first byte outside the characters of numbers and literals; in scanned
    // input that is exactly its end.
    char c = s_[i];
    if (c == '"') return skipString(i);
    if (c != '{' && c != '[') {
      while (i < s_.size() && (isDigit(s_[i]) || std::string_view("-+.eEtrufalsn").find(s_[i]) != std::string_view::npos)) i++;
      return i;
    }
    // Containers are skipped by counting brackets, with strings stepped over whole so brackets
    // inside them do not count; no recursion is involved.
    size_t depth = 0;
    for (;;) {
      c = s_[i];
      if (c == '"') {
        i = skipString(i);
        continue;
      }
      if (c == '{' || c == '[') depth++;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      i++;
    }
  }

  size_t skipString(size_t i) const {
    for (i++;; i++) {
      // Skipping the byte after a backslash keeps an escaped quote from ending the string.
      if (s_[i] == '\\') i++;
      else if (s_[i] == '"') return i + 1;
    }
  }

  std::string_view s_;
  std::span<const Field> record_;
  std::string error_;
};

}  // namespace

Result<> decodeJson(std::string_view bytes, bool cut, std::span<const Field> record) {
  size_t start = skipSpace(bytes, 0);
  // An empty or all-space body is an error; when bytes were cut away it is reported as too large
  // rather than as EOF.
  if (start >= bytes.size()) return fail(cut ? "http: request body too large" : "EOF");
  Scanned r = Scanner(bytes).value(start);
  if (r.kind == Scan::Short) return fail(cut ? "http: request body too large" : "unexpected EOF");
  if (r.kind == Scan::Bad) return fail(r.why);
  // A value other than an object or array is only known to be complete once the byte
  // after it (or the end of the body) has been seen.
  char first = bytes[start];
  // Example: "1234" cut to "12" scans as a complete number ending at the end of the bytes, though
  // more digits followed; objects and arrays end with their own closer, so they are exempt.
  if (cut && r.end == bytes.size() && first != '{' && first != '[') return fail("http: request body too large");
  // The walker sees only the first value's bytes, which is why anything after it is ignored.
  return Walker(bytes.substr(0, r.end), record).top(start);
}

Result<> decodeBody(const Request& req, std::initializer_list<Field> record, size_t limit) {
  std::string_view body = req.body;
  bool cut = req.bodyTooLarge;
  // A limit below what the request kept also counts as cutting, so the same too-large errors
  // apply.
  if (body.size() > limit) {
    body = body.substr(0, limit);
    cut = true;
  }
  return decodeJson(body, cut, std::span<const Field>(record.begin(), record.size()));
}

}  // namespace kelvaro
