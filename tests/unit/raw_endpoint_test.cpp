// /raw over real HTTP: the media request check, the three headers, content types,
// conditional requests, byte ranges (single, multipart, unsatisfiable), HEAD, any
// method, open failures, and files far larger than memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "api_client.hpp"
#include "platform/host.hpp"
#include "server/static_file.hpp"
#include "testkit.hpp"

using testkit::ApiServer;
using testkit::Headers;
using testkit::HttpReply;
using testkit::RawConnection;
using testkit::requestText;

namespace {

// The exact policy string that expectRawHeaders demands on every /raw reply, errors included. Any
// change to the server's policy has to be copied here.
constexpr std::string_view kCsp = "sandbox; default-src 'none'; img-src 'self' data:; media-src 'self'";

// Puts the token in k and the escaped path in p. The media-check test builds its malformed targets
// by hand instead, to leave out or alter k.
std::string rawTarget(std::string_view token, std::string_view path) {
  return "/raw?k=" + std::string(token) + "&p=" + testkit::queryEscape(path);
}

// Always uses the server's current token and an empty request body. method can be overridden to
// send HEAD, POST and so on with the same target.
HttpReply get(ApiServer& s, std::string_view path, const Headers& headers = {}, std::string_view method = "GET") {
  return s.request(method, rawTarget(s.token(), path), {}, headers);
}

// Bytes that differ at every offset within a cycle of 251, so a wrong offset shows.
std::string patterned(size_t n) {
  std::string s(n, '\0');
  // Each byte is a value from 0 to 255. For example, i=1 gives 7, and i=251 gives (1757+1)%256 =
  // 222. The i/251 term shifts each block of 251, so the body never repeats with a short period.
  for (size_t i = 0; i < n; i++) s[i] = char((i * 7 + i / 251) % 256);
  return s;
}

// A PNG signature and header chunk: enough for any sniffer to know the format.
std::string pngHead() {
  const unsigned char b[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                             0,    0,   0,   16,  0,    0,    0,    16,   8, 6, 0, 0,  0,   0x1f, 0xf3, 0xff, 0x61};
  // Building the string from a pointer and sizeof b keeps the embedded zero bytes. Building it
  // from the pointer alone would stop at the first zero.
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// what labels the failing case. Callers pass the range, status or errno being tested.
void expectRawHeaders(const HttpReply& r, const std::string& what) {
  EXPECT_EQ(r.header("Cache-Control"), "private, max-age=3600") << what;
  EXPECT_EQ(r.header("Content-Security-Policy"), kCsp) << what;
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << what;
}

// One part of a multipart reply: its Content-Type value, its Content-Range value and its raw
// bytes.
struct Part {
  std::string type, range, data;
};

// The parts of a multipart/byteranges body; empty when the framing is wrong.
std::vector<Part> multipart(const HttpReply& r) {
  const std::string ct = r.header("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  if (!ct.starts_with(prefix)) return {};
  // The boundary is taken from Content-Type, and each delimiter in the body is "--" followed by
  // it.
  const std::string delim = "--" + ct.substr(prefix.size());
  std::vector<Part> parts;
  // A body that does not begin with the delimiter leaves pos at npos. The loop is then skipped and
  // the empty result at the end is returned.
  size_t pos = r.body.starts_with(delim) ? 0 : std::string::npos;
  while (pos != std::string::npos) {
    pos += delim.size();
    // A closing delimiter counts only if it ends the body exactly. Trailing bytes make it fall
    // through to the CRLF check below and fail.
    if (r.body.compare(pos, 4, "--\r\n") == 0 && pos + 4 == r.body.size()) return parts;
    if (r.body.compare(pos, 2, "\r\n") != 0) return {};
    const size_t headEnd = r.body.find("\r\n\r\n", pos);
    // The next delimiter is searched for only after this part's blank line, with its leading CRLF.
    // That CRLF belongs to the framing and not to the data.
    const size_t next = r.body.find("\r\n" + delim, headEnd);
    if (headEnd == std::string::npos || next == std::string::npos) return {};
    Part p;
    // Appending CRLF gives the last header line an ending like the others, so the loop below can
    // split every line the same way.
    std::string head = r.body.substr(pos + 2, headEnd - pos - 2) + "\r\n";
    for (size_t i = 0; i < head.size();) {
      size_t e = head.find("\r\n", i);
      std::string line = head.substr(i, e - i);
      // Only these exact-case prefixes are read. Any other part header is skipped.
      if (line.starts_with("Content-Type: ")) p.type = line.substr(14);
      if (line.starts_with("Content-Range: ")) p.range = line.substr(15);
      i = e + 2;
    }
    // The data runs from just after the blank line to just before that CRLF. For example,
    // headEnd=40 and next=64 give bytes 44 to 63, which is 20 bytes.
    p.data = r.body.substr(headEnd + 4, next - headEnd - 4);
    parts.push_back(std::move(p));
    // Skips the CRLF so that pos lands on the next delimiter. Every later pass ends through one of
    // the returns, so the loop's own condition stays true.
    pos = next + 2;
  }
  // Reached only when the body did not start with a delimiter.
  return {};
}

// The host platform, but opening files fails with a chosen error.
class FailingOpen : public kelvaro::HostPlatform {
 public:
  // When zero, openRead behaves like the host platform. The test changes it between requests while
  // the server keeps using this same object.
  int err = 0;
  kelvaro::Result<std::unique_ptr<kelvaro::OpenFile>> openRead(const std::string& path) override {
    // Every open fails while err is set, and the failure carries the strerror text for that error.
    if (err) return kelvaro::fail(std::strerror(err));
    return HostPlatform::openRead(path);
  }
};

}  // namespace

TEST(RawEndpoint, MediaCheckRefusesBadTokensAndNonFiles) {
  testkit::TempDir t;
  testkit::writeFile(t / "a.txt", "hello\n");
  testkit::makeDirs(t / "folder");
  ApiServer s;
  // shortTok is the token minus its last character. lastWrong has the token's length, with the
  // last character swapped for one that surely differs.
  std::string shortTok = s.token().substr(0, s.token().size() - 1);
  // The cases cover a missing k, a wrong last character, a token one character short and a doubled
  // token, all refused with "forbidden\n". A path that is not a readable file gives 404. Dot-dot
  // and duplicate-slash paths are normalised and served.
  std::string lastWrong = shortTok + (s.token().back() == '0' ? '1' : '0');
  struct Case {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/raw?p=" + testkit::queryEscape(t / "a.txt"), 403, "forbidden\n"},
      {"/raw?k=" + lastWrong + "&p=" + testkit::queryEscape(t / "a.txt"), 403, "forbidden\n"},
      {"/raw?k=" + shortTok + "&p=" + testkit::queryEscape(t / "a.txt"), 403, "forbidden\n"},
      {"/raw?k=" + s.token() + s.token() + "&p=" + testkit::queryEscape(t / "a.txt"), 403, "forbidden\n"},
      {rawTarget(s.token(), t / "missing.txt"), 404, "404 page not found\n"},
      {rawTarget(s.token(), t / "folder"), 404, "404 page not found\n"},
      {rawTarget(s.token(), t / "a.txt/inner"), 404, "404 page not found\n"},
      {"/raw?k=" + s.token(), 404, "404 page not found\n"},
      {rawTarget(s.token(), t / "folder/../a.txt"), 200, "hello\n"},
      {rawTarget(s.token(), t / "folder//./../a.txt"), 200, "hello\n"},
  };
  for (const auto& c : cases) {
    auto r = s.request("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    // Error replies, whether 403 or 404, must be plain text with nosniff.
    if (c.status != 200) {
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.target;
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.target;
    }
  }
}

TEST(RawEndpoint, FollowsSymbolicLinksToFiles) {
  testkit::TempDir t;
  testkit::writeFile(t / "real.txt", "linked\n");
  // Links to files are followed. A link whose target is missing gives 404 like any other missing
  // path.
  ASSERT_EQ(symlink((t / "real.txt").c_str(), (t / "link").c_str()), 0);
  ASSERT_EQ(symlink((t / "nowhere").c_str(), (t / "dangling").c_str()), 0);
  ApiServer s;
  auto r = get(s, t / "link");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "linked\n");
  EXPECT_EQ(get(s, t / "dangling").status, 404);
}

TEST(RawEndpoint, WholeFileWithItsHeaders) {
  testkit::TempDir t;
  const std::string content = patterned(1000);
  testkit::writeFile(t / "data.bin", content);
  // Pinning the modification time makes the expected Last-Modified string fixed.
  testkit::setMod(t / "data.bin", 1700000000);
  ApiServer s;
  auto r = get(s, t / "data.bin");
  EXPECT_EQ(r.status, 200);
  // Comparing with == inside EXPECT_TRUE keeps a mismatch report from printing the whole binary
  // body.
  EXPECT_TRUE(r.body == content);
  EXPECT_EQ(r.header("Content-Length"), "1000");
  EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
  EXPECT_EQ(r.header("Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
  // Only partial replies carry Content-Range.
  EXPECT_FALSE(r.hasHeader("Content-Range"));
  expectRawHeaders(r, "200");
}

TEST(RawEndpoint, ContentTypeFromExtensionOrContent) {
  testkit::TempDir t;
  struct Case {
    std::string name, content, type;
  } cases[] = {
      {"picture.png", "not really a picture", "image/png"},  // the extension wins
      {"PHOTO.JPG", "x", "image/jpeg"},
      {"scan.jfif", "x", "image/jpeg"},
      {"clip.mp4", "x", "video/mp4"},
      {"clip.webm", "x", "video/webm"},
      {"film.mkv", "x", "video/x-matroska"},
      {"song.mp3", "x", "audio/mpeg"},
      {"song.flac", "x", "audio/flac"},
      {"book.m4b", "x", "audio/mp4"},
      {"voice.opus", "x", "audio/ogg"},
      {"paper.pdf", "x", "application/pdf"},
      {"notes.txt", "x", "text/plain; charset=utf-8"},
      {"drawing.svg", "x", "image/svg+xml"},
      {"noextension", pngHead(), "image/png"},
      {"odd.qqq", pngHead(), "image/png"},
      {"trailingdot.", pngHead(), "image/png"},
      {"README", "plain words of text\nand a second line\n", "text/plain"},
      {"empty", "", "application/octet-stream"},
  };
  for (const auto& c : cases) testkit::writeFile(t / c.name, c.content);
  ApiServer s;
  for (const auto& c : cases) {
    auto r = get(s, t / c.name);
    EXPECT_EQ(r.status, 200) << c.name;
    // A prefix match lets parameters such as a charset follow the type.
    EXPECT_TRUE(r.header("Content-Type").starts_with(c.type)) << c.name << ": " << r.header("Content-Type");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(c.content.size())) << c.name;
    EXPECT_TRUE(r.body == c.content) << c.name;
  }
}

TEST(RawEndpoint, ByteRanges) {
  testkit::TempDir t;
  const std::string content = patterned(1000);
  testkit::writeFile(t / "data.bin", content);
  ApiServer s;
  struct Case {
    std::string range;
    int status;
    std::string contentRange;  // "" when absent
    size_t first, length;      // the body, from the content
  } cases[] = {
      {"bytes=0-99", 206, "bytes 0-99/1000", 0, 100},
      {"bytes=900-", 206, "bytes 900-999/1000", 900, 100},
      {"bytes=-100", 206, "bytes 900-999/1000", 900, 100},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=999-999", 206, "bytes 999-999/1000", 999, 1},
      {"Bytes = 10-19", 206, "bytes 10-19/1000", 10, 10},
      {"bytes=5000-,10-19", 206, "bytes 10-19/1000", 10, 10},  // the part past the end is dropped
      {"bytes=abc", 200, "", 0, 1000},                         // malformed: ignored
      {"bytes=5-2", 200, "", 0, 1000},
      {"items=0-9", 200, "", 0, 1000},
      {"bytes=0-999,0-999", 200, "", 0, 1000},  // overlapping past the size: the whole file
  };
  for (const auto& c : cases) {
    auto r = get(s, t / "data.bin", {{"Range", c.range}});
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.range;
    EXPECT_EQ(r.header("Content-Length"), std::to_string(c.length)) << c.range;
    EXPECT_TRUE(r.body == content.substr(c.first, c.length)) << c.range;
    EXPECT_EQ(r.header("Accept-Ranges"), "bytes") << c.range;
    expectRawHeaders(r, c.range);
  }
}

TEST(RawEndpoint, UnsatisfiableRangesGet416) {
  testkit::TempDir t;
  testkit::writeFile(t / "data.bin", patterned(1000));
  testkit::writeFile(t / "empty.bin", "");
  ApiServer s;
  struct Case {
    std::string file, range, contentRange;
  } cases[] = {
      {"data.bin", "bytes=2000-3000", "bytes */1000"},
      {"data.bin", "bytes=1000-", "bytes */1000"},
      {"data.bin", "bytes=-0", "bytes */1000"},
      {"data.bin", "bytes=1000-1001,2000-", "bytes */1000"},
      {"empty.bin", "bytes=0-", "bytes */0"},
  };
  for (const auto& c : cases) {
    auto r = get(s, t / c.file, {{"Range", c.range}});
    EXPECT_EQ(r.status, 416) << c.range;
    EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.range;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.range;
    expectRawHeaders(r, c.range);
  }
}

TEST(RawEndpoint, SeveralRangesMakeAMultipartReply) {
  testkit::TempDir t;
  const std::string content = patterned(1000);
  testkit::writeFile(t / "clip.mp4", content);
  ApiServer s;
  // Three ranges, out of order and with a suffix. The parts must come back in the order requested,
  // and "-3" resolves to 997-999.
  auto r = get(s, t / "clip.mp4", {{"Range", "bytes=500-519, 0-9,-3"}});
  ASSERT_EQ(r.status, 206);
  // A multipart reply has no top-level Content-Range, and its Content-Length covers the whole
  // framed body.
  EXPECT_FALSE(r.hasHeader("Content-Range"));
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  auto parts = multipart(r);
  ASSERT_EQ(parts.size(), 3u) << r.body;
  const struct {
    std::string range;
    size_t first, length;
  } want[] = {{"bytes 500-519/1000", 500, 20}, {"bytes 0-9/1000", 0, 10}, {"bytes 997-999/1000", 997, 3}};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(parts[i].type, "video/mp4") << i;
    EXPECT_EQ(parts[i].range, want[i].range) << i;
    EXPECT_TRUE(parts[i].data == content.substr(want[i].first, want[i].length)) << i;
  }
  // The size announced for HEAD is the size GET sends.
  auto head = get(s, t / "clip.mp4", {{"Range", "bytes=500-519, 0-9,-3"}}, "HEAD");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.header("Content-Length"), r.header("Content-Length"));
  EXPECT_TRUE(head.body.empty());
}

TEST(RawEndpoint, ConditionalRequests) {
  testkit::TempDir t;
  const std::string content = patterned(1000);
  testkit::writeFile(t / "data.bin", content);
  testkit::setMod(t / "data.bin", 1700000000);
  ApiServer s;
  const std::string at = "Tue, 14 Nov 2023 22:13:20 GMT";
  const std::string before = "Tue, 14 Nov 2023 22:13:19 GMT";
  const std::string after = "Tue, 14 Nov 2023 22:13:21 GMT";
  struct Case {
    Headers headers;
    int status;
  } cases[] = {
      {{{"If-Modified-Since", at}}, 304},
      {{{"If-Modified-Since", after}}, 304},
      {{{"If-Modified-Since", "Tuesday, 14-Nov-23 22:13:20 GMT"}}, 304},
      {{{"If-Modified-Since", "Tue Nov 14 22:13:20 2023"}}, 304},
      {{{"If-Modified-Since", before}}, 200},
      {{{"If-Modified-Since", "yesterday"}}, 200},
      {{{"If-Unmodified-Since", before}}, 412},
      {{{"If-Unmodified-Since", at}}, 200},
      {{{"If-None-Match", "*"}}, 304},
      {{{"If-None-Match", "\"abc\""}, {"If-Modified-Since", at}}, 200},  // a tag list overrides the date
      {{{"If-Match", "\"abc\""}}, 412},
      {{{"If-Match", "*"}}, 200},
      {{{"If-Range", before}, {"Range", "bytes=0-9"}}, 200},  // stale: the whole file
      {{{"If-Range", "\"abc\""}, {"Range", "bytes=0-9"}}, 200},
      {{{"If-Range", at}, {"Range", "bytes=0-9"}}, 206},
  };
  for (const auto& c : cases) {
    // Each case is labelled by its first header only.
    std::string what = c.headers[0].first + ": " + c.headers[0].second;
    auto r = get(s, t / "data.bin", c.headers);
    EXPECT_EQ(r.status, c.status) << what;
    if (c.status == 304) {
      EXPECT_TRUE(r.body.empty()) << what;
      EXPECT_EQ(r.header("Last-Modified"), at) << what;
      expectRawHeaders(r, what);
    } else if (c.status == 200) {
      EXPECT_TRUE(r.body == content) << what;
    } else if (c.status == 206) {
      EXPECT_TRUE(r.body == content.substr(0, 10)) << what;
    } else {
      EXPECT_EQ(r.body, "412 Precondition Failed\n") << what;
      expectRawHeaders(r, what);
    }
  }
}

TEST(RawEndpoint, HeadAndOtherMethodsAreServedLikeGet) {
  testkit::TempDir t;
  const std::string content = patterned(1000);
  testkit::writeFile(t / "data.bin", content);
  ApiServer s;
  // One connection carries every request, so each reply must be framed exactly or the next read
  // goes wrong. The HEAD replies are read with read(true), all others with read().
  RawConnection c(s.port());
  const std::string target = rawTarget(s.token(), t / "data.bin");
  ASSERT_TRUE(c.send(requestText("HEAD", target)));
  auto head = c.read(true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("Content-Length"), "1000");
  EXPECT_TRUE(head->body.empty());
  ASSERT_TRUE(c.send(requestText("HEAD", target, {}, {{"Range", "bytes=0-99"}})));
  auto headRange = c.read(true);
  ASSERT_TRUE(headRange);
  EXPECT_EQ(headRange->status, 206);
  EXPECT_EQ(headRange->header("Content-Length"), "100");
  EXPECT_EQ(headRange->header("Content-Range"), "bytes 0-99/1000");
  EXPECT_TRUE(headRange->body.empty());
  // Had HEAD sent a body, it would be read here as the next reply's start.
  for (std::string_view method : {"POST", "PUT", "DELETE", "PROPFIND"}) {
    // Only POST carries a body, which the server ignores. Every method gets the whole file with
    // 200.
    ASSERT_TRUE(c.send(requestText(method, target, method == "POST" ? "ignored body" : "")));
    auto r = c.read();
    ASSERT_TRUE(r) << method;
    EXPECT_EQ(r->status, 200) << method;
    EXPECT_TRUE(r->body == content) << method;
  }
}

TEST(RawEndpoint, BrowserStyleVideoSeekOnOneConnection) {
  testkit::TempDir t;
  const std::string content = patterned(1000000);
  testkit::writeFile(t / "holiday.mp4", content);
  ApiServer s;
  RawConnection c(s.port());
  const std::string target = rawTarget(s.token(), t / "holiday.mp4");

  // An open range from zero still gets 206, with a Content-Range that covers the whole file.
  ASSERT_TRUE(c.send(requestText("GET", target, {}, {{"Range", "bytes=0-"}})));
  auto first = c.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 206);
  EXPECT_EQ(first->header("Content-Type"), "video/mp4");
  EXPECT_EQ(first->header("Content-Range"), "bytes 0-999999/1000000");
  EXPECT_EQ(first->header("Content-Length"), "1000000");
  EXPECT_TRUE(first->body == content);

  ASSERT_TRUE(c.send(requestText("GET", target, {}, {{"Range", "bytes=500000-"}})));
  auto seek = c.read();
  ASSERT_TRUE(seek);
  EXPECT_EQ(seek->status, 206);
  EXPECT_EQ(seek->header("Content-Range"), "bytes 500000-999999/1000000");
  EXPECT_TRUE(seek->body == content.substr(500000));

  // Revalidation of what the player has.
  ASSERT_TRUE(c.send(requestText("GET", target, {}, {{"If-Modified-Since", first->header("Last-Modified")}})));
  auto again = c.read();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
}

TEST(RawEndpoint, HugeFilesAreStreamedNotRead) {
  testkit::TempDir t;
  // Five billion bytes is past 2^32 (4294967296). The sparse file keeps disk use small, and its
  // unwritten bytes read as zero.
  const int64_t size = 5'000'000'000;
  testkit::writeSparse(t / "huge.mkv", size);
  testkit::writeFile(t / "tail.bin", "");
  ApiServer s;
  auto head = get(s, t / "huge.mkv", {}, "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "5000000000");
  // 4999999000 up to the end is 1000 bytes, all beyond the 32-bit offset range.
  auto r = get(s, t / "huge.mkv", {{"Range", "bytes=4999999000-"}});
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.header("Content-Range"), "bytes 4999999000-4999999999/5000000000");
  EXPECT_EQ(r.header("Content-Length"), "1000");
  EXPECT_EQ(r.body, std::string(1000, '\0'));
  // The second part begins at 4000000000, which is above 2^31, inside a multipart reply.
  auto both = get(s, t / "huge.mkv", {{"Range", "bytes=0-9,4000000000-4000000009"}});
  EXPECT_EQ(both.status, 206);
  auto parts = multipart(both);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].range, "bytes 4000000000-4000000009/5000000000");
  EXPECT_EQ(parts[1].data, std::string(10, '\0'));
}

TEST(RawEndpoint, UnreadableFileIsForbiddenAndKeepsTheHeaders) {
  testkit::TempDir t;
  testkit::writeFile(t / "secret.mp3", "private");
  // Mode 0 leaves the file with no read permission. Its 403 body differs from the "forbidden\n"
  // that the token check sends.
  ASSERT_EQ(chmod((t / "secret.mp3").c_str(), 0), 0);
  testkit::AsPlainUser plain;  // before the server, so that its threads are plain too
  ApiServer s;
  auto r = get(s, t / "secret.mp3");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "403 Forbidden\n");
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  expectRawHeaders(r, "403");
}

TEST(RawEndpoint, OpenFailuresAfterTheCheck) {
  testkit::TempDir t;
  testkit::writeFile(t / "a.png", "x");
  FailingOpen platform;
  ApiServer::Options o;
  // The server opens files through this platform, so setting err after startup affects only later
  // requests.
  o.platform = &platform;
  ApiServer s(std::move(o));
  struct Case {
    int err, status;
    std::string body;
  } cases[] = {
      {ENOENT, 404, "404 page not found\n"},  // removed since the check
      {ENOTDIR, 404, "404 page not found\n"},
      {EACCES, 403, "403 Forbidden\n"},
      {EPERM, 403, "403 Forbidden\n"},
      {EIO, 500, "500 Internal Server Error\n"},
      {EMFILE, 500, "500 Internal Server Error\n"},
  };
  for (const auto& c : cases) {
    // A missing entry or a non-folder gives 404 and a permission error gives 403. Any other error
    // gives 500, and every reply keeps the raw headers.
    platform.err = c.err;
    auto r = get(s, t / "a.png");
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.body, c.body) << c.err;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.err;
    expectRawHeaders(r, std::to_string(c.err));
  }
}

TEST(RawEndpoint, DoesNotCountAsActivity) {
  testkit::TempDir t;
  testkit::writeFile(t / "a.txt", "x");
  ApiServer s;
  // Seeds a known value. Every /raw outcome, whether served, POST, missing or a bad token, must
  // leave it unchanged.
  s.app().ping.store(12345);
  EXPECT_EQ(get(s, t / "a.txt").status, 200);
  EXPECT_EQ(get(s, t / "a.txt", {}, "POST").status, 200);
  EXPECT_EQ(get(s, t / "missing").status, 404);
  EXPECT_EQ(s.request("GET", "/raw?k=bad").status, 403);
  EXPECT_EQ(s.app().ping.load(), 12345);
  // A guarded call does refresh it, so the check above can fail.
  EXPECT_EQ(s.call("/api/ping").status, 200);
  EXPECT_NE(s.app().ping.load(), 12345);
}

TEST(HttpDate, FormatsAndParsesTheThreeForms) {
  // The formatter writes the fixed-length GMT form with a zero-padded day. 951782400 checks a leap
  // day.
  EXPECT_EQ(kelvaro::httpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(kelvaro::httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(kelvaro::httpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  struct Case {
    std::string text;
    std::optional<int64_t> secs;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"  Tue, 29 Feb 2000 00:00:00 GMT ", 951782400},
      {"Wed, 29 Feb 2001 00:00:00 GMT", std::nullopt},  // no such day
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"784111777", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kelvaro::parseHttpDate(c.text), c.secs) << c.text;
  // Formatting and then parsing must give back the same seconds at zero, at a recent time and at a
  // later bound.
  for (int64_t s : {int64_t(0), int64_t(1700000000), int64_t(4102444799)})
    EXPECT_EQ(kelvaro::parseHttpDate(kelvaro::httpDate(s)), s);
}
