/*
 * Tests how openApp starts the app window through a HostPlatform. RecordingPlatform replaces the
 * host calls with ones that record each program start and each opened path. That lets the tests
 * check the browser's argument list, where its profile folder goes, and the fallback to opening
 * the address in the default browser. The last test uses the real host to search for and start
 * programs.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/launcher.hpp"
#include "platform/host.hpp"

using namespace kelvaro;

namespace {

// env reads only from vars, and tempDir is fixed. startProgram records each call before it fails
// or succeeds, so a failed start still shows up in started.
class RecordingPlatform : public HostPlatform {
 public:
  std::string browser;
  bool startFails = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  std::vector<std::string> opened;
  std::map<std::string, std::string> vars;

  std::optional<std::string> env(const std::string& name) override {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  }
  std::string tempDir() override { return "/tmp-for-test"; }
  std::string appBrowser() override { return browser; }
  Result<> startProgram(const std::string& program, const std::vector<std::string>& args) override {
    started.emplace_back(program, args);
    if (startFails) return fail("cannot start");
    return {};
  }
  void openPath(const std::string& p) override { opened.push_back(p); }
};

TEST(Launcher, StartsTheBrowserWithTheSixArgumentsInOrder) {
  RecordingPlatform p;
  p.browser = "/usr/bin/chromium";
  p.vars = {{"HOME", "/home/u"}};
  // With HOME set, the profile folder goes under HOME/.cache/Kelvaro/window, and the address from
  // kPageAddress becomes the --app argument.
  openApp(p, kPageAddress);
  ASSERT_EQ(p.started.size(), 1u);
  EXPECT_EQ(p.started[0].first, "/usr/bin/chromium");
  EXPECT_EQ(p.started[0].second,
            (std::vector<std::string>{"--app=http://127.0.0.1:47824/", "--user-data-dir=/home/u/.cache/Kelvaro/window",
                                      "--no-first-run", "--no-default-browser-check", "--disable-features=Translate",
                                      "--window-size=1320,900"}));
  EXPECT_TRUE(p.opened.empty());
}

TEST(Launcher, ProfileFallsBackToTheTemporaryFolder) {
  RecordingPlatform p;
  p.browser = "b";
  openApp(p, kPageAddress);
  ASSERT_EQ(p.started.size(), 1u);
  // With no HOME in vars, the profile falls back to tempDir plus Kelvaro/window.
  EXPECT_EQ(p.started[0].second[1], "--user-data-dir=/tmp-for-test/Kelvaro/window");
}

// An empty appBrowser means nothing is started. A failed start is tried exactly once, and then the
// address is opened instead.
TEST(Launcher, FallsBackToTheDefaultBrowser) {
  RecordingPlatform none;
  openApp(none, kPageAddress);
  EXPECT_TRUE(none.started.empty());
  EXPECT_EQ(none.opened, std::vector<std::string>{"http://127.0.0.1:47824/"});

  RecordingPlatform failing;
  failing.browser = "b";
  failing.startFails = true;
  openApp(failing, kPageAddress);
  EXPECT_EQ(failing.started.size(), 1u);
  EXPECT_EQ(failing.opened, std::vector<std::string>{"http://127.0.0.1:47824/"});
}

TEST(Launcher, RealProgramSearchAndStart) {
  HostPlatform p;
  EXPECT_NE(p.findProgram("sh"), "");
  EXPECT_EQ(p.findProgram("no-such-program-kelvaro"), "");
  EXPECT_FALSE(p.startProgram("no-such-program-kelvaro", {}));
  // An argument holding spaces, a semicolon and $(...) still starts the program; the test expects
  // it to be passed without a shell taking it apart.
  EXPECT_TRUE(p.startProgram("true", {"an argument with spaces; and $(no shell)"}));
}

}  // namespace
