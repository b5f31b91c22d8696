// The request-body reader: lenient matching, type mismatches, null, trailing bytes,
// broken input and the size limit.
#include <gtest/gtest.h>

#include "server/body_decode.hpp"

namespace {

using kelvaro::decodeBody;
using kelvaro::decodeJson;
using kelvaro::field;

struct Rec {
  bool b = false;
  int64_t n = 0;
  std::string s;
  std::vector<std::string> list;
  bool operator==(const Rec&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rec& r) {
  os << "{b=" << r.b << " n=" << r.n << " s=\"" << r.s << "\" list=[";
  for (const auto& e : r.list) os << "\"" << e << "\",";
  return os << "]}";
}

// Decodes into `r` (which keeps what it held where the body says nothing).
bool decodeInto(std::string_view body, Rec& r, bool cut = false) {
  kelvaro::Field fields[] = {field("b", r.b), field("n", r.n), field("s", r.s), field("list", r.list)};
  return decodeJson(body, cut, fields).has_value();
}

struct Case {
  std::string body;
  bool ok;
  Rec want;
};

}  // namespace

TEST(DecodeBody, FillsARecordTheLenientWay) {
  const std::vector<Case> cases = {
      {R"({"b":true,"n":42,"s":"x","list":["a","b"]})", true, {true, 42, "x", {"a", "b"}}},
      {R"({"B":true,"N":-7,"S":"x","LiSt":["a"]})", true, {true, -7, "x", {"a"}}},
      {R"({"s":"exact","S":"later wins"})", true, {false, 0, "later wins", {}}},
      {R"({"unknown":{"deep":[1,{"x":null}]},"s":"y","other":[true]})", true, {false, 0, "y", {}}},
      {R"({})", true, {}},
      {R"( {"list":[]} )", true, {}},
      {"\t\r\n {\"n\" : 0 , \"s\" : \"\"}", true, {}},
      // Wrong types leave their field and still fill the others.
      {R"({"b":"true","n":1,"s":2,"list":"x"})", false, {false, 1, "", {}}},
      {R"({"n":"5","s":"y"})", false, {false, 0, "y", {}}},
      {R"({"b":1,"s":"y"})", false, {false, 0, "y", {}}},
      {R"({"s":["x"],"n":3})", false, {false, 3, "", {}}},
      {R"({"list":{"a":"b"},"b":true})", false, {true, 0, "", {}}},
      // Integers only in integer form and range.
      {R"({"n":1.5,"s":"y"})", false, {false, 0, "y", {}}},
      {R"({"n":1e2})", false, {}},
      {R"({"n":1.0})", false, {}},
      {R"({"n":-0})", true, {}},
      {R"({"n":9223372036854775807})", true, {false, INT64_MAX, "", {}}},
      {R"({"n":-9223372036854775808})", true, {false, INT64_MIN, "", {}}},
      {R"({"n":9223372036854775808})", false, {}},
      // A list keeps its good elements; a wrong one becomes "".
      {R"({"list":["a",1,"b",null,{"x":1},["y"],true]})", false, {false, 0, "", {"a", "", "b", "", "", "", ""}}},
      // Only the first value counts.
      {R"({"s":"y"} trailing garbage {{{)", true, {false, 0, "y", {}}},
      {R"({"s":"y"}{"s":"z"})", true, {false, 0, "y", {}}},
      {"{\"s\":\"y\"}\xff\xfe", true, {false, 0, "y", {}}},
      // Nothing, or not well formed: nothing is filled.
      {"", false, {}},
      {"  \n ", false, {}},
      {R"({"s":"y")", false, {}},
      {R"({"s":"y",})", false, {}},
      {R"({"s":"y","n":01})", false, {}},
      {R"({"s":"y","n":-})", false, {}},
      {R"({"s":"y" "n":1})", false, {}},
      {R"({'s':'y'})", false, {}},
      {R"({"s":"y","b":tru})", false, {}},
      {"{\"s\":\"a\x01\"}", false, {}},
      {R"({"s":"\x"})", false, {}},
      {R"({"s":"\u12g4"})", false, {}},
      {"\xef\xbb\xbf{\"s\":\"y\"}", false, {}},
      // Not an object.
      {R"([{"s":"y"}])", false, {}},
      {R"("s")", false, {}},
      {R"(true)", false, {}},
      {R"(12)", false, {}},
      // Strings: escapes, broken UTF-8 and lone surrogates.
      {R"({"s":"\u00e9\n\/\"\\\b\f\r\t"})", true, {false, 0, "é\n/\"\\\b\f\r\t", {}}},
      {R"({"s":"\ud83d\ude00"})", true, {false, 0, "\xf0\x9f\x98\x80", {}}},
      {R"({"s":"\ud800x"})", true, {false, 0, "\xef\xbf\xbdx", {}}},
      {R"({"s":"\udc00\ud800\u0041"})", true, {false, 0, "\xef\xbf\xbd\xef\xbf\xbd" "A", {}}},
      {"{\"s\":\"a\xff" "b\xe2\x82\"}", true, {false, 0, "a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd", {}}},
      {"{\"s\":\"\xed\xa0\x80\"}", true, {false, 0, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", {}}},
      {"{\"s\":\"\xc3\xa9\xf0\x9f\x98\x80\"}", true, {false, 0, "\xc3\xa9\xf0\x9f\x98\x80", {}}},
      {"{\"\xff\":1,\"s\":\"k\"}", true, {false, 0, "k", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Rec r;
    EXPECT_EQ(decodeInto(c.body, r), c.ok);
    EXPECT_EQ(r, c.want);
  }
}

TEST(DecodeBody, NullChangesNothingButEmptiesALists) {
  const Rec filled{true, 5, "kept", {"x"}};
  Rec r = filled;
  EXPECT_TRUE(decodeInto("null", r));
  EXPECT_EQ(r, filled);
  EXPECT_TRUE(decodeInto(" null garbage", r));
  EXPECT_EQ(r, filled);
  EXPECT_TRUE(decodeInto(R"({"b":null,"n":null,"s":null,"list":null})", r));
  EXPECT_EQ(r, (Rec{true, 5, "kept", {}}));
  // A mismatch leaves the field as it was.
  r = filled;
  EXPECT_FALSE(decodeInto(R"({"s":5,"b":false})", r));
  EXPECT_EQ(r, (Rec{false, 5, "kept", {"x"}}));
}

TEST(DecodeBody, KeysMatchUnderUnicodeCaseFolding) {
  std::string sort;
  kelvaro::Field fields[] = {field("sort", sort)};
  ASSERT_TRUE(decodeJson("{\"\xc5\xbfORT\":\"name\"}", false, fields));  // U+017F folds to s
  EXPECT_EQ(sort, "name");
}

TEST(DecodeBody, HostileNestingIsRefusedWithoutRecursion) {
  Rec r;
  std::string ok = "{\"x\":" + std::string(9999, '[') + std::string(9999, ']') + ",\"s\":\"y\"}";
  EXPECT_TRUE(decodeInto(ok, r));
  EXPECT_EQ(r.s, "y");
  Rec r2;
  std::string deep = "{\"x\":" + std::string(10000, '[') + std::string(10000, ']') + ",\"s\":\"y\"}";
  EXPECT_FALSE(decodeInto(deep, r2));
  EXPECT_EQ(r2.s, "");
  Rec r3;
  EXPECT_FALSE(decodeInto(std::string(kelvaro::kMaxBody, '['), r3));
  EXPECT_FALSE(decodeInto("{\"list\":" + std::string(500000, '[') , r3));
}

TEST(DecodeBody, TheValueMustEndWithinTheLimit) {
  auto request = [](std::string body, bool cut = false) {
    kelvaro::Request req;
    req.body = std::move(body);
    req.bodyTooLarge = cut;
    return req;
  };
  std::string theme;
  // The first value ends within the limit: what follows is never read.
  auto small = request(R"({"theme":"calm"})" + std::string(2000, ' '));
  EXPECT_TRUE(decodeBody(small, {field("theme", theme)}, 1024));
  EXPECT_EQ(theme, "calm");
  // It does not: an error, and nothing filled.
  for (const auto& body : {R"({"theme":"calm","pad":")" + std::string(2000, 'x') + "\"}",
                           R"({"pad":")" + std::string(2000, 'x') + R"(","theme":"calm"})"}) {
    theme.clear();
    auto big = request(body);
    auto err = decodeBody(big, {field("theme", theme)}, 1024);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().text, "http: request body too large");
    EXPECT_EQ(theme, "");
    // The same body is fine under the ordinary limit.
    EXPECT_TRUE(decodeBody(big, {field("theme", theme)}));
    EXPECT_EQ(theme, "calm");
  }
  // A body the server cut short at 1 MiB, and a value only known complete after it.
  std::vector<std::string> roots;
  auto cut = request(R"({"roots":[")" + std::string(kelvaro::kMaxBody - 11, 'a'), true);
  ASSERT_EQ(cut.body.size(), kelvaro::kMaxBody);
  EXPECT_FALSE(decodeBody(cut, {field("roots", roots)}));
  EXPECT_TRUE(roots.empty());
  EXPECT_FALSE(decodeBody(request("null", true), {field("roots", roots)}));
  EXPECT_TRUE(decodeBody(request("null ", true), {field("roots", roots)}));
  EXPECT_FALSE(decodeBody(request("", true), {field("roots", roots)}));
}
