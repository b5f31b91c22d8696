// The application window: the page in a browser's app mode with a profile of our own,
// or, when that can't be started, the default browser.
#pragma once

#include <string>
#include <vector>

namespace kelvaro {

class Platform;

inline constexpr const char* kPageAddress = "http://127.0.0.1:47824/";

// The six arguments, in order, for a page address and a profile folder.
std::vector<std::string> appWindowArgs(const std::string& address, const std::string& profile);
// Never reports a failure.
void openApp(Platform& p, const std::string& address);

}  // namespace kelvaro
