/*
 * Covers how settings are encoded and leniently decoded, where the settings file and data folder
 * are placed, and the round trip of save and load. EnvPlatform is the host platform with a private
 * environment and a chosen temp folder, so each test controls HOME and the XDG variables. Folder
 * resolution reads the environment on each call, so a test can change vars between checks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/settings.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;

namespace {

// The real platform with a private environment.
class EnvPlatform : public HostPlatform {
 public:
  std::map<std::string, std::string> vars;
  std::string tmp;
  std::optional<std::string> env(const std::string& name) override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  std::string tempDir() override { return tmp; }
};

std::string slurp(const std::string& p) {
  // Binary mode compares the exact bytes written.
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Settings, EncodeExactFormat) {
  EXPECT_EQ(encodeSettings({true, "calm"}), "{\n  \"accepted\": true,\n  \"theme\": \"calm\"\n}");
  EXPECT_EQ(encodeSettings({false, ""}), "{\n  \"accepted\": false\n}");
  EXPECT_EQ(encodeSettings({false, "<a&b>"}), "{\n  \"accepted\": false,\n  \"theme\": \"\\u003ca\\u0026b\\u003e\"\n}");
}

// Keys match in any case. A wrongly typed value falls back to the default for that field alone.
// Truncated, non-object, non-JSON or trailing content gives all defaults. Unknown keys are ignored
// and the theme is not validated.
TEST(Settings, DecodeLeniently) {
  struct Case {
    std::string_view content;
    bool accepted;
    std::string_view theme;
  } cases[] = {
      {R"({"accepted":true})", true, ""},
      {R"({"Accepted": true, "THEME": "calm"})", true, "calm"},
      {R"({"accepted": "yes", "theme": "calm"})", false, "calm"},
      {R"({"accepted": true, "theme": 5})", true, ""},
      {R"({"accepted": null, "theme": null})", false, ""},
      {R"({"accepted": true, "theme": "calm")", false, ""},  // cut off
      {R"([true])", false, ""},
      {"", false, ""},
      {"\xff\xfe garbage", false, ""},
      {R"({"accepted": true} trailing)", false, ""},
      {R"({"theme": "dark", "other": 1})", false, "dark"},  // kept as read, not checked
  };
  for (const auto& c : cases) {
    Settings s = decodeSettings(c.content);
    EXPECT_EQ(s.Accepted, c.accepted) << c.content;
    EXPECT_EQ(s.Theme, c.theme) << c.content;
  }
}

// The settings file goes under $XDG_CONFIG_HOME, else $HOME/.config. Data goes under
// $XDG_CACHE_HOME, else $HOME/.cache. Empty variables count as unset, falling back to the
// platform's temp folder.
TEST(Settings, FoldersFollowXdgHomeAndTemp) {
  testkit::TempDir t;
  EnvPlatform p;
  p.tmp = t / "tmp";
  p.vars = {{"HOME", t / "home"}};
  EXPECT_EQ(settingsPath(p), t / "home/.config/Kelvaro/settings.json");
  EXPECT_EQ(dataDir(p), t / "home/.cache/Kelvaro");
  p.vars["XDG_CONFIG_HOME"] = t / "cfg";
  p.vars["XDG_CACHE_HOME"] = t / "cache";
  EXPECT_EQ(settingsPath(p), t / "cfg/Kelvaro/settings.json");
  EXPECT_EQ(dataDir(p), t / "cache/Kelvaro");
  p.vars = {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}};
  EXPECT_EQ(settingsPath(p), t / "tmp/Kelvaro/settings.json");
  EXPECT_EQ(dataDir(p), t / "tmp/Kelvaro");
}

TEST(Settings, SaveCreatesFoldersAndLoadReadsBack) {
  testkit::TempDir t;
  EnvPlatform p;
  p.tmp = t.path();
  p.vars = {{"XDG_CONFIG_HOME", t / "a/b"}};
  // With no file, loading gives the defaults.
  EXPECT_FALSE(loadSettings(p).Accepted);  // no file: defaults

  ASSERT_TRUE(saveSettings(p, true, "calm"));
  std::string file = t / "a/b/Kelvaro/settings.json";
  EXPECT_EQ(slurp(file), "{\n  \"accepted\": true,\n  \"theme\": \"calm\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // umask(umask(0)) reads the current mask and restores it, so the file is expected at 0644 less
  // the mask.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~umask(umask(0)));
  ASSERT_EQ(::stat((t / "a/b/Kelvaro").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  Settings s = loadSettings(p);
  EXPECT_TRUE(s.Accepted);
  EXPECT_EQ(s.Theme, "calm");

  ASSERT_TRUE(saveSettings(p, false, ""));  // overwritten in place, three lines
  // The shorter content replaces the longer one entirely, with no old tail left.
  EXPECT_EQ(slurp(file), "{\n  \"accepted\": false\n}");
}

TEST(Settings, SaveReportsAFailedWrite) {
  testkit::TempDir t;
  EnvPlatform p;
  p.tmp = t.path();
  testkit::writeFile(t / "blocker", "x");  // a file where the folder should be
  p.vars = {{"XDG_CONFIG_HOME", t / "blocker"}};
  // A file standing where the folder must be created makes the save report failure.
  EXPECT_FALSE(saveSettings(p, true, ""));
}

}  // namespace
