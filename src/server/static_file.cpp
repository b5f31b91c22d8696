// Conditional requests follow HTTP's usual precedence: If-Match, else
// If-Unmodified-Since (412 on failure); then If-None-Match, else If-Modified-Since
// (304). Files carry no entity tags here, so a tag in If-Match never matches and one in
// If-None-Match never matches either, while "*" matches any existing file. A Range is
// honoured only when If-Range, if present, names exactly the file's modification
// second; otherwise the whole file goes out, which is what a player whose cached
// piece is stale needs.
#include "server/static_file.hpp"

#include <boost/beast/core/string.hpp>
#include <magic.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <system_error>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "server/stream_file.hpp"

namespace kelvaro {
namespace {

// The fallback type whenever neither the caller, the extension table nor the sniffer gives a
// better one.
constexpr std::string_view kOctets = "application/octet-stream";
// More ranges than this in one request are not worth a multipart reply.
constexpr size_t kMaxRanges = 64;
// Bytes the content sniffer looks at.
constexpr size_t kSniffBytes = 512;

// A row of kTypes; typeByExtension searches the rows in order, ignoring case, and the first match
// wins.
struct ExtType {
  std::string_view ext;
  std::string_view type;
};

// Extensions in lower case. Text types name UTF-8: the page's own files and most
// text written today are.
constexpr ExtType kTypes[] = {
    // pictures
    {"apng", "image/apng"}, {"avif", "image/avif"}, {"bmp", "image/bmp"}, {"cur", "image/x-icon"},
    {"dib", "image/bmp"}, {"gif", "image/gif"}, {"heic", "image/heic"}, {"heif", "image/heif"},
    {"ico", "image/x-icon"}, {"jfif", "image/jpeg"}, {"jpe", "image/jpeg"}, {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"}, {"jxl", "image/jxl"}, {"pjp", "image/jpeg"}, {"pjpeg", "image/jpeg"},
    {"png", "image/png"}, {"psd", "image/vnd.adobe.photoshop"}, {"svg", "image/svg+xml"},
    {"tga", "image/x-tga"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"webp", "image/webp"},
    // video
    {"3g2", "video/3gpp2"}, {"3gp", "video/3gpp"}, {"avi", "video/x-msvideo"}, {"flv", "video/x-flv"},
    {"m2ts", "video/mp2t"}, {"m4v", "video/mp4"}, {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"},
    {"mp4", "video/mp4"}, {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"}, {"mts", "video/mp2t"},
    {"ogv", "video/ogg"}, {"ts", "video/mp2t"}, {"webm", "video/webm"}, {"wmv", "video/x-ms-wmv"},
    // sound
    {"aac", "audio/aac"}, {"aif", "audio/aiff"}, {"aiff", "audio/aiff"}, {"amr", "audio/amr"},
    {"flac", "audio/flac"}, {"m4a", "audio/mp4"}, {"m4b", "audio/mp4"}, {"mid", "audio/midi"},
    {"midi", "audio/midi"}, {"mka", "audio/x-matroska"}, {"mp3", "audio/mpeg"}, {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"}, {"opus", "audio/ogg"}, {"wav", "audio/wav"}, {"weba", "audio/webm"},
    {"wma", "audio/x-ms-wma"},
    // documents and text
    {"css", "text/css; charset=utf-8"}, {"csv", "text/csv; charset=utf-8"}, {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"epub", "application/epub+zip"}, {"htm", "text/html; charset=utf-8"}, {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"}, {"json", "application/json"}, {"log", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"}, {"pdf", "application/pdf"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "application/rtf"}, {"srt", "application/x-subrip"}, {"txt", "text/plain; charset=utf-8"},
    {"vtt", "text/vtt; charset=utf-8"}, {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "text/xml; charset=utf-8"},
    // archives, fonts, programs
    {"7z", "application/x-7z-compressed"}, {"bz2", "application/x-bzip2"}, {"gz", "application/gzip"},
    {"otf", "font/otf"}, {"rar", "application/vnd.rar"}, {"tar", "application/x-tar"}, {"ttf", "font/ttf"},
    {"wasm", "application/wasm"}, {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"xz", "application/x-xz"},
    {"zip", "application/zip"}, {"zst", "application/zstd"},
};

// Beast's comparison, which takes its own string_view.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return boost::beast::iequals({a.data(), a.size()}, {b.data(), b.size()});
}

// Strips only spaces and tabs, the whitespace HTTP allows around header values and list members.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// libmagic handles are not safe to share between threads, and loading its database
// costs far more than a look at 512 bytes: one handle for the process, used by one
// request at a time.
class Sniffer {
 public:
  // Runs when the function-local static is destroyed at process exit.
  ~Sniffer() {
    if (cookie_) magic_close(cookie_);
  }

  // The database is loaded once, on first use and under the lock; if loading fails, every later
  // call returns octet-stream without trying again.
  std::string type(std::span<const uint8_t> head) {
    std::lock_guard lock(mu_);
    if (!tried_) {
      tried_ = true;
      cookie_ = magic_open(MAGIC_MIME_TYPE | MAGIC_MIME_ENCODING);
      // A null path asks libmagic for its default database.
      if (cookie_ && magic_load(cookie_, nullptr) != 0) {
        magic_close(cookie_);
        cookie_ = nullptr;
      }
    }
    // An empty head, as from an empty file, is never handed to libmagic.
    if (!cookie_ || head.empty()) return std::string(kOctets);
    const char* found = magic_buffer(cookie_, head.data(), head.size());
    if (!found) return std::string(kOctets);
    // With MAGIC_MIME_ENCODING the result carries a charset, so "text/plain; charset=utf-8" is
    // kept whole while "application/zip; charset=binary" is cut to "application/zip".
    std::string t = found;
    // "; charset=binary" says nothing a browser can use.
    if (auto cut = t.find("; charset=binary"); cut != std::string::npos) t.erase(cut);
    // Anything not shaped like type/subtype, or libmagic's name for empty input, falls back to
    // octet-stream.
    if (t.empty() || t.find('/') == std::string::npos || t == "application/x-empty") return std::string(kOctets);
    return t;
  }

 private:
  std::mutex mu_;
  bool tried_ = false;
  magic_t cookie_ = nullptr;
};

// A function-local static is built once on first use, even when threads call this at the same
// time.
Sniffer& sniffer() {
  static Sniffer s;
  return s;
}

// A decimal number, saturating at the largest value; nothing unless all digits.
std::optional<uint64_t> decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = uint64_t(c - '0');
    // The overflow test comes before multiplying, because v · 10 + d would wrap. Once v is pinned
    // at the maximum it stays there, so a range start like "99999999999999999999999" reads as a
    // byte far past any file.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) {
      v = std::numeric_limits<uint64_t>::max();
    } else {
      v = v * 10 + d;
    }
  }
  return v;
}

// Indexed by weekday::c_encoding(), where 0 is Sunday.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Month names compare with case, and the result is 1 to 12.
std::optional<int> monthIndex(std::string_view m) {
  for (size_t i = 0; i < kMonths.size(); i++)
    if (m == kMonths[i]) return int(i) + 1;
  return std::nullopt;
}

// At most four digits, so the int stays within 9999 and cannot overflow.
std::optional<int> fixedNumber(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<int64_t> civilSeconds(int year, int month, int day, std::string_view clock) {
  // "hh:mm:ss"
  if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':') return std::nullopt;
  auto hh = fixedNumber(clock.substr(0, 2)), mm = fixedNumber(clock.substr(3, 2)), ss = fixedNumber(clock.substr(6, 2));
  // A second of 60 is let through for a leap second and simply adds to the count, equal to second
  // 0 of the next minute.
  if (!hh || !mm || !ss || *hh > 23 || *mm > 59 || *ss > 60) return std::nullopt;
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day))};
  // ok() rejects impossible days such as 31 April, or 29 February in a year that is not a leap
  // year.
  if (!ymd.ok()) return std::nullopt;
  const int64_t days = sys_days(ymd).time_since_epoch().count();
  // Worked example: a day count of 1 with the clock "00:00:01" gives 86400 + 1 = 86401.
  return days * 86400 + int64_t(*hh) * 3600 + int64_t(*mm) * 60 + int64_t(*ss);
}

// Splits on single spaces; empty pieces (the padding of asctime's day) are dropped.
std::vector<std::string_view> words(std::string_view s) {
  // Only the space separates words, so a tab inside the text makes the shape checks of
  // parseHttpDate fail.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The file's own stretch as a piece, with `text` before it.
StreamPiece piece(std::string text, const ByteSpan& s) { return {std::move(text), s.first, s.length}; }

// The end is inclusive: first 0, length 500 and size 1000 give "bytes 0-499/1000", so length must
// be at least 1.
std::string contentRange(const ByteSpan& s, uint64_t size) {
  return "bytes " + std::to_string(s.first) + "-" + std::to_string(s.first + s.length - 1) + "/" +
         std::to_string(size);
}

// 15 bytes become a 30-character lowercase hex boundary.
std::string newBoundary() {
  std::array<unsigned char, 15> raw{};
  if (RAND_bytes(raw.data(), int(raw.size())) != 1) {
    // Any text absent from the parts will do; the parts are a file the user owns.
    static std::atomic<uint64_t> counter{0};
    const uint64_t n = ++counter;
    // The fallback mixes a process-wide counter into every byte position, so successive calls
    // still get different boundaries.
    for (size_t i = 0; i < raw.size(); i++) raw[i] = static_cast<unsigned char>((n >> (8 * (i % 8))) ^ (i * 37));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string b;
  for (unsigned char c : raw) {
    b.push_back(kHex[c >> 4]);
    b.push_back(kHex[c & 15]);
  }
  return b;
}

// How an open failure is answered. The platform's error texts are the system's own
// messages for its error numbers, so the comparison is with those.
void replyOpenError(Response& w, const Error& e) {
  // Matching is on the message text, so an error with any other text falls through to 500.
  auto is = [&](std::errc code) { return e.text == std::make_error_code(code).message(); };
  if (is(std::errc::no_such_file_or_directory) || is(std::errc::not_a_directory)) {
    replyError(w, 404, "404 page not found");
  } else if (is(std::errc::permission_denied) || is(std::errc::operation_not_permitted)) {
    replyError(w, 403, "403 Forbidden");
  } else {
    replyError(w, 500, "500 Internal Server Error");
  }
}

// Whether the validator list holds "*" (a file that exists matches it; nothing else
// does, as no tags are given out).
bool listHasStar(std::string_view list) {
  // Walks the comma-separated members, trimming each; `i <= size` makes the last member, or an
  // empty list, get checked once.
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find(',', i);
    if (j == std::string_view::npos) j = list.size();
    if (trim(list.substr(i, j - i)) == "*") return true;
    i = j + 1;
  }
  return false;
}

enum class Precondition { Pass, NotModified, Failed };

// A file without a known time (mod ≤ 0) skips both date checks, leaving only the two tag-list
// headers.
Precondition preconditions(const Request& r, int64_t mod) {
  const bool dated = mod > 0;
  if (r.hasHeader("If-Match")) {
    // Any If-Match without "*" fails, since no tag the server gives out can match it.
    if (!listHasStar(r.header("If-Match"))) return Precondition::Failed;
  } else if (dated && r.hasHeader("If-Unmodified-Since")) {
    // An unparsable date is ignored as if the header were absent; a file with mod 1000 fails
    // against a since of 999.
    if (auto since = parseHttpDate(r.header("If-Unmodified-Since")); since && mod > *since)
      return Precondition::Failed;
  }
  if (r.hasHeader("If-None-Match")) {
    // With "*", any existing file is not modified; with another list the request passes, and
    // If-Modified-Since is not looked at.
    if (listHasStar(r.header("If-None-Match"))) return Precondition::NotModified;
  } else if (dated && r.hasHeader("If-Modified-Since")) {
    // HTTP dates have one-second steps: a file changed at second 1000 is not modified for a since
    // of 1000 or later.
    if (auto since = parseHttpDate(r.header("If-Modified-Since")); since && mod <= *since)
      return Precondition::NotModified;
  }
  return Precondition::Pass;
}

// An absent If-Range keeps the Range; a present one keeps it only when it matches the modification
// second of a file that has one.
bool rangeStillApplies(const Request& r, int64_t mod) {
  if (!r.hasHeader("If-Range")) return true;
  std::string_view v = trim(r.header("If-Range"));
  if (v.starts_with('"') || v.starts_with("W/")) return false;  // an entity tag: none is ours
  auto when = parseHttpDate(v);
  // Only exact equality counts: a date even one second off drops the Range, so the whole file is
  // served.
  return when && mod > 0 && *when == mod;
}

}  // namespace

// Only the last extension of the base name counts, so dots in folder names are ignored and
// "a.tar.gz" gets the gz type. A name with no extension, or ending in ".", gives "", which makes
// serveFile sniff.
std::string_view typeByExtension(std::string_view name) {
  const std::string b = path::base(name);
  const size_t dot = b.rfind('.');
  if (dot == std::string::npos || dot + 1 == b.size()) return {};
  const std::string_view ext = std::string_view(b).substr(dot + 1);
  for (const auto& t : kTypes)
    if (equalsNoCase(t.ext, ext)) return t.type;
  return {};
}

std::string sniffType(std::span<const uint8_t> head) { return sniffer().type(head); }

std::string httpDate(int64_t unixSeconds) {
  using namespace std::chrono;
  // Floor division into days and seconds of the day, so negative times still give a valid clock:
  // -1 becomes day -1 at 23:59:59.
  int64_t days = unixSeconds / 86400;
  int64_t secs = unixSeconds % 86400;
  if (secs < 0) {
    secs += 86400;
    days--;
  }
  const sys_days d{std::chrono::days(days)};
  const year_month_day ymd{d};
  const weekday wd{d};
  char out[40];
  // The IMF-fixdate form is 29 characters, which fit the 40-byte buffer; a negative snprintf
  // result gives an empty string.
  const int n = std::snprintf(out, sizeof out, "%s, %02u %s %04d %02d:%02d:%02d GMT", kDays[wd.c_encoding()].data(),
                              unsigned(ymd.day()), kMonths[unsigned(ymd.month()) - 1].data(), int(ymd.year()),
                              int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
  return std::string(out, size_t(std::max(n, 0)));
}

// Reads the three forms below; any other shape, or a valid shape with an impossible day or clock,
// gives nothing.
std::optional<int64_t> parseHttpDate(std::string_view text) {
  const auto w = words(trim(text));
  auto dayName = [](std::string_view s) {
    for (auto d : kDays)
      if (s == d) return true;
    return false;
  };
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  if (w.size() == 6 && w[0].size() == 4 && w[0].back() == ',' && dayName(w[0].substr(0, 3)) && w[5] == "GMT" &&
      w[1].size() == 2 && w[3].size() == 4) {
    auto day = fixedNumber(w[1]), year = fixedNumber(w[3]);
    auto month = monthIndex(w[2]);
    if (!day || !year || !month) return std::nullopt;
    return civilSeconds(*year, *month, *day, w[4]);
  }
  // "Sunday, 06-Nov-94 08:49:37 GMT"; two-digit years are read as 1970–2069.
  if (w.size() == 4 && w[0].size() > 4 && w[0].back() == ',' && w[3] == "GMT" && w[1].size() == 9 &&
      w[1][2] == '-' && w[1][6] == '-') {
    // Inside "dd-Mon-yy", positions 0–1 hold the day, 3–5 the month and 7–8 the year.
    auto day = fixedNumber(w[1].substr(0, 2)), yy = fixedNumber(w[1].substr(7, 2));
    auto month = monthIndex(w[1].substr(3, 3));
    if (!day || !yy || !month) return std::nullopt;
    return civilSeconds(*yy < 70 ? 2000 + *yy : 1900 + *yy, *month, *day, w[2]);
  }
  // "Sun Nov  6 08:49:37 1994"
  if (w.size() == 5 && dayName(w[0]) && w[2].size() <= 2 && w[4].size() == 4) {
    auto day = fixedNumber(w[2]), year = fixedNumber(w[4]);
    auto month = monthIndex(w[1]);
    if (!day || !year || !month) return std::nullopt;
    return civilSeconds(*year, *month, *day, w[3]);
  }
  return std::nullopt;
}

// Any syntax problem returns Whole, so the full file goes out; Unsatisfiable comes back only when
// the syntax is fine but no span starts inside the file.
RangeAsk parseRange(std::string_view header, uint64_t size) {
  RangeAsk whole;
  std::string_view h = trim(header);
  // The unit name is compared without case, and at least one character must follow "bytes".
  if (h.size() < 6 || !equalsNoCase(h.substr(0, 5), "bytes")) return whole;
  h = trim(h.substr(5));
  if (!h.starts_with('=')) return whole;
  h.remove_prefix(1);

  RangeAsk ask;
  ask.kind = RangeAsk::Parts;
  size_t asked = 0;
  size_t i = 0;
  while (i <= h.size()) {
    size_t j = h.find(',', i);
    if (j == std::string_view::npos) j = h.size();
    const std::string_view item = trim(h.substr(i, j - i));
    i = j + 1;
    if (item.empty()) continue;  // empty list elements are allowed
    // Only non-empty items count toward kMaxRanges, and the 65th makes the whole header ignored.
    if (++asked > kMaxRanges) return whole;
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view a = trim(item.substr(0, dash)), b = trim(item.substr(dash + 1));
    // Suffix form: for size 1000, "-300" gives {700, 300} and "-5000" gives {0, 1000}, while "-0",
    // or any suffix on an empty file, is skipped.
    if (a.empty()) {
      // The last n bytes.
      auto n = decimal(b);
      if (!n) return whole;
      if (*n == 0 || size == 0) continue;
      const uint64_t len = std::min(*n, size);
      ask.spans.push_back({size - len, len});
      continue;
    }
    auto first = decimal(a);
    if (!first) return whole;
    // An open end such as "200-" runs to the last byte through the clipping below.
    uint64_t last = std::numeric_limits<uint64_t>::max();
    if (!b.empty()) {
      auto l = decimal(b);
      // A reversed span such as "500-400" counts as bad syntax, not as merely unsatisfiable.
      if (!l || *l < *first) return whole;
      last = *l;
    }
    // A start at or past the end is skipped, and an end past it is clipped: for size 1000,
    // "900-2000" gives {900, 100}.
    if (*first >= size) continue;
    last = std::min(last, size - 1);
    ask.spans.push_back({*first, last - *first + 1});
  }
  // A list of only commas, such as "bytes=,", counts as no range at all.
  if (asked == 0) return whole;
  if (ask.spans.empty()) {
    ask.kind = RangeAsk::Unsatisfiable;
    return ask;
  }
  // Spans whose lengths add up to more than the file are refused in favour of the whole file: for
  // size 1000, "0-599,400-999" totals 1200. Overlap that stays within the size is still served.
  uint64_t total = 0;
  for (const auto& s : ask.spans) {
    total += s.length;
    if (total > size) return whole;
  }
  return ask;
}

// Opens the file and answers open errors by kind, takes the size from the handle and the time from
// a stat, applies the preconditions, picks a type, then streams one or more pieces through
// StreamFile.
void serveFile(Response& w, const Request& r, const std::string& path, Platform& platform) {
  auto opened = platform.openRead(path);
  if (!opened) {
    replyOpenError(w, opened.error());
    return;
  }
  std::unique_ptr<OpenFile> file = std::move(*opened);
  const auto known = file->size();
  // A size that cannot be read gives a 500 before any header is set here.
  if (!known) {
    replyError(w, 500, "500 Internal Server Error");
    return;
  }
  const uint64_t size = *known;
  int64_t mod = 0;
  // A failed stat leaves mod at 0, which drops Last-Modified and every date-based check.
  if (auto st = platform.stat(path, true)) mod = st->mod;

  if (mod > 0) w.set("Last-Modified", httpDate(mod));
  switch (preconditions(r, mod)) {
    case Precondition::Failed:
      replyError(w, 412, "412 Precondition Failed");
      return;
    case Precondition::NotModified:
      // A 304 has no body, so any type or length a caller set is removed; Last-Modified stays.
      w.erase("Content-Type");
      w.erase("Content-Length");
      w.send(304, {});
      return;
    case Precondition::Pass:
      break;
  }

  // A Content-Type set by the caller wins, then the extension table; only when both give nothing
  // are up to 512 bytes from offset 0 read and sniffed.
  std::string type(w.get("Content-Type"));
  if (type.empty()) type = std::string(typeByExtension(path));
  if (type.empty()) {
    std::array<uint8_t, kSniffBytes> head{};
    const size_t want = size_t(std::min<uint64_t>(size, head.size()));
    auto got = file->readAt(0, {head.data(), want});
    if (!got) {
      replyError(w, 500, "500 Internal Server Error");
      return;
    }
    // Only the *got bytes actually read are sniffed.
    type = sniffType({head.data(), *got});
  }

  RangeAsk ask;
  // When If-Range fails, ask keeps its default kind, so the whole file is sent with a 200.
  if (r.hasHeader("Range") && rangeStillApplies(r, mod)) ask = parseRange(r.header("Range"), size);

  // Advertised on every streamed reply, whether it is ranged or not.
  w.set("Accept-Ranges", "bytes");
  StreamFile out;
  out.source = std::move(file);
  int status = 200;
  switch (ask.kind) {
    case RangeAsk::Whole:
      w.set("Content-Type", type);
      // One piece covers the file; for an empty file it is {0, 0}.
      out.pieces.push_back(piece({}, {0, size}));
      break;
    case RangeAsk::Unsatisfiable:
      w.set("Content-Range", "bytes */" + std::to_string(size));
      replyError(w, 416, "416 Requested Range Not Satisfiable");
      return;
    case RangeAsk::Parts:
      status = 206;
      // A single span goes out as a plain 206 body, carrying its Content-Range as a header.
      if (ask.spans.size() == 1) {
        w.set("Content-Type", type);
        w.set("Content-Range", contentRange(ask.spans[0], size));
        out.pieces.push_back(piece({}, ask.spans[0]));
      } else {
        const std::string boundary = newBoundary();
        w.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
        for (size_t i = 0; i < ask.spans.size(); i++) {
          // Each part after the first begins with CRLF, which ends the previous part's bytes; each
          // part header gives the file's type and its own span.
          std::string head = i == 0 ? "" : "\r\n";
          head += "--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: " +
                  contentRange(ask.spans[i], size) + "\r\n\r\n";
          out.pieces.push_back(piece(std::move(head), ask.spans[i]));
        }
        // The closing delimiter is a text-only piece that reads 0 bytes from the file.
        out.pieces.push_back({"\r\n--" + boundary + "--\r\n", 0, 0});
      }
      break;
  }
  w.sendFile(status, out);
}

}  // namespace kelvaro
