// Reading a JSON request body into a request record, leniently, the way the page's
// requests have always been read:
//   - only the first JSON value counts; whatever follows it is ignored;
//   - object keys match the record's keys without regard to letter case (an exact match
//     wins); unknown keys are ignored; a missing key leaves its field as it was;
//   - a value of the wrong type leaves its field as it was, the other fields are still
//     filled, and the first such mismatch is returned as the error (in a list of
//     strings, a wrong element becomes "" and the others are kept);
//   - null leaves a field as it was (a list is emptied), and a null body leaves the
//     whole record; neither is an error;
//   - an empty body, one that is not well-formed JSON (then nothing is filled), or one
//     whose first value does not end within the limit is an error;
//   - broken UTF-8 and lone surrogates in strings become U+FFFD.
// Nesting deeper than 10,000 levels is refused; skipping never recurses.
//
//   std::vector<std::string> roots;
//   int64_t limit = 0;
//   auto err = decodeBody(req, {field("roots", roots), field("limit", limit)});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "server/request.hpp"

namespace kelvaro {

class Field {
 public:
  Field(std::string_view key, bool& v) : key_(key), target_(&v) {}
  Field(std::string_view key, int64_t& v) : key_(key), target_(&v) {}
  Field(std::string_view key, std::string& v) : key_(key), target_(&v) {}
  Field(std::string_view key, std::vector<std::string>& v) : key_(key), target_(&v) {}

  std::string_view key() const { return key_; }
  using Target = std::variant<bool*, int64_t*, std::string*, std::vector<std::string>*>;
  const Target& target() const { return target_; }

 private:
  std::string_view key_;
  Target target_;
};

template <class T>
Field field(std::string_view key, T& v) {
  return Field(key, v);
}

// Decodes the request body, of which at most `limit` bytes are read (never more than
// the kMaxBody bytes a request keeps).
Result<> decodeBody(const Request& req, std::initializer_list<Field> record, size_t limit = kMaxBody);

// The same over bytes in hand; `cut` says that more bytes followed them.
Result<> decodeJson(std::string_view bytes, bool cut, std::span<const Field> record);

}  // namespace kelvaro
