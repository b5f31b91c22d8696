// /thumb over HTTP: the token and path checks, the reply's headers, the cache keyed by
// path and `m`, failures that are tried again, and any method served.
#include <gtest/gtest.h>

#include "api_client.hpp"
#include "app/app.hpp"
#include "counting_platform.hpp"
#include "media_fixtures.hpp"
#include "testkit.hpp"

using namespace kelvaro;

namespace {

class ThumbEndpoint : public ::testing::Test {
 protected:
  std::string target(const std::string& path, const std::string& m = "1700000000", std::string k = "") {
    if (k.empty()) k = server.token();
    return "/thumb?k=" + k + "&p=" + testkit::queryEscape(path) + (m.empty() ? "" : "&m=" + m);
  }
  testkit::TempDir dir;
  testkit::OpenCountingPlatform platform;
  testkit::ApiServer server{{.platform = &platform}};
};

}  // namespace

TEST_F(ThumbEndpoint, RepliesAJpegAndServesRepeatsFromTheCache) {
  testkit::writeFile(dir / "photo 1.jpg", testkit::jpegOf(testkit::solid(800, 600, {10, 200, 10})));
  const int64_t pingBefore = server.app().ping;
  auto r = server.request("GET", target(dir / "photo 1.jpg"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(r.header("Cache-Control"), "private, max-age=86400");
  ASSERT_GT(r.body.size(), 100u);
  EXPECT_EQ(r.body.substr(0, 2), "\xff\xd8");
  EXPECT_EQ(platform.opens, 1);

  // Same key: from the cache. POST and HEAD are served like GET.
  auto again = server.request("POST", target(dir / "photo 1.jpg"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, r.body);
  auto head = server.request("HEAD", target(dir / "photo 1.jpg"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Type"), "image/jpeg");
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(platform.opens, 1);

  // Another modification time is another key, and so another attempt.
  EXPECT_EQ(server.request("GET", target(dir / "photo 1.jpg", "1700000001")).status, 200);
  EXPECT_EQ(platform.opens, 2);
  // The page's big=1 changes nothing.
  EXPECT_EQ(server.request("GET", target(dir / "photo 1.jpg") + "&big=1").status, 200);
  EXPECT_EQ(platform.opens, 2);
  // A path that cleans to the same file shares the entry.
  EXPECT_EQ(server.request("GET", target(dir.path() + "/./x/../photo 1.jpg")).status, 200);
  EXPECT_EQ(platform.opens, 2);
  EXPECT_EQ(server.app().ping, pingBefore);
}

TEST_F(ThumbEndpoint, ChecksTheTokenAndThePath) {
  testkit::writeFile(dir / "a.png", testkit::pngOf(testkit::solid(10, 10, {})));
  testkit::makeDirs(dir / "folder.png");
  const std::string token = server.token();
  const struct {
    std::string target;
    int status;
    const char* body;
  } cases[] = {
      {target(dir / "a.png", "", (token[0] == 'a' ? "b" : "a") + token.substr(1)), 403, "forbidden\n"},
      {target(dir / "a.png", "", token.substr(0, token.size() - 1)), 403, "forbidden\n"},
      {"/thumb?p=" + testkit::queryEscape(dir / "a.png"), 403, "forbidden\n"},
      {target(dir / "folder.png"), 404, "404 page not found\n"},
      {target(dir / "missing.png"), 404, "404 page not found\n"},
      {"/thumb?k=" + token, 404, "404 page not found\n"},
  };
  for (const auto& c : cases) {
    auto r = server.request("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.target;
  }
  EXPECT_EQ(platform.opens, 0);
}

TEST_F(ThumbEndpoint, FailuresAreNotCached) {
  testkit::writeFile(dir / "notes.txt", "text");
  testkit::writeFile(dir / "broken.jpg", "\xff\xd8 broken");
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(server.request("GET", target(dir / "notes.txt")).status, 404);
    EXPECT_EQ(server.request("GET", target(dir / "broken.jpg")).status, 404);
  }
  EXPECT_EQ(platform.opens, 2);  // the broken JPEG was tried both times
  // Once the file becomes good, the same key succeeds.
  testkit::writeFile(dir / "broken.jpg", testkit::jpegOf(testkit::solid(50, 50, {})));
  EXPECT_EQ(server.request("GET", target(dir / "broken.jpg")).status, 200);
}
