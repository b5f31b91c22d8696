/*
 * Checks the pure string functions of path against tables of inputs and exact expected outputs,
 * passing each Style explicitly so the Windows rules are tested on any host. Under Windows either
 * slash is accepted and backslashes are written, a drive or a server-and-share volume stays ahead
 * of the root, and folders compare without letter case. Under Posix a backslash is an ordinary
 * byte and case matters. Only the last test relies on the host's default style.
 */
#include <gtest/gtest.h>

#include "platform/paths.hpp"

using namespace kelvaro;
using path::Style;

namespace {

// One input path and the exact string the function under test must return for it.
struct Case {
  std::string_view in;
  std::string_view want;
};

TEST(Paths, CleanWindows) {
  // A bare drive such as C: is relative to that drive, so it cleans to C:. and not to the root; ..
  // at a root stays at the root, while in a relative path a leading .. with nothing before it to
  // cancel is kept, as a/../.. giving ..
  const Case cases[] = {
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"c:/users/ME", "c:\\users\\ME"},
      {"C:\\Users\\Me\\", "C:\\Users\\Me"},
      {"C:\\Users\\Me\\..\\Me", "C:\\Users\\Me"},
      {"C:\\Users\\\\Me\\.\\x", "C:\\Users\\Me\\x"},
      {"C:\\..", "C:\\"},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\docs\\..\\x", "\\\\server\\share\\x"},
      {"//server/share/docs", "\\\\server\\share\\docs"},
      {"", "."},
      {"a/../..", ".."},
      {"..\\a", "..\\a"},
  };
  // Streaming the input into the failure message names the case that failed.
  for (auto [in, want] : cases) EXPECT_EQ(path::clean(in, Style::Windows), want) << in;
}

TEST(Paths, CleanPosix) {
  // Unlike Windows, where a leading pair of slashes starts a server-and-share volume, a Posix //
  // collapses to the single root /.
  const Case cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/home/me/", "/home/me"},
      {"/home//me/./x", "/home/me/x"},
      {"/home/me/../me", "/home/me"},
      {"/..", "/"},
      {"/a/../../b", "/b"},
      {"", "."},
      {"a/../..", ".."},
      {"C:\\x", "C:\\x"},  // a backslash is an ordinary character here
  };
  for (auto [in, want] : cases) EXPECT_EQ(path::clean(in, Style::Posix), want) << in;
}

TEST(Paths, Join) {
  EXPECT_EQ(path::join("C:\\", "Users", Style::Windows), "C:\\Users");
  EXPECT_EQ(path::join("D:\\Data", "x", Style::Windows), "D:\\Data\\x");
  // Joining onto a bare drive gives the drive-relative C:x, with no separator put between.
  EXPECT_EQ(path::join("C:", "x", Style::Windows), "C:x");
  EXPECT_EQ(path::join({"C:\\Program Files", "Microsoft", "Edge"}, Style::Windows), "C:\\Program Files\\Microsoft\\Edge");
  EXPECT_EQ(path::join("\\\\server\\share", "docs", Style::Windows), "\\\\server\\share\\docs");
  EXPECT_EQ(path::join("/", "home", Style::Posix), "/home");
  EXPECT_EQ(path::join("/data", "x", Style::Posix), "/data/x");
  // A separator at the end of one part and at the start of the next merge into one, and a later
  // part that starts with / does not restart from the root.
  EXPECT_EQ(path::join({"/home/me/", "/.config", "Kelvaro"}, Style::Posix), "/home/me/.config/Kelvaro");
  // Empty parts are dropped; when every part is empty the result is an empty string, whereas clean
  // of an empty path gives a dot.
  EXPECT_EQ(path::join({"", "a", ""}, Style::Posix), "a");
  EXPECT_EQ(path::join({"", ""}, Style::Posix), "");
}

TEST(Paths, ParentBaseVolume) {
  EXPECT_EQ(path::parent("C:\\file.txt", Style::Windows), "C:\\");
  EXPECT_EQ(path::parent("C:\\Users\\Me", Style::Windows), "C:\\Users");
  // The parent of a root is that root itself, and a server-and-share parent keeps its trailing
  // backslash as the root of the share.
  EXPECT_EQ(path::parent("C:\\", Style::Windows), "C:\\");
  EXPECT_EQ(path::parent("\\\\server\\share\\x", Style::Windows), "\\\\server\\share\\");
  EXPECT_EQ(path::parent("/file.txt", Style::Posix), "/");
  EXPECT_EQ(path::parent("/home/me", Style::Posix), "/home");
  EXPECT_EQ(path::parent("/", Style::Posix), "/");
  EXPECT_EQ(path::parent("name", Style::Posix), ".");

  EXPECT_EQ(path::base("C:\\Users\\Me\\", Style::Windows), "Me");
  // The base of a bare root is the separator, and the base of an empty path is a dot.
  EXPECT_EQ(path::base("C:\\", Style::Windows), "\\");
  EXPECT_EQ(path::base("/home/me/a.txt", Style::Posix), "a.txt");
  EXPECT_EQ(path::base("/", Style::Posix), "/");
  EXPECT_EQ(path::base("", Style::Posix), ".");

  EXPECT_EQ(path::volume("C:\\x", Style::Windows), "C:");
  EXPECT_EQ(path::volume("\\\\server\\share\\x", Style::Windows), "\\\\server\\share");
  // A server name without a share is not yet a volume, so the result is empty.
  EXPECT_EQ(path::volume("\\\\server", Style::Windows), "");
  EXPECT_EQ(path::volume("/mnt/x", Style::Posix), "");

  EXPECT_TRUE(path::isAbsolute("C:\\x", Style::Windows));
  // C:x lacks the root and \x lacks the drive, so neither counts as absolute.
  EXPECT_FALSE(path::isAbsolute("C:x", Style::Windows));
  EXPECT_FALSE(path::isAbsolute("\\x", Style::Windows));
  EXPECT_TRUE(path::isAbsolute("\\\\server\\share", Style::Windows));
  EXPECT_TRUE(path::isAbsolute("/x", Style::Posix));
  EXPECT_FALSE(path::isAbsolute("x", Style::Posix));
}

TEST(Paths, SameFolderAndPrefix) {
  // Windows folders match in any letter case, including beyond ASCII.
  EXPECT_TRUE(path::sameFolder("c:/users/ME", "C:\\Users\\Me\\", Style::Windows));
  EXPECT_TRUE(path::sameFolder("C:\\ÉTÉ", "c:\\été", Style::Windows));
  EXPECT_FALSE(path::sameFolder("C:\\a", "C:\\ab", Style::Windows));
  // POSIX folders differ by letter case.
  EXPECT_TRUE(path::sameFolder("/home/me/", "/home//me", Style::Posix));
  EXPECT_FALSE(path::sameFolder("/home/Photos", "/home/photos", Style::Posix));

  EXPECT_TRUE(path::hasFolderPrefix("C:\\Users\\x", "c:\\users", Style::Windows));
  EXPECT_TRUE(path::hasFolderPrefix("C:\\Users", "C:\\", Style::Windows));
  // The prefix must end at a separator boundary in the longer path, so Usersx does not start with
  // Users, and a path equal to the prefix is not below it.
  EXPECT_FALSE(path::hasFolderPrefix("C:\\Usersx", "C:\\Users", Style::Windows));
  EXPECT_FALSE(path::hasFolderPrefix("C:\\Users", "C:\\Users", Style::Windows));
  EXPECT_TRUE(path::hasFolderPrefix("/data/a/b", "/data/a", Style::Posix));
  EXPECT_TRUE(path::hasFolderPrefix("/x", "/", Style::Posix));
  EXPECT_FALSE(path::hasFolderPrefix("/data/ab", "/data/a", Style::Posix));
  EXPECT_FALSE(path::hasFolderPrefix("/Data/a/b", "/data/a", Style::Posix));

  // The key is the cleaned path with no trailing separator, lowered in letter case only for
  // Windows, so equal keys mean sameFolder would hold.
  EXPECT_EQ(path::matchKey("C:/Users/ME/", Style::Windows), "c:\\users\\me");
  EXPECT_EQ(path::matchKey("/Home/ME/", Style::Posix), "/Home/ME");
}

TEST(Paths, HostStyle) {
  // The one-argument and two-argument forms use the style of kHost.
  EXPECT_EQ(path::separator(), path::kHost == Style::Windows ? '\\' : '/');
  EXPECT_EQ(path::join("a", "b"), std::string("a") + path::separator() + "b");
}

}  // namespace
