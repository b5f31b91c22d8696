// The cover-art readers over a file held in memory: any bytes give a picture inside
// the file's data or none, never a crash, a hang or a read out of bounds. The first
// byte also selects a direct run of the frame and block parsers on the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/cover_art.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  kelvaro::MemorySource file(input);
  if (auto found = kelvaro::coverArt(file)) {
    if (found->bytes().empty() || found->bytes().size() > size) std::abort();
  }
  if (size > 0) {
    const std::span<const uint8_t> rest = input.subspan(1);
    switch (data[0] % 4) {
      case 0:
        if (auto p = kelvaro::apicData(rest, data[0] & 0x10)) {
          if (p->data.empty() || p->data.data() + p->data.size() != rest.data() + rest.size()) std::abort();
        }
        break;
      case 1:
        if (auto p = kelvaro::flacPicture(rest)) {
          if (p->empty() || p->data() < rest.data() || p->data() + p->size() > rest.data() + rest.size()) std::abort();
        }
        break;
      case 2: {
        kelvaro::MemorySource tail(rest);
        (void)kelvaro::mp4Cover(tail, 0, rest.size(), 0);
        break;
      }
      default: {
        kelvaro::MemorySource tail(rest);
        (void)kelvaro::flacCover(tail);
        (void)kelvaro::id3Cover(tail);
        break;
      }
    }
  }
  return 0;
}
