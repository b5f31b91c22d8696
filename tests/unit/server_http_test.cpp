// The HTTP server itself: keep-alive, pipelining, broken requests, the body and header
// limits, HEAD, 100-continue and streamed files.
#include <gtest/gtest.h>

#include "api_client.hpp"
#include "server/api.hpp"
#include "server/stream_file.hpp"
#include "testkit.hpp"

using testkit::ApiServer;
using testkit::RawConnection;
using testkit::requestText;

namespace {

// An endpoint that reads {"theme": string, "roots": [string]} and replies with what it
// got and whether the reader failed.
void echoRoutes(kelvaro::App&, kelvaro::Routes& routes) {
  // The reply reports whether decodeBody failed, what it filled, how many body bytes were kept and
  // whether the server cut the body, so tests can see both the reader and the size limit.
  routes.api("/api/echo", [](kelvaro::Response& w, const kelvaro::Request& r) -> kelvaro::Result<> {
    std::string theme;
    std::vector<std::string> roots;
    auto err = kelvaro::decodeBody(r, {kelvaro::field("theme", theme), kelvaro::field("roots", roots)});
    nlohmann::ordered_json j;
    j["failed"] = !err.has_value();
    j["theme"] = theme;
    j["roots"] = roots;
    j["kept"] = r.body.size();
    j["cut"] = r.bodyTooLarge;
    kelvaro::reply(w, j);
    return {};
  });
}

std::string ping(const ApiServer& s) {
  return requestText("POST", "/api/ping", "", {{"X-Token", s.token()}});
}

std::string echo(const ApiServer& s, std::string_view body) {
  return requestText("POST", "/api/echo", body, {{"X-Token", s.token()}});
}

}  // namespace

TEST(HttpServer, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder) {
  ApiServer s(echoRoutes);
  RawConnection c(s.port());
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(c.send(ping(s)));
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "true\n");
    // A kept-alive HTTP/1.1 reply carries no Connection header at all.
    EXPECT_FALSE(r->hasHeader("Connection"));
  }
  // Three requests sent in one write must be answered one after another in the order they were
  // sent.
  ASSERT_TRUE(c.send(echo(s, R"({"theme":"one"})") + ping(s) + echo(s, R"({"theme":"two"})")));
  auto a = c.read(), b = c.read(), d = c.read();
  ASSERT_TRUE(a && b && d);
  EXPECT_NE(a->body.find("\"theme\":\"one\""), std::string::npos);
  EXPECT_EQ(b->body, "true\n");
  EXPECT_NE(d->body.find("\"theme\":\"two\""), std::string::npos);
}

TEST(HttpServer, ClosesWhenTheClientAsks) {
  ApiServer s;
  RawConnection c(s.port());
  ASSERT_TRUE(c.send(requestText("POST", "/api/ping", "", {{"X-Token", s.token()}, {"Connection", "close"}})));
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "true\n");
  // The server echoes "close" and then closes its side of the connection.
  EXPECT_EQ(r->header("Connection"), "close");
  EXPECT_TRUE(c.closedWithin(std::chrono::seconds(30)));

  // HTTP/1.0 without keep-alive means the connection closes after one reply.
  RawConnection old(s.port());
  ASSERT_TRUE(old.send("POST /api/ping HTTP/1.0\r\nHost: 127.0.0.1:47824\r\nX-Token: " + s.token() +
                       "\r\nContent-Length: 0\r\n\r\n"));
  r = old.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "true\n");
  EXPECT_TRUE(old.closedWithin(std::chrono::seconds(30)));

  RawConnection kept(s.port());
  // HTTP/1.0 that asks for keep-alive has it echoed back, and the connection still serves a later
  // HTTP/1.1 request.
  ASSERT_TRUE(kept.send("POST /api/ping HTTP/1.0\r\nHost: 127.0.0.1:47824\r\nConnection: keep-alive\r\nX-Token: " +
                        s.token() + "\r\nContent-Length: 0\r\n\r\n"));
  r = kept.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("Connection"), "keep-alive");
  ASSERT_TRUE(kept.send(ping(s)));
  EXPECT_TRUE(kept.read());
}

TEST(HttpServer, BrokenRequestsGet400AndDoNotDisturbTheNext) {
  ApiServer s(echoRoutes);
  // The array is turned into a string with sizeof - 1, so the embedded NUL byte stays in the text;
  // a string built from a char pointer would end at the NUL.
  const char withNul[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nX: a\0b\r\n\r\n";
  const std::vector<std::string> broken = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET / HTTP/9.9\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "GET / HTTP/2.0\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "GET / HTTP/0.9\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "GET / FTP/1.1\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "GET /\x01 HTTP/1.1\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "GET * HTTP/1.1\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "GET /bad%zz HTTP/1.1\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "G\xc3\xa9T / HTTP/1.1\r\nHost: 127.0.0.1:47824\r\n\r\n",
      "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
      "POST / HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nContent-Length: -1\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      std::string(withNul, sizeof withNul - 1),
  };
  // Each broken request gets its own connection, which must end, and a fresh connection must then
  // still get a normal ping reply.
  for (const auto& text : broken) {
    SCOPED_TRACE(text);
    RawConnection c(s.port());
    ASSERT_TRUE(c.send(text));
    auto r = c.read();
    if (r) {  // or just closed
      EXPECT_TRUE(r->status == 400 || r->status == 505) << r->status;
    }
    EXPECT_TRUE(c.closedWithin(std::chrono::seconds(30)));
    RawConnection next(s.port());
    ASSERT_TRUE(next.send(ping(s)));
    auto ok = next.read();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->body, "true\n");
  }
  // Bytes that are not UTF-8 in a body are the endpoint's business; the connection
  // goes on.
  RawConnection c(s.port());
  // \xff and \xfe each become U+FFFD. \xc3 followed by "(" is a lead byte with no valid
  // continuation, so it becomes one U+FFFD and "(" is kept. A lone \x80 becomes one U+FFFD.
  ASSERT_TRUE(c.send(echo(s, "{\"theme\":\"\xff\xfe\xc3\x28\",\"roots\":[\"\x80\"]}")));
  auto r = c.read();
  ASSERT_TRUE(r);
  // The reader has turned each broken byte into U+FFFD.
  const std::string fffd = "\xef\xbf\xbd";
  EXPECT_NE(r->body.find("\"failed\":false,\"theme\":\"" + fffd + fffd + fffd + "(\",\"roots\":[\"" + fffd + "\"]"),
            std::string::npos)
      << r->body;
  // A body that is not JSON fails in the reader only; the same connection goes on to answer a
  // ping.
  ASSERT_TRUE(c.send(echo(s, "\xff\xff\xff")));
  r = c.read();
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("\"failed\":true"), std::string::npos);
  ASSERT_TRUE(c.send(ping(s)));
  r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "true\n");
}

TEST(HttpServer, OversizedHeadersGet431) {
  ApiServer s;
  RawConnection c(s.port());
  // A 70 KiB header is refused, and a 40 KiB header below is accepted, so the limit lies between
  // the two.
  ASSERT_TRUE(c.send(requestText("GET", "/", "", {{"X-Pad", std::string(70 * 1024, 'x')}})));
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431);
  EXPECT_TRUE(c.closedWithin(std::chrono::seconds(30)));
  // Large but within the limit.
  auto ok = s.request("POST", "/api/ping", "", {{"X-Token", s.token()}, {"X-Pad", std::string(40 * 1024, 'x')}});
  EXPECT_EQ(ok.body, "true\n");
}

TEST(HttpServer, BodiesOverTheLimitAreCutAndTheReaderFails) {
  ApiServer s(echoRoutes);
  const size_t limit = kelvaro::kMaxBody;
  struct Case {
    std::string name;
    std::string body;
    bool failed;
  };
  // The body is the 10 bytes of {"theme":", then limit - 12 letters, then the 2 bytes "}, which
  // adds up to exactly the limit. The next case is one byte longer.
  std::string exact = R"({"theme":")" + std::string(limit - 12, 'a') + "\"}";
  ASSERT_EQ(exact.size(), limit);
  const std::vector<Case> cases = {
      {"exactly the limit", exact, false},
      {"one byte over", R"({"theme":")" + std::string(limit - 11, 'a') + "\"}", true},
      {"far over", R"({"roots":[")" + std::string(3 * limit, 'a') + "\"]}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection conn(s.port());
    // The send result is not checked, because the server may stop reading and the write could fail
    // partway.
    conn.send(echo(s, c.body));  // the server may stop reading before it is all sent
    auto r = conn.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find(c.failed ? "\"failed\":true" : "\"failed\":false"), std::string::npos)
        << r->body.substr(0, 200);
    if (c.failed) {
      // Kept is kMaxBody, which is 1048576 here. Nothing is filled because the JSON value does not
      // end within the kept bytes, and the cut body closes the connection.
      EXPECT_NE(r->body.find("\"theme\":\"\",\"roots\":[],\"kept\":1048576,\"cut\":true"), std::string::npos)
          << r->body.substr(0, 200);
      EXPECT_EQ(r->header("Connection"), "close");
      EXPECT_TRUE(conn.closedWithin(std::chrono::seconds(30)));
    }
    // The server serves the next connection as before.
    auto next = s.call("/api/ping");
    EXPECT_EQ(next.body, "true\n");
  }
  // Chunked bodies are held to the same limit.
  RawConnection chunked(s.port());
  std::string head = "POST /api/echo HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nX-Token: " + s.token() +
                     "\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string chunk(512 * 1024, ' ');
  // A body split into chunks of 9, 9 and 1 bytes must be rejoined before decoding.
  std::string text = head + "9\r\n{\"theme\":\r\n9\r\n\"chunked\"\r\n1\r\n}\r\n0\r\n\r\n";
  ASSERT_TRUE(chunked.send(text));
  auto r = chunked.read();
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("\"failed\":false,\"theme\":\"chunked\""), std::string::npos) << r->body;
  std::string many = head + "1\r\n[\r\n";
  // 80000 in hex is 524288, one 512 KiB chunk. Three of them plus "[" go past the 1 MiB limit, so
  // the body is cut and the reader fails.
  for (int i = 0; i < 3; i++) many += "80000\r\n" + chunk + "\r\n";
  many += "0\r\n\r\n";
  chunked.send(many);
  r = chunked.read();
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("\"failed\":true"), std::string::npos);
  EXPECT_NE(r->body.find("\"cut\":true"), std::string::npos);
}

TEST(HttpServer, AnswersExpectContinueAndHead) {
  ApiServer s(echoRoutes);
  RawConnection c(s.port());
  std::string body = R"({"theme":"calm"})";
  ASSERT_TRUE(c.send("POST /api/echo HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nX-Token: " + s.token() +
                     "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  // The interim reply comes before the body is sent.
  auto interim = c.read(false, std::chrono::seconds(30), true);
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  ASSERT_TRUE(c.send(body));
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("\"theme\":\"calm\""), std::string::npos);

  // HEAD: the length of the page, no body; the connection goes on.
  RawConnection h(s.port());
  ASSERT_TRUE(h.send(requestText("HEAD", "/")));
  auto head = h.read(true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_GT(std::stoul(head->header("Content-Length")), 0u);
  // A ping on the same connection still parses, which shows that no body bytes followed the HEAD
  // reply.
  ASSERT_TRUE(h.send(ping(s)));
  auto after = h.read();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "true\n");
}

TEST(HttpServer, StreamsFilesFromDisk) {
  testkit::TempDir dir;
  std::string content;
  // 300000 bytes of a repeating alphabet make a dropped or misplaced byte show up in the
  // comparison.
  for (int i = 0; i < 300000; i++) content.push_back(char('a' + i % 26));
  testkit::writeFile(dir / "big.bin", content);
  ApiServer s([&](kelvaro::App& app, kelvaro::Routes& routes) {
    routes.plain("/raw", [&dir, &content, platform = &app.platform](kelvaro::Response& w, const kelvaro::Request&) {
      auto opened = platform->openRead(dir / "big.bin");
      if (!opened) {
        kelvaro::replyError(w, 404, "404 page not found");
        return;
      }
      kelvaro::StreamFile f;
      f.source = std::move(*opened);
      // A single piece with empty text, offset 0 and the file's whole length makes the reply the
      // entire file.
      f.pieces.push_back({.text = "", .offset = 0, .length = content.size()});
      w.set("Content-Type", "application/octet-stream");
      w.sendFile(200, f);
    });
  });
  RawConnection c(s.port());
  ASSERT_TRUE(c.send(requestText("GET", "/raw")));
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->header("Content-Length"), std::to_string(content.size()));
  EXPECT_TRUE(r->body == content);
  ASSERT_TRUE(c.send(requestText("HEAD", "/raw")));
  auto head = c.read(true);
  ASSERT_TRUE(head);
  // HEAD on a streamed file reports the same length as GET, and the ping that follows shows that
  // no file bytes were sent.
  EXPECT_EQ(head->header("Content-Length"), std::to_string(content.size()));
  ASSERT_TRUE(c.send(ping(s)));
  auto after = c.read();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "true\n");
}

TEST(HttpServer, OnlyOneListenerPerAddress) {
  // Port 0 makes the listener take a free port, which port() then reports.
  auto first = kelvaro::HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(first);
  EXPECT_GT((*first)->port(), 0);
  // The single-instance rule rests on this: a second listener on the address fails.
  EXPECT_FALSE(kelvaro::HttpServer::listen("127.0.0.1", (*first)->port()));
  EXPECT_FALSE(kelvaro::HttpServer::listen("not an address", 0));
  // A listener that never served stops cleanly.
  (*first)->stop();
}
