// The rule that keeps deletion away from drive roots, system folders and the user's
// own profile folders. Pure: the caller gathers the folders it depends on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.hpp"

namespace kelvaro {

class Platform;

struct ProtectedFolders {
  std::string home;                      // "" when unknown
  std::string downloads;                 // the known Downloads folder
  std::string documents;                 // the known Documents folder
  std::string config;                    // the user's configuration folder
  std::vector<std::string> mountPoints;  // drive roots besides the file system's own root
};

bool isProtected(std::string_view path, const ProtectedFolders& f, path::Style s = path::kHost);

// The folders of this machine and user, looked up anew on every call.
ProtectedFolders protectedFolders(Platform& p);

}  // namespace kelvaro
