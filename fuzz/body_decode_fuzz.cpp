// Request bodies: any bytes must decode to an error or a filled record, never a crash,
// a hang or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/body_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool flag = false;
  int64_t number = 0;
  std::string text;
  std::vector<std::string> list;
  kelvaro::Field fields[] = {kelvaro::field("flag", flag), kelvaro::field("n", number), kelvaro::field("path", text),
                             kelvaro::field("paths", list)};
  (void)kelvaro::decodeJson(bytes, size > 0 && data[0] == 'x', fields);
  return 0;
}
