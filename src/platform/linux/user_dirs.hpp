// The user's Downloads and Documents folders on a freedesktop system are named in
// $XDG_CONFIG_HOME/user-dirs.dirs, a file of shell-like assignments written by
// xdg-user-dirs-update and edited by hand:
//
//   # comment
//   XDG_DOWNLOAD_DIR="$HOME/Downloads"
//   XDG_DOCUMENTS_DIR="/data/papers"
//
// A value is either "$HOME" followed by a path below it, or an absolute path; a
// backslash takes the next character literally. Anything else on a line makes that line
// count for nothing, and a later line overrides an earlier one. The parser is pure (no
// OS header, no result.hpp) so that it can be fuzzed on its own.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro::userdirs {

struct UserDirs {
  std::string download;   // empty when the file does not name it usably
  std::string documents;
};

// Parses the text of user-dirs.dirs. `home` expands "$HOME"; when it is empty, values
// relative to the home folder are not usable.
UserDirs parseUserDirs(std::string_view text, std::string_view home);

}  // namespace kelvaro::userdirs
