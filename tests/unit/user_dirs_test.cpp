/*
 * Checks parseUserDirs, which takes the text of an XDG user-dirs file and a home directory and
 * gives the download and documents paths. Each Case pairs an input text and home with the two
 * paths it should yield. The parameterised test runs every case through the parser and compares
 * both fields. An empty expected path means the parser must give nothing for that key, whether the
 * line is absent or refused.
 */
#include "platform/linux/user_dirs.hpp"

#include <gtest/gtest.h>

using kelvaro::userdirs::parseUserDirs;

namespace {

struct Case {
  const char* what;
  std::string text;
  std::string home;
  std::string download;
  std::string documents;
  // Lets gtest print a failing case by its label instead of dumping its bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class UserDirsParse : public testing::TestWithParam<Case> {};

TEST_P(UserDirsParse, Values) {
  const Case& c = GetParam();
  // Both fields are checked on every case, so a case about one key also confirms what happens to
  // the other.
  auto dirs = parseUserDirs(c.text, c.home);
  EXPECT_EQ(dirs.download, c.download) << c.what;
  EXPECT_EQ(dirs.documents, c.documents) << c.what;
}

// A file as the xdg-user-dirs tool writes it, with comment lines and eight keys, of which the test
// checks two.
const char* kGenerated =
    "# This file is written by xdg-user-dirs-update\n"
    "# If you want to change or add directories, just edit the line you're\n"
    "# interested in. All local changes will be retained on the next run.\n"
    "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
    "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
    "# absolute path. No other format is supported.\n"
    "# \n"
    "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
    "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
    "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
    "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
    "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
    "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";

// Values must be quoted and be absolute or start with $HOME followed by a slash or the closing
// quote. Slashes and dot and dot-dot segments are cleaned, so "$HOME/a/../Dl/." with home /h gives
// /h/Dl. A later valid line replaces an earlier one, but a refused line leaves it as it was.
// Refusals include a NUL, an unclosed quote, a trailing backslash and $HOME with an empty home.
// Tests are named by index because the labels hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Texts, UserDirsParse,
    testing::Values(
        Case{"as generated", kGenerated, "/home/alice", "/home/alice/Downloads", "/home/alice/Documents"},
        Case{"localised names", "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9" "chargements\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
             "/home/b", "/home/b/T\xc3\xa9l\xc3\xa9" "chargements", "/home/b/Documents"},
        Case{"absolute paths", "XDG_DOWNLOAD_DIR=\"/data/dl\"\nXDG_DOCUMENTS_DIR=\"/data//papers/\"\n", "/home/a",
             "/data/dl", "/data/papers"},
        Case{"absolute paths need no home", "XDG_DOWNLOAD_DIR=\"/data/dl\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "",
             "/data/dl", ""},
        Case{"home alone and home with a slash", "XDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\n",
             "/home/a/", "/home/a", "/home/a"},
        Case{"blanks around the equals sign and before the key",
             "  \tXDG_DOWNLOAD_DIR \t= \"$HOME/Dl\"\n\tXDG_DOCUMENTS_DIR=\"$HOME/Doc\"   # trailing\n", "/h",
             "/h/Dl", "/h/Doc"},
        Case{"backslash escapes", R"(XDG_DOWNLOAD_DIR="$HOME/My \"Files\"\\x")", "/h", R"(/h/My "Files"\x)", ""},
        Case{"a later line overrides", "XDG_DOWNLOAD_DIR=\"$HOME/One\"\nXDG_DOWNLOAD_DIR=\"$HOME/Two\"\n", "/h",
             "/h/Two", ""},
        Case{"a bad later line does not erase", "XDG_DOWNLOAD_DIR=\"$HOME/One\"\nXDG_DOWNLOAD_DIR=\"Two\"\n", "/h",
             "/h/One", ""},
        Case{"empty value", "XDG_DOWNLOAD_DIR=\"\"\nXDG_DOCUMENTS_DIR=\"$HOME/D\"\n", "/h", "", "/h/D"},
        Case{"relative value", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", "/h", "", ""},
        Case{"other variable in the value", "XDG_DOWNLOAD_DIR=\"$HOMEDIR/x\"\nXDG_DOCUMENTS_DIR=\"${HOME}/x\"\n",
             "/h", "", ""},
        Case{"commented out", "#XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n # XDG_DOCUMENTS_DIR=\"/d\"\n", "/h", "", ""},
        Case{"no quotes", "XDG_DOWNLOAD_DIR=$HOME/Dl\n", "/h", "", ""},
        Case{"unclosed quote", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\nXDG_DOCUMENTS_DIR=\"/d\"\n", "/h", "", "/d"},
        Case{"backslash at the end of the line", "XDG_DOWNLOAD_DIR=\"/d\\\n", "/h", "", ""},
        Case{"key with a suffix or prefix", "XDG_DOWNLOAD_DIRS=\"/a\"\nMY_XDG_DOCUMENTS_DIR=\"/b\"\n", "/h", "", ""},
        Case{"missing equals sign", "XDG_DOWNLOAD_DIR \"/a\"\n", "/h", "", ""},
        Case{"dot-dot cleaned", "XDG_DOWNLOAD_DIR=\"$HOME/a/../Dl/.\"\n", "/h", "/h/Dl", ""},
        Case{"carriage returns are not line ends", "XDG_DOWNLOAD_DIR=\"/a\"\r\n", "/h", "/a", ""},
        Case{"NUL inside a value", std::string("XDG_DOWNLOAD_DIR=\"/a") + '\0' + "b\"\n", "/h", "", ""},
        Case{"empty text", "", "/h", "", ""}),
    [](const testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

}  // namespace
