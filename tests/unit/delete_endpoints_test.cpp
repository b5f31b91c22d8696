// Open and delete through the real handler, with the desktop trash in a temporary
// home (each test runs in a process of its own, so the trash location is set before
// GIO first looks it up).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "api_client.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::ApiServer;
using testkit::TempDir;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Host platform for these tests. HOME points into the temporary tree and every XDG_ variable reads
// as unset, so trash paths are derived from that home. recycle can be switched to fail or to do
// nothing, and it counts its calls. openPath and reveal only record their argument.
class TrashPlatform : public HostPlatform {
 public:
  std::string home;
  // Real hands the paths to the host's recycle. Fails returns an error. LeavesInPlace reports
  // success without touching the files.
  enum { Real, Fails, LeavesInPlace } mode = Real;
  std::vector<std::string> opened, revealed;
  int recycleCalls = 0;
  // Answering nullopt for XDG_ names makes derived locations fall back to HOME; any other name
  // goes to the host.
  std::optional<std::string> env(const std::string& name) override {
    if (name == "HOME") return home;
    if (name.starts_with("XDG_")) return std::nullopt;
    return HostPlatform::env(name);
  }
  std::vector<Drive> drives() override { return {}; }
  Result<> recycle(const std::vector<std::string>& paths) override {
    recycleCalls++;
    if (mode == Fails) return fail("delete failed");
    if (mode == LeavesInPlace) return {};
    return HostPlatform::recycle(paths);
  }
  void openPath(const std::string& p) override { opened.push_back(p); }
  void reveal(const std::string& p) override { revealed.push_back(p); }
};

// Per-test fixture. Its home must exist and the environment must be set before the server is
// built.
struct Trash {
  TempDir t;
  TrashPlatform p;
  std::unique_ptr<ApiServer> s;
  Trash() {
    p.home = t / "home";
    // The process environment is set as well as env(), because recycle may read the environment
    // directly. XDG_DATA_HOME names the same place that inTrash checks.
    setenv("HOME", p.home.c_str(), 1);
    setenv("XDG_DATA_HOME", (t / "home/.local/share").c_str(), 1);
    testkit::makeDirs(p.home);
    s = std::make_unique<ApiServer>(ApiServer::Options{.platform = &p});
  }
  void scan() { s->app().ix.scan({t / "root"}); }
  testkit::HttpReply del(const std::vector<std::string>& paths) { return s->call("/api/delete", json({{"paths", paths}}).dump()); }
  // An item counts as trashed only when both parts of the trash layout exist: the moved file under
  // files/ and its record under info/ with the .trashinfo suffix.
  bool inTrash(const std::string& name) {
    return fs::exists(t / ("home/.local/share/Trash/files/" + name)) &&
           fs::exists(t / ("home/.local/share/Trash/info/" + name + ".trashinfo"));
  }
  // Takes the index's shared lock while reading. Expects at least one scanned root, since it reads
  // roots[0].
  int64_t rootSize() {
    std::shared_lock lock(s->app().ix.mu);
    return s->app().ix.roots[0]->size;
  }
};

// Freed is 100 + 250 = 350 and count is 2. The path spelled with // and ./ still matches the
// indexed b.txt, and missing.txt is skipped rather than refused. Only keep.txt's 7 bytes stay in
// the root, and it is the one document left in the list.
TEST(DeleteEndpoint, MovesExistingFilesToTheTrashAndForgetsThem) {
  Trash tr;
  testkit::writeFile(tr.t / "root/a.txt", std::string(100, 'a'));
  testkit::writeFile(tr.t / "root/sub/b.txt", std::string(250, 'b'));
  testkit::writeFile(tr.t / "root/keep.txt", std::string(7, 'k'));
  tr.scan();
  auto r = tr.del({tr.t / "root/a.txt", tr.t / "root//sub/./b.txt", tr.t / "root/missing.txt"});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"count\":2,\"freed\":350}\n");
  EXPECT_TRUE(tr.inTrash("a.txt"));
  EXPECT_TRUE(tr.inTrash("b.txt"));
  EXPECT_FALSE(fs::exists(tr.t / "root/a.txt"));
  EXPECT_EQ(tr.rootSize(), 7);
  json list = json::parse(tr.s->call("/api/list", R"({"cat":"docs"})").body);
  EXPECT_EQ(list["total"], 1);
}

// One protected path refuses the whole request, so neither a.txt nor b.txt is moved. The message
// names the last part of the path: "home" despite the trailing slash, "x" for a path spelled with
// a capital letter, and "/" itself. recycleCalls of 0 shows the refusal happens before the
// platform is reached.
TEST(DeleteEndpoint, RefusesTheWholeRequestForOneProtectedPath) {
  Trash tr;
  testkit::writeFile(tr.t / "root/a.txt", "a");
  testkit::writeFile(tr.t / "root/b.txt", "b");
  auto r = tr.del({tr.t / "root/a.txt", tr.t / "root/b.txt", tr.p.home + "/"});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "את \"home\" אי אפשר למחוק מכאן: זו תיקייה של המערכת או תיקייה ראשית.\n");
  r = tr.del({"/usr/Share/x"});
  EXPECT_EQ(r.body, "את \"x\" אי אפשר למחוק מכאן: זו תיקייה של המערכת או תיקייה ראשית.\n");
  r = tr.del({"/"});
  EXPECT_EQ(r.body, "את \"/\" אי אפשר למחוק מכאן: זו תיקייה של המערכת או תיקייה ראשית.\n");
  EXPECT_TRUE(fs::exists(tr.t / "root/a.txt"));
  EXPECT_EQ(tr.p.recycleCalls, 0);
}

// Missing, malformed, empty or non-array input all get the same message. Only a well-formed list
// whose paths are all gone gets the second one.
TEST(DeleteEndpoint, RequestChecksInOrder) {
  Trash tr;
  const std::pair<std::string, std::string> cases[] = {
      {"", "לא נבחר שום דבר"},
      {"not json", "לא נבחר שום דבר"},
      {R"({"paths":[]})", "לא נבחר שום דבר"},
      {R"({"paths":"x"})", "לא נבחר שום דבר"},
      {json({{"paths", {tr.t / "gone1", tr.t / "gone2"}}}).dump(), "הקבצים כבר לא נמצאים"},
  };
  for (const auto& [body, msg] : cases) {
    auto r = tr.s->call("/api/delete", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, msg + "\n") << body;
  }
  // 5001 paths are answered like an empty selection, while the next test shows 5000 still go
  // through.
  std::vector<std::string> many(5001, tr.t / "gone");
  EXPECT_EQ(tr.del(many).body, "לא נבחר שום דבר\n");
}

// No scan here, yet freed counts each one-byte file. All 5000 go to the platform in a single
// recycle call.
TEST(DeleteEndpoint, FiveThousandPathsAreCarriedOut) {
  Trash tr;
  std::vector<std::string> paths;
  for (int i = 0; i < 5000; i++) {
    paths.push_back(tr.t / ("root/f" + std::to_string(i)));
    testkit::writeFile(paths.back(), "x");
  }
  auto r = tr.del(paths);
  EXPECT_EQ(r.body, "{\"count\":5000,\"freed\":5000}\n");
  EXPECT_EQ(tr.p.recycleCalls, 1);
}

// A failing recycle gives a 400 and keeps the indexed 10 bytes. An idle one reports success, but
// the file is still on disk, so it counts 0 and frees 0.
TEST(DeleteEndpoint, AFailedOrIdleShellLeavesTheIndexAlone) {
  Trash tr;
  testkit::writeFile(tr.t / "root/a.txt", std::string(10, 'a'));
  tr.scan();
  tr.p.mode = TrashPlatform::Fails;
  auto r = tr.del({tr.t / "root/a.txt"});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "לא הצלחנו להעביר לסל המיחזור. אולי הקובץ פתוח בתוכנה אחרת?\n");
  EXPECT_EQ(tr.rootSize(), 10);
  tr.p.mode = TrashPlatform::LeavesInPlace;
  EXPECT_EQ(tr.del({tr.t / "root/a.txt"}).body, "{\"count\":0,\"freed\":0}\n");
  EXPECT_EQ(tr.rootSize(), 10);
}

// Photos and photos differ only by case, and deleting one leaves the other. A folder frees its
// indexed size, so the unindexed folder counts 1 and frees 0. Deleting huge.bin drops the large
// list from 2 to 1 and leaves only photos/b.jpg's 40 bytes in the root.
TEST(DeleteEndpoint, FoldersFreeTheirIndexedSize) {
  Trash tr;
  testkit::writeFile(tr.t / "root/Photos/a.jpg", std::string(300, 'a'));
  testkit::writeFile(tr.t / "root/photos/b.jpg", std::string(40, 'b'));
  testkit::writeFile(tr.t / "root/big/huge.bin", std::string(5000, 'h'));
  tr.scan();
  testkit::writeFile(tr.t / "root/unknown/c.txt", "c");  // not in the index
  EXPECT_EQ(tr.del({tr.t / "root/Photos"}).body, "{\"count\":1,\"freed\":300}\n");
  EXPECT_TRUE(fs::exists(tr.t / "root/photos/b.jpg"));
  json tree = json::parse(tr.s->call("/api/tree", json({{"path", tr.t / "root"}}).dump()).body);
  std::vector<std::string> kids;
  for (const auto& i : tree["items"]) kids.push_back(i["name"]);
  EXPECT_EQ(kids, (std::vector<std::string>{"big", "photos"}));  // folders come from the index
  EXPECT_EQ(tr.del({tr.t / "root/unknown"}).body, "{\"count\":1,\"freed\":0}\n");

  json large = json::parse(tr.s->call("/api/list", R"({"cat":"large"})").body);
  EXPECT_EQ(large["total"], 2);
  EXPECT_EQ(tr.del({tr.t / "root/big/huge.bin"}).body, "{\"count\":1,\"freed\":5000}\n");
  large = json::parse(tr.s->call("/api/list", R"({"cat":"large"})").body);
  EXPECT_EQ(large["total"], 1);
  EXPECT_EQ(tr.rootSize(), 40);
}

// Each call reaches the platform once, according to reveal. A missing path and an empty one both
// get a 400 with the same message and record nothing.
TEST(OpenEndpoint, OpensOrRevealsExistingPaths) {
  Trash tr;
  testkit::writeFile(tr.t / "a b.txt", "x");
  EXPECT_EQ(tr.s->call("/api/open", json({{"path", tr.t / "a b.txt"}}).dump()).body, "true\n");
  EXPECT_EQ(tr.s->call("/api/open", json({{"path", tr.t / "a b.txt"}, {"reveal", true}}).dump()).body, "true\n");
  EXPECT_EQ(tr.p.opened, std::vector<std::string>{tr.t / "a b.txt"});
  EXPECT_EQ(tr.p.revealed, std::vector<std::string>{tr.t / "a b.txt"});
  for (std::string p : {tr.t / "missing", std::string()}) {
    auto r = tr.s->call("/api/open", json({{"path", p}}).dump());
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "הקובץ כבר לא נמצא במקום הזה\n");
  }
}

}  // namespace
