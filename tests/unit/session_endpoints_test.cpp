/*
 * Drives the session API over HTTP: status, state, scan, stop, theme and accept. FixturePlatform
 * is the host platform with fixed drives and a private environment, and it counts how often each
 * folder is listed. Scans run in the background, so tests poll /api/status through waitDone.
 * Settings are written after the reply, so tests poll the file through settled. Listing counts
 * show whether a request really started a new scan.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "api_client.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::ApiServer;
using testkit::TempDir;
using json = nlohmann::json;

namespace {

// The real platform with fixture drives and a private environment; counts listings.
class FixturePlatform : public HostPlatform {
 public:
  std::vector<Drive> fixtureDrives;
  std::map<std::string, std::string> vars;
  // listDir runs on scan threads while timesListed runs on the test thread, so the map needs this
  // lock.
  std::mutex mu;
  std::map<std::string, int> listed;
  // A nonzero delay keeps a scan busy long enough for a second request to arrive during it.
  std::chrono::milliseconds slow{0};

  std::vector<Drive> drives() override { return fixtureDrives; }
  std::optional<std::string> env(const std::string& name) override {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  }
  Result<std::vector<Entry>> listDir(const std::string& p) override {
    {
      // The lock is released before the sleep, so a slow listing never blocks timesListed.
      std::lock_guard lock(mu);
      listed[p]++;
    }
    if (slow.count()) std::this_thread::sleep_for(slow);
    return HostPlatform::listDir(p);
  }
  int timesListed(const std::string& p) {
    std::lock_guard lock(mu);
    // operator[] makes a never-listed path count 0.
    return listed[p];
  }
};

json body(const testkit::HttpReply& r) { return json::parse(r.body); }

// Up to 500 polls 20 ms apart, about ten seconds. A scan counts as over only when done is true and
// running is false. On timeout the test fails and an empty value is returned.
json waitDone(ApiServer& s) {
  for (int i = 0; i < 500; i++) {
    json st = body(s.call("/api/status"));
    if (st["done"] == true && st["running"] == false) return st;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "scan did not end";
  return {};
}

std::string slurp(const std::string& p) {
  std::ifstream f(p);
  // A missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The settings endpoints reply before they write the file: wait for the content.
std::string settled(const std::string& p, const std::string& want) {
  // Up to 250 polls, about five seconds. The last read is returned, so a timeout shows the actual
  // content in the failed expectation.
  for (int i = 0; i < 250 && slurp(p) != want; i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return slurp(p);
}

struct Fixture {
  TempDir t;
  FixturePlatform p;
  Fixture() {
    // Settings land under config/Kelvaro/settings.json, as settingsFile shows, and the downloads
    // folder is home/Downloads.
    p.vars = {{"HOME", t / "home"}, {"XDG_CONFIG_HOME", t / "config"}};
    testkit::writeFile(t / "c/a.txt", "12345");
    testkit::writeFile(t / "d/b.jpg", "1234567");
    testkit::writeFile(t / "usb/c.mp3", "123");
    // The fields are root, label, total, free and removable. c and d are fixed while usb is
    // removable, and d has an empty label.
    p.fixtureDrives = {{t / "c", "System", 1000, 250, false}, {t / "usb", "STICK", 100, 50, true}, {t / "d", "", 500, 5, false}};
  }
  std::string settingsFile() { return t / "config/Kelvaro/settings.json"; }
};

TEST(SessionEndpoints, StatusBeforeAnyScan) {
  Fixture f;
  ApiServer s({.platform = &f.p});
  auto r = s.call("/api/status");
  ASSERT_EQ(r.status, 200);
  // The body is fixed byte for byte: keys in byte order, roots null before any scan, and a
  // trailing newline.
  EXPECT_EQ(r.body,
            "{\"bytes\":0,\"cats\":{},\"current\":\"\",\"dirs\":0,\"done\":false,\"errors\":0,\"files\":0,"
            "\"roots\":null,\"running\":false,\"seconds\":0}\n");
}

TEST(SessionEndpoints, StateReportsSettingsDrivesAndSeparator) {
  Fixture f;
  ApiServer s({.platform = &f.p, .settings = {true, "dark"}});
  json st = body(s.call("/api/state"));
  EXPECT_EQ(st["accepted"], true);
  EXPECT_EQ(st["theme"], "dark");  // reported as stored
  EXPECT_EQ(st["sep"], "/");
  EXPECT_EQ(st["downloads"], f.t / "home/Downloads");
  ASSERT_EQ(st["drives"].size(), 3u);
  // Index 1 is the usb drive, so drives are reported in the platform's order.
  EXPECT_EQ(st["drives"][1].dump(), json({{"root", f.t / "usb"}, {"label", "STICK"}, {"total", 100}, {"free", 50}, {"removable", true}}).dump());
  // Keys of the drive record come in field order, of the state in byte order.
  std::string raw = s.call("/api/state").body;
  EXPECT_LT(raw.find("\"root\""), raw.find("\"label\""));
  EXPECT_LT(raw.find("\"label\""), raw.find("\"total\""));
  EXPECT_LT(raw.find("\"accepted\""), raw.find("\"downloads\""));
  EXPECT_LT(raw.find("\"scan\""), raw.find("\"sep\""));

  // Drives are read afresh on each request, and an empty list is reported as null.
  f.p.fixtureDrives.clear();
  EXPECT_TRUE(body(s.call("/api/state"))["drives"].is_null());
}

TEST(SessionEndpoints, ScanCleansRootsAndFallsBackToFixedDrives) {
  Fixture f;
  ApiServer s({.platform = &f.p});
  ASSERT_EQ(s.call("/api/scan", json({{"roots", {f.t / "d/"}}}).dump()).body, "true\n");
  json st = waitDone(s);
  // The trailing slash of the requested root is cleaned away. Only b.jpg is found, counted under
  // images with its 7 bytes.
  EXPECT_EQ(st["roots"], json::array({f.t / "d"}));
  EXPECT_EQ(st["files"], 1);
  EXPECT_EQ(st["bytes"], 7);
  EXPECT_EQ(st["cats"], json({{"images", {{"bytes", 7}, {"count", 1}}}}));

  // Only roots that don't exist, or aren't folders: every fixed drive instead.
  s.call("/api/scan", json({{"ROOTS", {f.t / "missing", f.t / "c/a.txt"}}}).dump());
  st = waitDone(s);
  EXPECT_EQ(st["roots"], json::array({f.t / "c", f.t / "d"}));
  EXPECT_EQ(st["files"], 2);

  // No body at all means the same.
  s.call("/api/scan", "");
  EXPECT_EQ(waitDone(s)["roots"], json::array({f.t / "c", f.t / "d"}));
}

TEST(SessionEndpoints, SimultaneousScanRequestsStartOneScan) {
  Fixture f;
  // Each listing takes 300 ms, so the first scan is still running when the second request arrives.
  f.p.slow = std::chrono::milliseconds(300);
  ApiServer s({.platform = &f.p});
  std::string req = json({{"roots", {f.t / "d"}}}).dump();
  std::thread a([&] { EXPECT_EQ(s.call("/api/scan", req).body, "true\n"); });
  std::thread b([&] { EXPECT_EQ(s.call("/api/scan", req).body, "true\n"); });
  a.join();
  b.join();
  waitDone(s);
  // One listing of d means the second request joined the running scan instead of starting its own.
  EXPECT_EQ(f.p.timesListed(f.t / "d"), 1);
}

TEST(SessionEndpoints, StopWhileIdleDoesNotStopTheNextScan) {
  Fixture f;
  ApiServer s({.platform = &f.p});
  EXPECT_EQ(s.call("/api/stop").body, "true\n");
  s.call("/api/scan", json({{"roots", {f.t.path()}}}).dump());
  // All three fixture files are found, so a stop sent while idle is not remembered.
  EXPECT_EQ(waitDone(s)["files"], 3);
}

TEST(SessionEndpoints, ThemeKeepsOnlyCalmAndWritesEachTime) {
  Fixture f;
  ApiServer s({.platform = &f.p});
  struct Case {
    std::string body;
    std::string file;
  } cases[] = {
      {R"({"theme":"calm"})", "{\n  \"accepted\": false,\n  \"theme\": \"calm\"\n}"},
      {R"({"THEME":"calm"})", "{\n  \"accepted\": false,\n  \"theme\": \"calm\"\n}"},
      {R"({"theme":"Calm"})", "{\n  \"accepted\": false\n}"},
      {R"({"theme":"dark"})", "{\n  \"accepted\": false\n}"},
      {"", "{\n  \"accepted\": false\n}"},
      {R"({"theme":"calm","pad":")" + std::string(1100, 'x') + "\"}", "{\n  \"accepted\": false\n}"},
  };
  for (const auto& c : cases) {
    // Removing the file first shows that every request rewrites it, even when nothing changes.
    std::filesystem::remove(f.settingsFile());
    auto r = s.call("/api/theme", c.body);
    EXPECT_EQ(r.status, 200) << c.body.substr(0, 40);
    EXPECT_EQ(r.body, "true\n");
    EXPECT_EQ(settled(f.settingsFile(), c.file), c.file) << c.body.substr(0, 40);
  }
  // After the last case the in-memory theme is empty as well.
  EXPECT_EQ(body(s.call("/api/state"))["theme"], "");
}

TEST(SessionEndpoints, AcceptStartsTheFirstScanOnlyOnce) {
  Fixture f;
  ApiServer s({.platform = &f.p});
  EXPECT_EQ(s.call("/api/accept").body, "true\n");
  json st = waitDone(s);
  // Accepting scans the fixed drives, as a scan with no roots does.
  EXPECT_EQ(st["roots"], json::array({f.t / "c", f.t / "d"}));  // the removable drive is left out
  EXPECT_EQ(settled(f.settingsFile(), "{\n  \"accepted\": true\n}"), "{\n  \"accepted\": true\n}");

  std::filesystem::remove(f.settingsFile());
  EXPECT_EQ(s.call("/api/accept").body, "true\n");
  // A pause gives a wrongly started second scan time to list c before the count is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(f.p.timesListed(f.t / "c"), 1);
  EXPECT_EQ(settled(f.settingsFile(), "{\n  \"accepted\": true\n}"), "{\n  \"accepted\": true\n}");  // written again
  EXPECT_EQ(body(s.call("/api/state"))["accepted"], true);
}

TEST(SessionEndpoints, FailedSettingsWriteKeepsTheReplyAndTheNewValues) {
  Fixture f;
  // Because config is a file, the settings folder cannot be created and the write fails.
  testkit::writeFile(f.t / "config", "not a folder");
  ApiServer s({.platform = &f.p});
  auto r = s.call("/api/theme", R"({"theme":"calm"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "true\n");
  // The new theme is kept in memory even though it could not be saved.
  EXPECT_EQ(body(s.call("/api/state"))["theme"], "calm");
}

}  // namespace
