// Pure pieces of the front door: filling the page, Base64, clean paths, request
// targets and query parameters, the JSON writer.
#include <gtest/gtest.h>

#include "server/front_door.hpp"
#include "server/json_write.hpp"
#include "server/page.hpp"
#include "server/request.hpp"

using kelvaro::PageValues;

// The cases cover every padding length: one leftover byte gives two '=' and two leftover bytes
// give one. The last case shows the standard alphabet, with '+' and '/' rather than URL-safe
// characters.
TEST(Page, Base64IsStandardAndPadded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  // Streaming the input into the expectation names the failing case in the report.
  for (const auto& [in, out] : cases) EXPECT_EQ(kelvaro::base64(in), out) << in;
}

// Every occurrence of each placeholder is replaced, including a repeated __TOKEN__ and a __SEP__
// outside the script. The two pictures become data URLs whose media type is fixed by the field:
// png for the emblem and webp for the logo. "foo" is Base64 "Zm9v".
TEST(Page, PlaceholdersAreReplacedEverywhereInOrder) {
  std::string tmpl = "<t>__TITLE__ __VERSION__</t><img src=\"__EMBLEM__\"><img src=\"__LOGO__\">"
                     "<script>const k=\"__TOKEN__\", s=\"__SEP__\", again=\"__TOKEN__ __TITLE__\";</script>__SEP__";
  PageValues v{.token = "0123abcd", .emblemPng = "foo", .logoWebp = "fooba", .title = "Kelvaro", .version = "1.1.0",
               .separator = '/'};
  EXPECT_EQ(kelvaro::fillPage(tmpl, v),
            "<t>Kelvaro 1.1.0</t><img src=\"data:image/png;base64,Zm9v\"><img src=\"data:image/webp;base64,Zm9vYmE=\">"
            "<script>const k=\"0123abcd\", s=\"/\", again=\"0123abcd Kelvaro\";</script>/");
  v.separator = '\\';
  // A backslash separator is written doubled, so it survives inside the JavaScript string literal
  // as a single backslash.
  EXPECT_EQ(kelvaro::fillPage("s=\"__SEP__\"", v), "s=\"\\\\\"");
  // Each step works on the result of the one before: a title that spells a later
  // placeholder is replaced too, an earlier one is not.
  v.title = "__SEP__ __TOKEN__";
  // From this result, __TOKEN__ is replaced before __TITLE__ and __SEP__ after it.
  EXPECT_EQ(kelvaro::fillPage("__TITLE__", v), "\\\\ __TOKEN__");
}

// Repeated slashes collapse, and "." and ".." segments are resolved. ".." never climbs above the
// root. A missing leading slash is added and the empty path becomes "/". One trailing slash is
// kept, but not after a final "." ("/api/./ping/." gives "/api/ping"). "..." is an ordinary name.
TEST(CleanPath, KeepsATrailingSlashAndRoots) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/"},
      {"/", "/"},
      {"//", "/"},
      {"/api/ping", "/api/ping"},
      {"/api//ping", "/api/ping"},
      {"/api/ping/", "/api/ping/"},
      {"/api/ping//", "/api/ping/"},
      {"/api/./ping/.", "/api/ping"},
      {"/api/../..", "/"},
      {"/../x/", "/x/"},
      {"/a/b/../../c", "/c"},
      {"api/ping", "/api/ping"},
      {"/...", "/..."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kelvaro::cleanPath(in), out) << in;
}

// The path is percent-decoded while the query is kept raw. The split happens at the first '?'
// only, and '+' in a path stays '+'. An absolute http URL is matched case-insensitively, yields
// host:port with the user part dropped, and may leave the path empty. A broken escape, "*", a
// relative target and an empty one are all rejected.
TEST(RequestTarget, SplitsPathQueryAndAbsoluteHost) {
  struct Case {
    std::string target;
    bool ok;
    std::string host, path, query;
  };
  const std::vector<Case> cases = {
      {"/api/ping", true, "", "/api/ping", ""},
      {"/a%20b?x=%20&y", true, "", "/a b", "x=%20&y"},
      {"/a?b?c", true, "", "/a", "b?c"},
      {"/%e2%82%ac/", true, "", "/\xe2\x82\xac/", ""},
      {"/a+b", true, "", "/a+b", ""},
      {"http://127.0.0.1:47824/x?q", true, "127.0.0.1:47824", "/x", "q"},
      {"HTTP://user@127.0.0.1:47824", true, "127.0.0.1:47824", "", ""},
      {"http://h?q=1", true, "h", "", "q=1"},
      {"/bad%2", false, "", "", ""},
      {"/bad%zz", false, "", "", ""},
      {"*", false, "", "", ""},
      {"api/ping", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    kelvaro::Request r;
    // ASSERT ends the test on a wrong verdict, because the fields of a misparsed request would
    // only add noise.
    ASSERT_EQ(kelvaro::parseTarget(c.target, r), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.host, c.host);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.rawQuery, c.query);
  }
}

// Keys and values are both decoded ("x%3D" matches "x="), and '+' becomes a space. The first of
// repeated keys wins, and a key without '=' has an empty value. A bad escape or a ';' makes that
// one parameter unreadable without spoiling the ones after it.
TEST(RequestTarget, QueryParametersAreDecoded) {
  kelvaro::Request r;
  r.rawQuery = "k=abc&p=%2Ftmp%2Fa+b%C3%A9.jpg&p=second&m=&bad=%zz&semi=1;2&flag&x%3D=y";
  EXPECT_EQ(r.query("k"), "abc");
  EXPECT_EQ(r.query("p"), "/tmp/a b\xc3\xa9.jpg");  // the first of two
  EXPECT_EQ(r.query("m"), "");
  EXPECT_EQ(r.query("flag"), "");
  EXPECT_EQ(r.query("x="), "y");
  EXPECT_FALSE(r.query("bad"));
  EXPECT_FALSE(r.query("semi"));
  EXPECT_FALSE(r.query("missing"));
}

// byteOrdered sorts only the top-level keys by raw bytes: 'Z' (0x5A) < "a" < "aa" < "b" < é
// (0xC3). The nested record keeps "zz" before "aa".
TEST(JsonWrite, MapsInByteOrderRecordsInFieldOrder) {
  nlohmann::ordered_json m;
  m["b"] = 1;
  m["\xc3\xa9"] = 2;  // é sorts after every ASCII key
  m["Z"] = 3;
  m["aa"] = 4;
  m["a"] = nlohmann::ordered_json{{"zz", 1}, {"aa", 2}};  // a record inside keeps its order
  EXPECT_EQ(kelvaro::json::write(kelvaro::json::byteOrdered(m)),
            "{\"Z\":3,\"a\":{\"zz\":1,\"aa\":2},\"aa\":4,\"b\":1,\"\xc3\xa9\":2}");
  // write itself keeps insertion order. Converting from plain nlohmann::json, whose keys are
  // already sorted, is why "x" precedes "y" here.
  EXPECT_EQ(kelvaro::json::write(nlohmann::ordered_json(nlohmann::json{{"b", 1}, {"a", {{"y", 1}, {"x", 2}}}})),
            "{\"a\":{\"x\":2,\"y\":1},\"b\":1}");
}

TEST(JsonWrite, NumbersAndEmptyValues) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  j.push_back(int64_t(INT64_MIN));
  j.push_back(uint64_t(UINT64_MAX));
  j.push_back(0);
  j.push_back(1.5);
  j.push_back(1e21);
  j.push_back(1e-7);
  j.push_back(100.0);
  j.push_back(nullptr);
  j.push_back(nlohmann::ordered_json::object());
  j.push_back(nlohmann::ordered_json::array());
  // Both 64-bit extremes print exactly, and 100.0 prints as "100". Exponents carry no leading zero
  // ("1e-7"), and empty containers print with no spaces.
  EXPECT_EQ(kelvaro::json::write(j), "[-9223372036854775808,18446744073709551615,0,1.5,1e+21,1e-7,100,null,{},[]]");
}
