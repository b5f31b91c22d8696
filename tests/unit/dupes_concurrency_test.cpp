// The duplicate search beside scans and other requests, under ThreadSanitizer in the
// concurrency run. A platform whose hashing waits at a gate holds the search open for
// as long as a test needs, without relying on timing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>

#include "api_client.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::ApiServer;
using testkit::TempDir;
using json = nlohmann::json;

namespace {

class GatedPlatform : public HostPlatform {
 public:
  std::atomic<bool> holdHashing{false};
  std::atomic<bool> holdListing{false};
  std::atomic<int> hashCalls{0};
  std::atomic<int> listCalls{0};

  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  Result<Sha256> hashFile(const std::string& path, const std::vector<ByteRange>& ranges) override {
    hashCalls++;
    if (holdHashing) pass();
    return HostPlatform::hashFile(path, ranges);
  }
  Result<std::vector<Entry>> listDir(const std::string& path) override {
    listCalls++;
    if (holdListing) pass();
    return HostPlatform::listDir(path);
  }

 private:
  void pass() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Opens the gate on every way out of a test, so that the server's end never waits
// for a search that can't go on.
struct Opener {
  GatedPlatform& p;
  ~Opener() { p.open(); }
};

json dupes(ApiServer& s, bool start) { return json::parse(s.call("/api/dupes", json({{"start", start}}).dump()).body); }

TEST(DupesConcurrency, AStartWhileAScanRunsStartsNothing) {
  TempDir t;
  testkit::writeSparse(t / "a.zip", 600000);
  testkit::writeSparse(t / "b.zip", 600000);
  GatedPlatform p;
  ApiServer s(ApiServer::Options{.platform = &p});
  s.app().ix.scan({t.path()});  // candidates that a search would find
  p.holdListing = true;
  Opener opener{p};
  s.app().startScan({t.path()});
  EXPECT_EQ(dupes(s, true), json::parse(R"({"running":false,"done":false,"total":0,"read":0,"groups":null,"waste":0})"));
  EXPECT_EQ(p.hashCalls, 0);
  p.open();
}

TEST(DupesConcurrency, ASearchEndsOnItsOwnCandidatesWhenANewScanReplacesThem) {
  TempDir t;
  std::string content(1 << 20, '\0');
  for (size_t i = 0; i < content.size(); i++) content[i] = char((i * 2654435761u) >> 13);
  testkit::writeFile(t / "old/a.mp4", content);
  testkit::writeFile(t / "old/b.mp4", content);
  testkit::writeSparse(t / "new/c.mp4", 700000);
  testkit::writeSparse(t / "new/d.mp4", 700000);
  GatedPlatform p;
  ApiServer s(ApiServer::Options{.platform = &p});
  Opener opener{p};
  s.app().ix.scan({t / "old"});
  p.holdHashing = true;

  auto first = dupes(s, true);
  EXPECT_EQ(first["running"], true);
  EXPECT_EQ(first["done"], false);
  EXPECT_TRUE(first["groups"].is_null());
  EXPECT_EQ(first["waste"], 0);
  EXPECT_EQ(first["total"], 2 * 1048576);
  auto second = dupes(s, true);  // a second start during the search
  EXPECT_EQ(second["running"], true);

  s.app().ix.scan({t / "new"});  // drops the items the search collected from the index
  p.open();
  json last;
  for (int i = 0; i < 30000 && !(last = dupes(s, false))["done"].get<bool>(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(last["running"], false);
  EXPECT_EQ(last["read"], 2 * 1048576);
  ASSERT_EQ(last["groups"].size(), 1u);
  std::set<std::string> got;
  for (const auto& f : last["groups"][0]["files"]) got.insert(f["path"]);
  EXPECT_EQ(got, (std::set<std::string>{t / "old/a.mp4", t / "old/b.mp4"}));
  EXPECT_EQ(p.hashCalls, 4);  // both ends and the whole of two files: one search only

  s.app().dupes.run(s.app().ix);  // the next search sees the new scan
  auto next = dupes(s, false);
  ASSERT_EQ(next["groups"].size(), 1u);
  EXPECT_EQ(next["groups"][0]["files"][0]["path"].get<std::string>().find(t / "new/"), 0u);
  EXPECT_EQ(next["total"], 1400000);
}

}  // namespace
