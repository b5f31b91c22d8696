// One HTTP request as the handler and the endpoints see it: already read whole (the
// body capped at kMaxBody bytes), independent of the HTTP library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro {

// Bytes of a request body kept in memory; a longer body is cut here and marked.
inline constexpr size_t kMaxBody = 1 << 20;

struct Request {
  std::string method;    // the method token exactly as sent ("POST", "post", "PROPFIND"…)
  std::string target;    // the request target as sent
  std::string host;      // the Host header, or the authority of an absolute target
  std::string path;      // the target's path, percent-decoded
  std::string rawQuery;  // the target's query, without "?", still encoded
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;      // at most kMaxBody bytes
  bool bodyTooLarge = false;  // the body went on past kMaxBody; `body` holds its start

  // The first value of a header (names compare without regard to letter case), ""
  // when it is missing.
  std::string_view header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // The first value of a query parameter, decoded ("+" is a space); nothing when the
  // key is absent. Pairs with a broken escape or a ";" are ignored.
  std::optional<std::string> query(std::string_view key) const;
};

// Splits an origin-form ("/p?q") or absolute-form ("http://host/p?q") request target
// into the request's host (absolute form only), path and raw query. False when the
// target has neither form or its path holds a broken percent escape.
bool parseTarget(std::string_view target, Request& req);

// Percent-decoding; "+" becomes a space when plusIsSpace. Nothing for a "%" that is
// not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace);

}  // namespace kelvaro
