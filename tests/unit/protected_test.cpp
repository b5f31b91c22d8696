/*
 * Checks isProtected against tables of paths, for the POSIX and the Windows path styles, with each
 * table built from one ProtectedFolders value. The user folders set in it are protected, and so
 * are common folders under home, system folders, drive roots and mount points. Each case pairs a
 * path with the verdict it should get. Files inside protected user folders, other users' homes and
 * names that only look alike are expected to stay unprotected. A third test checks that a relative
 * downloads name and an empty home protect nothing beyond the root mount.
 */
#include <gtest/gtest.h>

#include "shell/protected.hpp"

using namespace kelvaro;
using path::Style;

namespace {

TEST(Protected, PosixRules) {
  ProtectedFolders f;
  f.home = "/home/owner";
  f.downloads = "/data/Downloads";  // where the user-dirs file moved it
  f.documents = "/home/owner/Documents";
  f.config = "/home/owner/.config";
  // Each mount point is expected to be protected itself but not what lies below it, so
  // "/media/owner/STICK/photos" is false. Windows system names directly under a mount, such as
  // Windows or Program Files, stay protected, along with everything inside them.
  f.mountPoints = {"/", "/home", "/mnt/win", "/media/owner/STICK"};
  // "/home/owner/Pictures/../Music" is expected true and "/mnt/win/Windows/../Data/a.txt" false,
  // so dot-dot segments have to be resolved before matching. Desktop, Pictures, Music and Videos
  // are never set in f, so their protection must follow from home alone.
  const std::pair<std::string_view, bool> cases[] = {
      {"/", true},
      {"//", true},
      {"/home", true},  // a mount point and the parent of the home folder
      {"/mnt/win", true},
      {"/mnt/win/", true},
      {"/media/owner/STICK", true},
      {"/usr", true},
      {"/usr/share/x", true},
      {"/usr/share/doc/a/b/c.txt", true},
      {"/etc/hosts", true},
      {"/boot/vmlinuz", true},
      {"/mnt/win/Windows", true},
      {"/mnt/win/WINDOWS/System32/drivers/etc/hosts", true},
      {"/mnt/win/Program Files/App/app.dll", true},
      {"/mnt/win/$Recycle.Bin/x", true},
      {"/mnt/win/System Volume Information", true},
      {"/home/owner", true},
      {"/home/owner/", true},
      {"/data/Downloads", true},
      {"/home/owner/Documents", true},
      {"/home/owner/Desktop", true},
      {"/home/owner/Pictures", true},
      {"/home/owner/Music", true},
      {"/home/owner/Videos", true},
      {"/home/owner/.config", true},
      {"/home/owner/Pictures/../Music", true},
      {"/ab", true},  // shorter than four bytes
      // Near misses.
      {"/home/owner/Downloads", false},  // not where the user-dirs file puts it
      {"/home/owner/Desktop/report.docx", false},
      {"/home/owner/Pictures/2020", false},
      {"/home/owner/pictures", false},  // letter case counts here
      {"/home/guest", false},
      {"/home/owner/.config/app", false},
      {"/mnt/win/Data/a.txt", false},
      {"/mnt/winx/Windows", false},
      {"/usr2", false},
      {"/data/usr", false},
      {"/home/owner/bin", false},
      {"/mnt/win/Windows/../Data/a.txt", false},
      {"/mnt/data/node_modules", false},
      {"/media/owner/STICK/photos", false},
  };
  // Streaming the path makes a failing expectation name the case that broke.
  for (auto [p, want] : cases) EXPECT_EQ(isProtected(p, f, Style::Posix), want) << p;
}

TEST(Protected, WindowsRules) {
  ProtectedFolders f;
  f.home = "C:\\Users\\owner";
  f.downloads = "D:\\Downloads";
  f.documents = "C:\\Users\\owner\\Documents";
  f.config = "C:\\Users\\owner\\AppData";
  const std::pair<std::string_view, bool> cases[] = {
      {"C:\\", true},
      {"D:\\", true},
      {"C:", true},
      {"\\\\server\\share", true},
      {"C:\\Windows", true},
      {"c:\\WINDOWS\\System32\\drivers\\etc\\hosts", true},
      {"D:\\Program Files\\App\\app.dll", true},
      {"E:\\$Recycle.Bin\\x", true},
      {"C:\\System Volume Information", true},
      {"C:/Windows/notepad.exe", true},
      {"C:\\Users", true},
      {"C:\\Users\\owner", true},
      {"c:\\users\\owner\\desktop", true},
      {"C:\\Users\\owner\\Pictures", true},
      {"C:\\Users\\owner\\AppData", true},
      {"D:\\Downloads", true},
      {"C:\\Windows\\..\\Data\\a.txt", false},
      {"C:\\AppData", false},
      {"C:\\node_modules", false},
      {"C:\\Intel2", false},
      {"C:\\Users\\owner\\Desktop\\report.docx", false},
      {"C:\\Users\\owner\\Pictures\\2020", false},
      {"C:\\Users\\Public", false},
      {"C:\\Users\\guest", false},
  };
  for (auto [p, want] : cases) EXPECT_EQ(isProtected(p, f, Style::Windows), want) << p;
}

TEST(Protected, WithoutAHomeFolder) {
  ProtectedFolders f;
  f.downloads = "Downloads";  // the bare fallback name can't match an absolute path
  f.mountPoints = {"/"};
  // A downloads value without a leading slash matches no absolute path, and with home empty
  // "/home/x" is not treated as a home folder. The "/" mount point is still protected.
  EXPECT_FALSE(isProtected("/data/Downloads", f, Style::Posix));
  EXPECT_FALSE(isProtected("/home/x", f, Style::Posix));
  EXPECT_TRUE(isProtected("/", f, Style::Posix));
}

}  // namespace
