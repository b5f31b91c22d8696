// The two facts kept between runs, in settings.json under the user's configuration
// folder, and the program's data folder under the user's cache folder.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kelvaro {

class Platform;

struct Settings {
  bool Accepted = false;
  std::string Theme;  // "calm" for the quiet look, "" for the default one
};

// The exact bytes of the settings file.
std::string encodeSettings(const Settings& s);
// Lenient: malformed content gives the defaults; keys match in any letter case; a
// value of the wrong type keeps its default.
Settings decodeSettings(std::string_view content);

std::string settingsPath(Platform& p);
Settings loadSettings(Platform& p);
Result<> saveSettings(Platform& p, bool accepted, const std::string& theme);
// The data folder; not created here.
std::string dataDir(Platform& p);

}  // namespace kelvaro
