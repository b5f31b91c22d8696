// The duplicate search over real files in a temporary tree, through the endpoint.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <cstring>
#include <random>

#include "api_client.hpp"
#include "dupes/dupe_job.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::ApiServer;
using testkit::TempDir;
using json = nlohmann::json;

namespace {

// Repeatable content for a seed, filled 8 bytes at a time. The last step copies only what is left;
// for n = 10 the second step copies 2 bytes.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i += 8) {
    uint64_t v = rng();
    std::memcpy(s.data() + i, &v, std::min<size_t>(8, n - i));
  }
  return s;
}

// Reference digest computed straight from the bytes with the library's SHA-256, written as 64
// lowercase hex characters.
std::string sha256Hex(std::string_view bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  std::string out;
  char b[3];
  for (unsigned char c : d) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// Uses the real host platform, so hashing reads actual files.
struct Fixture {
  TempDir t;
  HostPlatform p;
  ApiServer s{ApiServer::Options{.platform = &p}};
  // The modification time decides which copy is listed first. It defaults to 1000.
  std::string put(const std::string& rel, std::string_view content, int64_t mod = 1000) {
    std::string path = t / ("root/" + rel);
    testkit::writeFile(path, content);
    testkit::setMod(path, mod);
    return path;
  }
  // Same-size sparse files read as equal content, so they group as copies.
  std::string sparse(const std::string& rel, int64_t size, int64_t mod = 1000) {
    std::string path = t / ("root/" + rel);
    testkit::writeSparse(path, size);
    testkit::setMod(path, mod);
    return path;
  }
  void scan() { s.app().ix.scan({t / "root"}); }
  // A search started through the endpoint, then its final reply.
  json search() {
    s.call("/api/dupes", "{\"start\":true}");
    // Blocks until the background search ends, so the next reply is final.
    s.app().dupes.wait();
    return json::parse(s.call("/api/dupes", "{}").body);
  }
};

std::vector<std::string> paths(const json& group) {
  std::vector<std::string> out;
  for (const auto& f : group["files"]) out.push_back(f["path"]);
  return out;
}

// c.mp4 differs by one bit in the middle, so its ends match and only the full read separates it.
// Total and read are 3 MiB. The group lists b (mod 200) before a (mod 100), and waste is size ×
// (copies − 1) = 1 MiB.
TEST(Dupes, TwoCopiesAndOneDifferingInTheMiddle) {
  Fixture f;
  std::string content = randomBytes(1 << 20, 1);
  std::string a = f.put("a.mp4", content, 100);
  std::string b = f.put("x/b.mp4", content, 200);
  content[content.size() / 2] ^= 1;
  f.put("c.mp4", content);
  f.scan();
  auto r = f.search();
  EXPECT_EQ(r["running"], false);
  EXPECT_EQ(r["done"], true);
  EXPECT_EQ(r["total"], 3 * 1048576);
  EXPECT_EQ(r["read"], 3 * 1048576);
  ASSERT_EQ(r["groups"].size(), 1u);
  EXPECT_EQ(r["groups"][0]["size"], 1048576);
  EXPECT_EQ(r["groups"][0]["waste"], 1048576);
  EXPECT_EQ(paths(r["groups"][0]), (std::vector<std::string>{b, a}));
  EXPECT_EQ(r["groups"][0]["files"][0]["name"], "b.mp4");
  EXPECT_EQ(r["waste"], 1048576);

  // The exact text checks the key order of the reply.
  std::string raw = f.s.call("/api/dupes", "").body;  // an empty body starts nothing
  EXPECT_TRUE(raw.starts_with("{\"running\":false,\"done\":true,\"total\":3145728,\"read\":3145728,\"groups\":[{\"size\":1048576,\"files\":[{\"path\":"))
      << raw;
  EXPECT_TRUE(raw.ends_with("\"waste\":1048576}],\"waste\":1048576}\n")) << raw;
}

// 524288 bytes is the smallest size searched. One byte less gives no group and adds nothing to
// total or read.
TEST(Dupes, SizesBelowTheThresholdNeverTakePart) {
  struct Case {
    int64_t size;
    size_t groups;
  } cases[] = {{524287, 0}, {524288, 1}};
  for (const Case& c : cases) {
    Fixture f;
    f.sparse("a.zip", c.size);
    f.sparse("b.zip", c.size);
    f.scan();
    auto r = f.search();
    EXPECT_EQ(r["total"], c.groups ? 2 * c.size : 0) << c.size;
    EXPECT_EQ(r["read"], c.groups ? 2 * c.size : 0) << c.size;
    EXPECT_EQ(r["groups"].is_null() ? 0u : r["groups"].size(), c.groups) << c.size;
  }
}

// Three 2,000,000-byte copies waste 4,000,000 and are ordered newest first (300, 200, 100). The
// pair wastes 3,000,000, and groups are ordered by waste. other.mkv has the same size, so it adds
// to total and read but joins no group.
TEST(Dupes, CopiesNewestFirstAndGroupsByWaste) {
  Fixture f;
  f.sparse("old.iso", 2000000, 100);
  f.sparse("new.iso", 2000000, 300);
  f.sparse("mid.iso", 2000000, 200);
  std::string pair = randomBytes(3000000, 7);
  f.put("p1.mkv", pair);
  f.put("p2.mkv", pair);
  f.put("other.mkv", randomBytes(3000000, 8));  // same size, different throughout
  f.scan();
  auto r = f.search();
  ASSERT_EQ(r["groups"].size(), 2u);
  const json& three = r["groups"][0];
  EXPECT_EQ(three["waste"], 4000000);
  std::vector<int64_t> mods;
  for (const auto& file : three["files"]) mods.push_back(file["mod"]);
  EXPECT_EQ(mods, (std::vector<int64_t>{300, 200, 100}));
  EXPECT_EQ(r["groups"][1]["waste"], 3000000);
  EXPECT_EQ(r["waste"], 7000000);
  EXPECT_EQ(r["total"], 6000000 + 9000000);
  EXPECT_EQ(r["read"], 6000000 + 9000000);
}

TEST(Dupes, EqualEndsWithDifferentMiddlesAreNoCopies) {
  Fixture f;
  std::string content = randomBytes(1 << 20, 3);
  f.put("a.mp4", content);
  // The change lies beyond the 65536-byte head, so both ends still match.
  content[65536 + 1] ^= 0x55;  // just past the head
  f.put("b.mp4", content);
  f.scan();
  auto r = f.search();
  EXPECT_EQ(r["done"], true);
  EXPECT_TRUE(r["groups"].is_null());
  EXPECT_EQ(r["waste"], 0);
  EXPECT_EQ(r["read"], 2 * 1048576);  // both went through the full stage
  EXPECT_EQ(r["total"], 2 * 1048576);
}

// b.mp4 becomes unreadable, and the search runs as a plain user so permissions apply. Only a.mp4's
// 1 MiB is read out of the 2 MiB total, and with one file left there is no group.
TEST(Dupes, AnUnreadableCandidateIsDropped) {
  Fixture f;
  std::string content = randomBytes(1 << 20, 4);
  f.put("a.mp4", content);
  std::string locked = f.put("b.mp4", content);
  f.scan();
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  {
    testkit::AsPlainUser plain;
    f.s.app().dupes.run(f.s.app().ix);
  }
  ::chmod(locked.c_str(), 0644);
  auto r = json::parse(f.s.call("/api/dupes", "{\"start\":false}").body);
  EXPECT_EQ(r, json::parse(R"({"running":false,"done":true,"total":2097152,"read":1048576,"groups":null,"waste":0})"));
}

// Before any search, even a malformed body returns the empty status.
TEST(Dupes, NothingBeforeTheFirstSearch) {
  Fixture f;
  EXPECT_EQ(f.s.call("/api/dupes", "not json").body,
            "{\"running\":false,\"done\":false,\"total\":0,\"read\":0,\"groups\":null,\"waste\":0}\n");
}

// With false, the digest covers the first and last 65536 bytes. For the 100,000-byte file it
// equals the head alone. A missing file or a folder gives an empty string.
TEST(HashPart, DigestsTheEndsOrTheWholeFile) {
  TempDir t;
  HostPlatform p;
  std::string big = randomBytes(300000, 5), small = randomBytes(100000, 6);
  testkit::writeFile(t / "big", big);
  testkit::writeFile(t / "small", small);
  EXPECT_EQ(hashPart(p, t / "big", 300000, false), sha256Hex(big.substr(0, 65536) + big.substr(300000 - 65536)));
  EXPECT_EQ(hashPart(p, t / "big", 300000, true), sha256Hex(big));
  EXPECT_EQ(hashPart(p, t / "small", 100000, false), sha256Hex(small.substr(0, 65536)));
  EXPECT_EQ(hashPart(p, t / "missing", 300000, false), "");
  EXPECT_EQ(hashPart(p, t.path(), 300000, true), "");  // a folder is not read
}

TEST(HashPart, AFileThatShrankIsNotHashedOverWhatIsLeft) {
  // Indexed at 1 MiB, now shorter than one end: hashing the bytes that remain could
  // make two damaged files look identical.
  TempDir t;
  HostPlatform p;
  testkit::writeFile(t / "a", randomBytes(40000, 9));
  // The file is shorter than the indexed 1 MiB. hashFile refuses a range past the end or one with
  // a negative offset, and accepts one that ends exactly at 40000.
  EXPECT_EQ(hashPart(p, t / "a", 1 << 20, false), "");
  EXPECT_FALSE(p.hashFile(t / "a", {{0, 50000}}).has_value());
  EXPECT_TRUE(p.hashFile(t / "a", {{0, 40000}}).has_value());
  EXPECT_FALSE(p.hashFile(t / "a", {{-50000, 10}}).has_value());
}

}  // namespace
