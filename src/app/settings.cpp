/*
 * Reads and writes the settings file as a small JSON object. It places that file under the
 * platform's configuration folder and the data folder under the cache folder, and uses the
 * temporary folder when either is empty. Writing is built by hand so the bytes are fixed, while
 * reading goes through nlohmann's parser with exceptions turned off.
 */
#include "app/settings.hpp"

#include <nlohmann/json.hpp>

#include "common/json_text.hpp"
#include "common/text.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace kelvaro {
namespace {

constexpr std::string_view kFolderName = "Kelvaro";

std::string orTemp(Platform& p, std::string folder) { return folder.empty() ? p.tempDir() : folder; }

}  // namespace

std::string encodeSettings(const Settings& s) {
  std::string out = "{\n  \"accepted\": ";
  out += s.Accepted ? "true" : "false";
  // An empty theme is left out, so the defaults encode as the accepted key alone.
  if (!s.Theme.empty()) {
    out += ",\n  \"theme\": ";
    json::appendString(out, s.Theme);
  }
  out += "\n}";
  return out;
}

Settings decodeSettings(std::string_view content) {
  Settings s;
  auto doc = nlohmann::ordered_json::parse(content, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return s;
  // Keys are visited in file order, so when both "theme" and "Theme" appear, the later one wins.
  for (const auto& [key, value] : doc.items()) {
    if (text::equalFold(key, "accepted")) {
      if (value.is_boolean()) s.Accepted = value.get<bool>();
    } else if (text::equalFold(key, "theme")) {
      if (value.is_string()) s.Theme = value.get<std::string>();
    }
  }
  return s;
}

std::string settingsPath(Platform& p) {
  return path::join({orTemp(p, p.configDir()), kFolderName, "settings.json"});
}

Settings loadSettings(Platform& p) {
  auto content = p.readFile(settingsPath(p));
  // A missing or unreadable file gives the defaults: not accepted and no theme.
  if (!content) return {};
  return decodeSettings(*content);
}

Result<> saveSettings(Platform& p, bool accepted, const std::string& theme) {
  std::string file = settingsPath(p);
  (void)p.makeDirs(path::parent(file), 0755);  // a failure shows in the write below
  return p.writeFile(file, encodeSettings(Settings{accepted, theme}), 0644);
}

std::string dataDir(Platform& p) { return path::join(orTemp(p, p.cacheDir()), kFolderName); }

}  // namespace kelvaro
