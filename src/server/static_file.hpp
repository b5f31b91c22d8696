// The static-file reply: a file's bytes as the browser's media elements expect them,
// with a content type, validators, conditional requests and byte ranges (seeking in a
// video or a song is a range request). Any method is answered like GET; HEAD gets the
// headers alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

class Platform;

// Sends the file at `path` (already cleaned and known to be a file). Headers the caller
// set on `w` are kept, error replies included; a Content-Type the caller set wins over
// the file's own. When the file can't be opened the reply is 404 "404 page not found"
// (it is gone), 403 "403 Forbidden" (access denied) or 500 "500 Internal Server Error".
void serveFile(Response& w, const Request& r, const std::string& path, Platform& platform);

// The type for a file name's extension (letter case ignored), "" when the name has no
// extension or the table does not know it.
std::string_view typeByExtension(std::string_view name);

// The type of a file judged from its first bytes; "application/octet-stream" when
// nothing better is known.
std::string sniffType(std::span<const uint8_t> head);

// Unix seconds as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), and back; the
// parser also takes the two obsolete forms HTTP/1.1 clients may still send.
std::string httpDate(int64_t unixSeconds);
std::optional<int64_t> parseHttpDate(std::string_view text);

// One satisfiable range: `length` bytes from `first`.
struct ByteSpan {
  uint64_t first = 0;
  uint64_t length = 0;
  bool operator==(const ByteSpan&) const = default;
};

// What a Range header asks of a file of `size` bytes.
struct RangeAsk {
  enum Kind {
    Whole,          // no usable Range header: the whole file, 200
    Parts,          // `spans`, in the order asked, 206
    Unsatisfiable,  // well formed, but no range lies in the file: 416
  } kind = Whole;
  std::vector<ByteSpan> spans;
};

// Reads a "bytes=" Range header. A header of another unit or with a malformed range is
// ignored (the whole file); ranges past the end are dropped and the others clipped to
// the file. So many ranges, or ranges adding up to more than the file (overlaps), are
// answered with the whole file instead, which costs the client no more.
RangeAsk parseRange(std::string_view header, uint64_t size);

}  // namespace kelvaro
