/*
 * Tests the /api/tree and /api/list endpoints through real HTTP. Each test builds files in a
 * TempDir and then starts an ApiServer on a HomePlatform whose HOME points into that tree. Most
 * tests also scan the root folder into app().ix before posting JSON through call(). Requests are
 * made only after the server is up and the index is filled, so the replies reflect both the scan
 * and the disk as it stands at request time.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_client.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::ApiServer;
using testkit::TempDir;
using json = nlohmann::json;

namespace {

// HOME is answered from `home`, every XDG_ variable is reported as missing, and the drive list is
// empty. A folder derived from the home folder therefore depends on `home` alone, as the Downloads
// test below relies on.
class HomePlatform : public HostPlatform {
 public:
  std::string home;
  std::optional<std::string> env(const std::string& name) override {
    if (name == "HOME") return home;
    if (name.starts_with("XDG_")) return std::nullopt;
    return HostPlatform::env(name);
  }
  std::vector<Drive> drives() override { return {}; }
};

// Checks for status 200 but parses the body either way; a body that is not JSON makes json::parse
// throw.
json call(ApiServer& s, const std::string& path, const json& req) {
  auto r = s.call(path, req.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  return json::parse(r.body);
}

// Anything that is not an array, including a null items field, yields an empty list.
std::vector<std::string> names(const json& items) {
  std::vector<std::string> out;
  if (items.is_array())
    for (const auto& i : items) out.push_back(i["name"]);
  return out;
}

// The order matters: home is set and the files are made before the server starts, and the scan
// covers only root.
struct Tree {
  TempDir t;
  HomePlatform p;
  std::unique_ptr<ApiServer> s;
  explicit Tree(const std::function<void(const TempDir&)>& make) {
    p.home = t / "home";
    make(t);
    s = std::make_unique<ApiServer>(ApiServer::Options{.platform = &p});
    s->app().ix.scan({t / "root"});
  }
};

TEST(TreeEndpoint, FolderWithSubfoldersFromTheIndexAndFilesFromTheDisk) {
  Tree tr([](const TempDir& t) {
    testkit::writeFile(t / "root/Users/Me/big/x.bin", std::string(900, 'x'));
    testkit::writeFile(t / "root/Users/Me/empty/.keep", "");
    testkit::writeFile(t / "root/Users/Me/notes.txt", std::string(500, 'x'));
    testkit::writeFile(t / "root/Users/Me/README", std::string(900, 'x'));
  });
  // A file that appears after the scan is listed; a subfolder made after it is not.
  testkit::writeFile(tr.t / "root/Users/Me/late.jpg", std::string(100, 'x'));
  testkit::makeDirs(tr.t / "root/Users/Me/later");

  // The doubled and trailing slashes check that the reply's info path is normalised to
  // root/Users/Me.
  std::string asked = tr.t / "root/Users//Me/";
  json r = call(*tr.s, "/api/tree", {{"path", asked}});
  // size 2300 = 900 + 500 + 900 comes from the scan, so late.jpg's 100 bytes are not counted.
  // files 4 counts x.bin, .keep, notes.txt and README.
  EXPECT_EQ(r["info"].dump(), json({{"path", tr.t / "root/Users/Me"}, {"name", "Me"}, {"size", 2300}, {"mod", 0},
                                    {"dir", true}, {"files", 4}}).dump());
  // Biggest first; at equal size the subfolder before the file.
  EXPECT_EQ(names(r["items"]), (std::vector<std::string>{"big", "README", "notes.txt", "late.jpg", "empty"}));
  // Item 2 is notes.txt. Its mod is copied from the reply itself, since writeFile leaves the
  // current time.
  EXPECT_EQ(r["items"][2].dump(),
            json({{"path", tr.t / "root/Users/Me/notes.txt"}, {"name", "notes.txt"}, {"size", 500},
                  {"mod", r["items"][2]["mod"]}, {"cat", "docs"}}).dump());
  // Item 1 is README, with no extension.
  EXPECT_FALSE(r["items"][1].contains("cat"));   // no known extension
  // empty holds only the zero-byte .keep, so it has size 0 and one file.
  EXPECT_EQ(r["items"][4]["size"], 0);           // an empty folder
  EXPECT_EQ(r["items"][4]["files"], 1);
  ASSERT_EQ(r["crumbs"].size(), 3u);
  // The first crumb is the scanned root, and its name is the whole root path.
  EXPECT_EQ(r["crumbs"][0].dump(), json({{"path", tr.t / "root"}, {"name", tr.t / "root"}, {"size", 0}, {"mod", 0}}).dump());
  EXPECT_EQ(r["crumbs"][2]["name"], "Me");
  EXPECT_EQ(r["protected"], false);
  // The order of the reply's keys.
  std::string raw = tr.s->call("/api/tree", json({{"path", asked}}).dump()).body;
  // The raw text is compared because the default nlohmann json object sorts its keys on parse,
  // which would hide the server's order.
  EXPECT_LT(raw.find("\"crumbs\""), raw.find("\"info\""));
  EXPECT_LT(raw.find("\"items\""), raw.find("\"protected\""));

  json home = call(*tr.s, "/api/tree", {{"path", tr.t / "root"}});
  EXPECT_EQ(home["protected"], false);
}

TEST(TreeEndpoint, UnknownFoldersAreNotScannedYet) {
  Tree tr([](const TempDir& t) { testkit::writeFile(t / "root/a/f.txt", "x"); });
  // The cases are a folder that does not exist, a file, a different letter case, an empty path and
  // the folder above the scanned root. Each gets 400 and the same fixed message.
  for (std::string p : {tr.t / "root/missing", tr.t / "root/a/f.txt", tr.t / "root/A", std::string(), tr.t.path()}) {
    auto r = tr.s->call("/api/tree", json({{"path", p}}).dump());
    EXPECT_EQ(r.status, 400) << p;
    EXPECT_EQ(r.body, "התיקייה עוד לא נסרקה\n");
  }
  EXPECT_EQ(tr.s->call("/api/tree", "not json").status, 400);
}

TEST(TreeEndpoint, KeepsTheThreeThousandBiggest) {
  Tree tr([](const TempDir& t) {
    // 2500 folders of 10000 to 12499 bytes and 1000 files of 5000 to 5999 make 3500 entries.
    // Keeping the 3000 biggest leaves every folder plus the files from 5500 to 5999, so the first
    // entry is 12499 and the last 5500.
    for (int i = 0; i < 2500; i++) testkit::writeSparse(t / ("root/d" + std::to_string(i) + "/f"), 10000 + i);
    for (int i = 0; i < 1000; i++) testkit::writeSparse(t / ("root/f" + std::to_string(i)), 5000 + i);
  });
  json r = call(*tr.s, "/api/tree", {{"path", tr.t / "root"}});
  ASSERT_EQ(r["items"].size(), 3000u);
  EXPECT_EQ(r["items"][0]["size"], 12499);
  EXPECT_EQ(r["items"][2999]["size"], 5500);
}

TEST(ListEndpoint, PagingSortingAndSearch) {
  Tree tr([](const TempDir& t) {
    for (int i = 0; i < 100; i++) {
      // Odd i gives .JPG and even i gives .png, 50 of each. Size 1000 + i and mod 5000 - i make i
      // = 0 (IMG_1000.png) the newest and smallest.
      std::string n = t / ("root/p/IMG_" + std::to_string(1000 + i) + (i % 2 ? ".JPG" : ".png"));
      testkit::writeSparse(n, 1000 + i);
      testkit::setMod(n, 5000 - i);
    }
    testkit::writeFile(t / "root/q/song.mp3", "abc");
    testkit::writeFile(t / "root/q/readme", "abc");
  });
  ApiServer& s = *tr.s;
  // A limit of 0 returns all 100 items.
  json r = call(s, "/api/list", {{"cat", "images"}, {"limit", 0}});
  EXPECT_EQ(r["total"], 100);
  EXPECT_EQ(r["items"].size(), 100u);
  EXPECT_EQ(r["sort"], "date");
  EXPECT_EQ(r["items"][0]["name"], "IMG_1000.png");  // newest first
  int64_t all = 0;
  for (int i = 0; i < 100; i++) all += 1000 + i;
  EXPECT_EQ(r["bytes"], all);

  // An offset past the total gives an empty array, not null, while total still counts every match.
  r = call(s, "/api/list", {{"cat", "images"}, {"offset", 250}});
  EXPECT_TRUE(r["items"].is_array());
  EXPECT_EQ(r["items"].size(), 0u);
  EXPECT_EQ(r["total"], 100);
  // Offset 90 leaves the last 10 items even with a limit of 5000.
  r = call(s, "/api/list", {{"cat", "images"}, {"offset", 90}, {"limit", 5000}});
  EXPECT_EQ(r["items"].size(), 10u);

  // Search: trimmed (any Unicode white space), any letter case; bytes of all matches.
  r = call(s, "/api/list", {{"cat", "all"}, {"q", "  JPG \xE3\x80\x80"}, {"sort", "size"}, {"limit", 3}});
  // The trailing U+3000 ideographic space is trimmed and the match ignores case, so exactly the 50
  // odd-numbered .JPG files match. With the size sort IMG_1099.JPG (1099 bytes) comes first.
  EXPECT_EQ(r["total"], 50);
  EXPECT_EQ(r["items"].size(), 3u);
  EXPECT_EQ(r["items"][0]["name"], "IMG_1099.JPG");
  int64_t odd = 0;
  for (int i = 1; i < 100; i += 2) odd += 1000 + i;
  EXPECT_EQ(r["bytes"], odd);

  // Names compare so that IMG_1000.png comes before IMG_1001.JPG.
  r = call(s, "/api/list", {{"cat", "images"}, {"sort", "name"}, {"limit", 2}});
  EXPECT_EQ(names(r["items"]), (std::vector<std::string>{"IMG_1000.png", "IMG_1001.JPG"}));
  // An unknown sort is echoed back unchanged, and the first item is IMG_1099.JPG, which is both
  // the largest and the oldest image.
  r = call(s, "/api/list", {{"cat", "images"}, {"sort", "weird"}, {"limit", 1}});
  EXPECT_EQ(r["sort"], "weird");
  EXPECT_EQ(r["items"][0]["name"], "IMG_1099.JPG");

  // "large": the heap, biggest first when no sort is given; the empty sort sent back.
  r = call(s, "/api/list", {{"cat", "large"}});
  // 102 = the 100 images plus song.mp3 and readme.
  EXPECT_EQ(r["sort"], "");
  EXPECT_EQ(r["total"], 102);
  EXPECT_EQ(r["items"][0]["size"], 1099);
  // "all" takes each file once: the category lists, then heap files of no category.
  r = call(s, "/api/list", {{"cat", "all"}});
  EXPECT_EQ(r["total"], 102);
  // Category names match only in exact case: "Images" finds nothing, and the reply has null items
  // and 0 bytes.
  r = call(s, "/api/list", {{"cat", "Images"}});
  EXPECT_EQ(r["total"], 0);
  EXPECT_TRUE(r["items"].is_null());
  EXPECT_EQ(r["bytes"], 0);
}

TEST(ListEndpoint, RecentLeavesOutSystemAreasAndUncategorised) {
  Tree tr([](const TempDir& t) {
    // new.txt keeps the current time while old.txt is set 1000 s after the epoch. pkg.md lies
    // under node_modules, and Makefile has no category; only new.txt is left in recent.
    testkit::writeFile(t / "root/new.txt", "1");
    testkit::writeFile(t / "root/old.txt", "1");
    testkit::setMod(t / "root/old.txt", 1000);
    testkit::writeFile(t / "root/proj/node_modules/pkg.md", "1");
    testkit::writeFile(t / "root/Makefile", "1");
  });
  json r = call(*tr.s, "/api/list", {{"cat", "recent"}});
  EXPECT_EQ(names(r["items"]), std::vector<std::string>{"new.txt"});
  r = call(*tr.s, "/api/list", {{"cat", "all"}, {"q", "pkg"}});
  EXPECT_EQ(names(r["items"]), std::vector<std::string>{"pkg.md"});  // from the heap
}

TEST(ListEndpoint, DownloadsAreWalkedLiveInNameOrder) {
  TempDir t;
  HomePlatform p;
  p.home = t / "home";
  testkit::writeFile(t / "home/Downloads/b.zip", "12");
  testkit::writeFile(t / "home/Downloads/a/z.pdf", "123");
  testkit::writeFile(t / "home/Downloads/c.txt", "1");
  // The symlink link.txt is not in the expected list, and bytes 6 = 2 + 3 + 1 counts only the
  // three regular files.
  ASSERT_EQ(symlink((t / "home/Downloads/c.txt").c_str(), (t / "home/Downloads/link.txt").c_str()), 0);
  // With all times equal, the order is the walk order: folder a (with z.pdf) first, then b.zip and
  // c.txt.
  for (auto f : {"b.zip", "a/z.pdf", "c.txt"}) testkit::setMod(t / ("home/Downloads/" + std::string(f)), 777);
  ApiServer s({.platform = &p});  // no scan at all
  json r = call(s, "/api/list", {{"cat", "downloads"}});
  EXPECT_EQ(names(r["items"]), (std::vector<std::string>{"z.pdf", "b.zip", "c.txt"}));  // equal times: walk order
  EXPECT_EQ(r["items"][0]["path"], t / "home/Downloads/a/z.pdf");
  EXPECT_EQ(r["items"][0]["cat"], "docs");
  EXPECT_EQ(r["bytes"], 6);

  // The changed home is picked up by the next request, because Downloads is walked anew each time
  // rather than taken from a scan.
  p.home = t / "nowhere";
  r = call(s, "/api/list", {{"cat", "downloads"}});
  EXPECT_EQ(r["total"], 0);
  EXPECT_TRUE(r["items"].is_null());
}

}  // namespace
