// Mount tables and udev link names come from outside the program: parsing them, and
// choosing drives from whatever the parser gives, must never crash or read out of
// bounds, and the choice must keep its promises (absolute, distinct, "/" first, sorted).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/linux/mountinfo.hpp"

namespace mi = kelvaro::mountinfo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The answers of the system depend on the bytes, so that every branch is reachable.
  mi::Probe probe{
      [](const std::string& source) -> std::optional<mi::DeviceNumber> {
        if (source.size() < 2 || source.back() % 3 == 0) return std::nullopt;
        return mi::DeviceNumber{uint32_t(uint8_t(source[1])) % 9, uint32_t(source.size())};
      },
      [](const std::string& mountPoint) { return mountPoint.back() % 5 != 0; }};

  auto mounts = mi::parse(text);
  for (const auto& m : mounts)
    if (m.mountPoint.empty() || m.root.empty() || m.fsType.empty()) abort();

  auto chosen = mi::choose(mounts, probe);
  std::set<std::string> seen;
  for (size_t i = 0; i < chosen.size(); i++) {
    const std::string& mp = chosen[i].mountPoint;
    if (mp.empty() || mp[0] != '/') abort();
    if (!seen.insert(mp).second) abort();
    if (i > 0 && (mp == "/" || (chosen[i - 1].mountPoint != "/" && !(chosen[i - 1].mountPoint < mp)))) abort();
  }

  std::string udev = mi::decodeUdev(text);
  std::string octal = mi::decodeOctal(text);
  if (udev.size() > text.size() || octal.size() > text.size()) abort();
  (void)mi::isUnderMediaFolder(text);
  (void)mi::isDiskFileSystem(text);
  return 0;
}
