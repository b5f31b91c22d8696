// The user's configuration and cache folders: the XDG variables, else the usual
// folders under the home folder.
#include "platform/host.hpp"
#include "platform/paths.hpp"

namespace kelvaro {
namespace {

std::string xdgFolder(Platform& p, const char* var, std::string_view homeSub) {
  // A relative value is invalid under the base-directory rules and ignored.
  if (auto v = p.env(var); v && !v->empty() && (*v)[0] == '/') return *v;
  if (auto home = p.env("HOME"); home && !home->empty()) return path::join(*home, homeSub);
  return {};
}

}  // namespace

std::string HostPlatform::configDir() { return xdgFolder(*this, "XDG_CONFIG_HOME", ".config"); }
std::string HostPlatform::cacheDir() { return xdgFolder(*this, "XDG_CACHE_HOME", ".cache"); }

}  // namespace kelvaro
