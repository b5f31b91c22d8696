/*
 * Opens the page as a browser app window with its own profile folder under the data folder, or
 * through the platform's default opener when that fails.
 */
#include "app/launcher.hpp"

#include "app/settings.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace kelvaro {

std::vector<std::string> appWindowArgs(const std::string& address, const std::string& profile) {
  return {"--app=" + address,        "--user-data-dir=" + profile,   "--no-first-run",
          "--no-default-browser-check", "--disable-features=Translate", "--window-size=1320,900"};
}

void openApp(Platform& p, const std::string& address) {
  std::string browser = p.appBrowser();
  // An empty browser name and a failed start both fall through to the default opener.
  if (!browser.empty() && p.startProgram(browser, appWindowArgs(address, path::join(dataDir(p), "window")))) return;
  p.openPath(address);
}

}  // namespace kelvaro
