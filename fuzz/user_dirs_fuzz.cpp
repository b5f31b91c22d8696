// user-dirs.dirs is edited by hand: any bytes must parse without a crash, and whatever
// the parser accepts must be an absolute path when the home folder is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/user_dirs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte chooses the home folder, so that the empty one is tried too.
  std::string_view home = size > 0 && (data[0] & 1) ? "/home/fuzz" : "";

  auto dirs = kelvaro::userdirs::parseUserDirs(text, home);
  for (const std::string* v : {&dirs.download, &dirs.documents}) {
    if (v->empty()) continue;
    if ((*v)[0] != '/') abort();
    if (v->find('\0') != std::string::npos) abort();
  }
  return 0;
}
