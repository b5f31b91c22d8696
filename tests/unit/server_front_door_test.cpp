// The front door against hostile and ordinary requests: host check, token and method
// guard, clean-path redirects, the page route and the error replies.
#include <gtest/gtest.h>

#include <regex>

#include "api_client.hpp"
#include "platform/paths.hpp"
#include "server/api.hpp"
#include "server/assets.hpp"
#include "server/page.hpp"

using testkit::ApiServer;
using testkit::Headers;
using testkit::HttpReply;

namespace {

// Every refusal in this file is checked through this helper: the status, a body made of the
// message plus one newline, a UTF-8 plain-text type and the nosniff header. A change to the shape
// of error replies has to be made here as well.
void expectPlainError(const HttpReply& r, int status, const std::string& message) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.body, message + "\n");
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
}

}  // namespace

// Each host differs from the accepted one in a single way: no port, an empty value, another port,
// a leading zero in the port, the IPv6 loopback, an added suffix, another address, or an
// upper-case name. Each is refused on every path, including unclean ones such as "//api//ping",
// which shows that the host check runs before redirects and route lookup.
TEST(FrontDoor, AnyOtherHostIsForbiddenOnEveryPath) {
  ApiServer s;
  s.app().ping = 0;
  const std::vector<std::string> hosts = {"localhost:47824", "127.0.0.1",        "",
                                          "127.0.0.1:47825", "127.0.0.1:047824", "[::1]:47824",
                                          "127.0.0.1:47824.example.com", "127.0.0.2:47824", "LOCALHOST:47824"};
  const std::vector<std::string> paths = {"/", "/api/ping", "/index.html", "/thumb", "/raw", "//api//ping"};
  for (const auto& host : hosts) {
    for (const auto& p : paths) {
      SCOPED_TRACE(host + " " + p);
      auto r = s.request("POST", p, "{}", {{"Host", host}, {"X-Token", s.token()}});
      expectPlainError(r, 403, "forbidden");
    }
  }
  // The counter staying at zero shows that no refused request reached the ping handler, which a
  // 403 status alone would not prove.
  EXPECT_EQ(s.app().ping.load(), 0);
}

// Raw request text lets the test leave out the Host header, send it twice, or use an absolute
// target.
TEST(FrontDoor, MissingDoubledOrAbsoluteHostIsChecked) {
  ApiServer s;
  // Each request gets a fresh connection, so a refusal that closes one cannot affect the next
  // case. A missing reply becomes a default HttpReply, so the checks that follow fail instead of
  // the test stopping.
  auto send = [&](const std::string& text) {
    testkit::RawConnection c(s.port());
    EXPECT_TRUE(c.send(text));
    auto r = c.read();
    EXPECT_TRUE(r.has_value());
    return r.value_or(HttpReply{});
  };
  std::string tok = "X-Token: " + s.token() + "\r\nContent-Length: 0\r\n";
  // No Host header at all.
  expectPlainError(send("POST /api/ping HTTP/1.1\r\n" + tok + "\r\n"), 403, "forbidden");
  // An HTTP/1.0 request without a Host header is refused too, so the rule does not depend on the
  // protocol version.
  expectPlainError(send("GET / HTTP/1.0\r\n\r\n"), 403, "forbidden");
  // Two Host headers name no single host, even when one is right.
  expectPlainError(send("POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nHost: 127.0.0.1:47824\r\n" + tok + "\r\n"),
                   403, "forbidden");
  // An absolute target names the host itself, whatever the Host header says.
  expectPlainError(send("POST http://localhost:47824/api/ping HTTP/1.1\r\nHost: 127.0.0.1:47824\r\n" + tok + "\r\n"), 403,
                   "forbidden");
  auto ok = send("POST http://127.0.0.1:47824/api/ping HTTP/1.1\r\nHost: localhost\r\n" + tok + "\r\n");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "true\n");
}

TEST(FrontDoor, WrongOrMissingTokenIsForbidden) {
  ApiServer s;
  s.app().ping = 0;
  std::string t = s.token();
  std::string lastOff = t;
  // Flipping to 'a' or 'b', whichever differs, gives a token of the same length that differs in
  // one position. Together with the first-character case, this shows the whole value is compared
  // and not just its start or end.
  lastOff.back() = lastOff.back() == 'a' ? 'b' : 'a';
  std::string firstOff = t;
  firstOff.front() = firstOff.front() == 'a' ? 'b' : 'a';
  std::string upper = t;
  // Upper-casing checks that the token value is compared case-sensitively, while header names are
  // not (see the last request below).
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The 47- and 49-character cases trim one character off, or add one to, the real token. A
  // correct token in a second X-Token header does not rescue a wrong first one.
  const std::vector<std::pair<std::string, Headers>> cases = {
      {"missing", {}},
      {"empty", {{"X-Token", ""}}},
      {"last character off", {{"X-Token", lastOff}}},
      {"first character off", {{"X-Token", firstOff}}},
      {"47 characters", {{"X-Token", t.substr(0, 47)}}},
      {"49 characters", {{"X-Token", t + "0"}}},
      {"upper case", {{"X-Token", upper}}},
      {"other header", {{"X-Tokens", t}}},
      {"second value only", {{"X-Token", "nope"}, {"X-Token", t}}},
  };
  // Both POST and GET get 403 with a bad token, so a GET is not reported as 405 until the token is
  // right.
  for (const auto& [name, headers] : cases) {
    SCOPED_TRACE(name);
    // A wrong token is refused before the method is looked at.
    for (const char* method : {"POST", "GET"}) expectPlainError(s.request(method, "/api/ping", "", headers), 403, "forbidden");
  }
  EXPECT_EQ(s.app().ping.load(), 0);
  EXPECT_EQ(s.request("POST", "/api/ping", "", {{"x-token", t}}).status, 200);  // names in any case
}

// Methods are matched exactly: lower-case "post", mixed-case "Post" and unknown methods all get
// 405, the same as other known methods.
TEST(FrontDoor, RightTokenWithAnotherMethodGets405AndNoPing) {
  ApiServer s;
  s.app().ping = 0;
  for (const char* method : {"GET", "PUT", "DELETE", "post", "Post", "PATCH", "OPTIONS", "BREW"}) {
    SCOPED_TRACE(method);
    expectPlainError(s.request(method, "/api/ping", "", {{"X-Token", s.token()}}), 405, "method");
  }
  // HEAD is checked by status only, since a HEAD reply carries no body for expectPlainError to
  // compare.
  auto head = s.request("HEAD", "/api/ping", "", {{"X-Token", s.token()}});
  EXPECT_EQ(head.status, 405);
  EXPECT_EQ(s.app().ping.load(), 0);
}

TEST(FrontDoor, PingRepliesTrueAndRefreshesTheTime) {
  ApiServer s;
  s.app().ping = 0;
  // The stored time must fall between one reading of the clock taken before the call and another
  // taken after it.
  int64_t before = kelvaro::unixNow();
  auto r = s.call("/api/ping");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "true\n");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_GE(s.app().ping.load(), before);
  EXPECT_LE(s.app().ping.load(), kelvaro::unixNow());
  // A percent-encoded path is compared decoded.
  EXPECT_EQ(s.call("/api/%70ing").body, "true\n");
}

TEST(FrontDoor, UncleanPathsAreRedirectedWithTheQueryKept) {
  ApiServer s;
  s.app().ping = 0;
  // Traced cases: dot segments are removed, and ".." above the root stops at "/"
  // ("/../../api/ping" becomes "/api/ping"). A trailing slash survives ("/api/ping/./" becomes
  // "/api/ping/"). Encoded slashes and dots are decoded before cleaning ("/a%2F%2Fb" becomes
  // "/a/b"), while other escapes such as %C3%A9 and %3F stay encoded in Location, and the query is
  // copied unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api//status", "/api/status"},
      {"//api//status", "/api/status"},
      {"/api//status?x=1&y=%20z", "/api/status?x=1&y=%20z"},
      {"/api/./ping", "/api/ping"},
      {"/api/ping/.", "/api/ping"},
      {"/x/../api/ping", "/api/ping"},
      {"/../../api/ping", "/api/ping"},
      {"/api/ping/./", "/api/ping/"},
      {"/api//ping//", "/api/ping/"},
      {"//", "/"},
      {"/.", "/"},
      {"/a/%2e%2e/api/ping", "/api/ping"},
      {"/a%2F%2Fb", "/a/b"},
      {"/%C3%A9//x?q=%C3%A9", "/%C3%A9/x?q=%C3%A9"},
      {"/a%3Fb//", "/a%3Fb/"},
      {"/%2F", "/"},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(from);
    for (const char* method : {"GET", "POST"}) {
      auto r = s.request(method, from, "", {{"X-Token", s.token()}});
      EXPECT_EQ(r.status, 301);
      EXPECT_EQ(r.header("Location"), to);
      // Only GET redirects carry an HTML link, with & written as &amp;. The POST body is not
      // checked.
      if (std::string(method) == "GET") {
        std::string href = std::regex_replace(to, std::regex("&"), "&amp;");
        EXPECT_EQ(r.body, "<a href=\"" + href + "\">Moved Permanently</a>.\n\n");
      }
    }
  }
  // A redirect never runs the handler, even with a valid token, so ping is never counted.
  EXPECT_EQ(s.app().ping.load(), 0);
}

// Routes match exactly: no trailing slash, no case folding and no prefix match. "/api/ping%2F"
// decodes to "/api/ping/", which is already clean and so gets no redirect; that path is not a
// route.
TEST(FrontDoor, PathsOutsideTheTableGetNotFound) {
  ApiServer s;
  for (const char* p : {"/index.html", "/api/ping/", "/api/nothing", "/API/PING", "/api", "/api/", "/favicon.ico",
                        "/thumb/", "/api/ping%2F"}) {
    SCOPED_TRACE(p);
    for (const char* method : {"GET", "POST"}) {
      auto r = s.request(method, p, "", {{"X-Token", s.token()}});
      expectPlainError(r, 404, "404 page not found");
    }
  }
}

TEST(FrontDoor, RootServesTheFilledPageToAnyMethod) {
  ApiServer s;
  s.app().ping = 0;
  // The expected page is built with the same fillPage call and the same assets, so the reply must
  // match it byte for byte.
  std::string expected = kelvaro::fillPage(kelvaro::assets::pageTemplate(),
                                           {.token = s.token(),
                                            .emblemPng = kelvaro::assets::emblemPng(),
                                            .logoWebp = kelvaro::assets::logoWebp(),
                                            .title = "Kelvaro",
                                            .version = "1.1.0",
                                            .separator = kelvaro::path::separator()});
  for (const char* method : {"GET", "POST", "PUT", "BREW"}) {
    SCOPED_TRACE(method);
    auto r = s.request(method, "/", "", {});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY");
    EXPECT_EQ(r.body, expected);
    EXPECT_NE(r.body.find(s.token()), std::string::npos);
    // No placeholder may survive the filling, whatever the method.
    EXPECT_FALSE(std::regex_search(r.body, std::regex("__(TOKEN|EMBLEM|LOGO|TITLE|VERSION|SEP)__")));
    EXPECT_NE(r.body.find("data:image/png;base64," + kelvaro::base64(kelvaro::assets::emblemPng())), std::string::npos);
    EXPECT_NE(r.body.find("data:image/webp;base64," + kelvaro::base64(kelvaro::assets::logoWebp())), std::string::npos);
  }
  auto head = s.request("HEAD", "/");
  EXPECT_EQ(head.status, 200);
  // HEAD reports the full page's length with no body sent.
  EXPECT_EQ(head.header("Content-Length"), std::to_string(expected.size()));
  EXPECT_EQ(s.app().ping.load(), 0);  // the page is not activity
}

TEST(FrontDoor, EndpointErrorsBecomePlainTextReplies) {
  // A non-ASCII message shows that Content-Length counts bytes: the UTF-8 byte length plus one for
  // the newline.
  const std::string hebrew = "לא ניתן למחוק את הקובץ הזה.";
  ApiServer s([&](kelvaro::App&, kelvaro::Routes& routes) {
    routes.api("/api/fail", [&](kelvaro::Response&, const kelvaro::Request&) -> kelvaro::Result<> {
      return kelvaro::fail(hebrew);
    });
    routes.api("/api/fail-after-length", [](kelvaro::Response& w, const kelvaro::Request&) -> kelvaro::Result<> {
      // The handler's own Content-Length is replaced. The error reply's length is 2, for "x" plus
      // a newline.
      w.set("Content-Length", "999");
      return kelvaro::fail("x");
    });
    routes.api("/api/reply-then-fail", [](kelvaro::Response& w, const kelvaro::Request&) -> kelvaro::Result<> {
      kelvaro::reply(w, "done");
      return kelvaro::fail("too late");
    });
  });
  auto r = s.call("/api/fail");
  expectPlainError(r, 400, hebrew);
  EXPECT_EQ(r.header("Content-Length"), std::to_string(hebrew.size() + 1));
  auto length = s.call("/api/fail-after-length");
  expectPlainError(length, 400, "x");
  EXPECT_EQ(length.header("Content-Length"), "2");
  // Once the reply has gone out, it stands.
  auto late = s.call("/api/reply-then-fail");
  EXPECT_EQ(late.status, 200);
  EXPECT_EQ(late.body, "\"done\"\n");
}

TEST(FrontDoor, PlainRoutesSkipTheGuard) {
  ApiServer s([](kelvaro::App&, kelvaro::Routes& routes) {
    routes.plain("/thumb", [](kelvaro::Response& w, const kelvaro::Request& r) {
      w.set("Content-Type", "text/plain");
      w.send(200, r.method + " " + r.query("p").value_or("-") + " " + r.query("k").value_or("-"));
    });
  });
  s.app().ping = 0;
  // "p" is given twice, and only its first value is used. %2F decodes to "/" and "+" to a space,
  // and the order of the parameters does not matter.
  auto r = s.request("GET", "/thumb?k=abc&p=%2Ftmp%2Fa+b.jpg&p=second", "", {});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "GET /tmp/a b.jpg abc");
  EXPECT_EQ(s.request("HEAD", "/thumb").header("Content-Length"), "8");  // "HEAD - -"
  EXPECT_EQ(s.app().ping.load(), 0);
  // A plain route still goes through the host check; only the token and method guard is skipped.
  expectPlainError(s.request("GET", "/thumb", "", {{"Host", "localhost:47824"}}), 403, "forbidden");
}

TEST(FrontDoor, ReplyWritesJsonWithEscapesAndOrder) {
  ApiServer s([](kelvaro::App&, kelvaro::Routes& routes) {
    routes.api("/api/record", [](kelvaro::Response& w, const kelvaro::Request&) -> kelvaro::Result<> {
      nlohmann::ordered_json j;
      j["zeta"] = std::string("<b>&amp;</b>\u2028\u2029 \xff\xfe ok \xe2\x82 é \"q\" \\ \n\t\x01");
      // This value is 2^53 + 1, which a double cannot hold exactly, so seeing every digit shows
      // that the integer is written as is.
      j["alpha"] = int64_t(-9007199254740993);
      j["list"] = nlohmann::ordered_json::array();
      j["none"] = nullptr;
      j["flag"] = false;
      kelvaro::reply(w, j);
      return {};
    });
    routes.api("/api/map", [](kelvaro::Response& w, const kelvaro::Request&) -> kelvaro::Result<> {
      nlohmann::json m;
      m["running"] = true;
      m["bytes"] = 5;
      m["cats"] = nlohmann::json::object();
      m["Zeta"] = "z";
      kelvaro::reply(w, m);
      return {};
    });
  });
  auto r = s.call("/api/record");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(r.body,
            "{\"zeta\":\"\\u003cb\\u003e\\u0026amp;\\u003c/b\\u003e\\u2028\\u2029 \\ufffd\\ufffd ok \\ufffd\\ufffd é "
            "\\\"q\\\" \\\\ \\n\\t\\u0001\",\"alpha\":-9007199254740993,\"list\":[],\"none\":null,\"flag\":false}\n");
  // nlohmann::json keeps its keys sorted by byte order, so "Zeta" comes before the lower-case
  // keys. ordered_json, above, keeps insertion order.
  EXPECT_EQ(s.call("/api/map").body, "{\"Zeta\":\"z\",\"bytes\":5,\"cats\":{},\"running\":true}\n");
}
