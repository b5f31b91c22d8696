// The general decoder: the format is told by the data's signature, so a JPEG saved
// under a .png name is still read.
#include "media/codecs.hpp"

namespace kelvaro {
namespace {

bool startsWith(std::span<const uint8_t> d, std::initializer_list<uint8_t> sig) {
  if (d.size() < sig.size()) return false;
  size_t i = 0;
  for (uint8_t b : sig)
    if (d[i++] != b) return false;
  return true;
}

Decoded whole(Image im) {
  Decoded d;
  d.fullWidth = im.width;
  d.fullHeight = im.height;
  d.image = std::move(im);
  return d;
}

}  // namespace

std::optional<Decoded> decodeAny(std::span<const uint8_t> data, int atLeast) {
  if (startsWith(data, {0xff, 0xd8})) return decodeJpeg(data, atLeast);
  if (startsWith(data, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) {
    if (auto im = decodePng(data)) return whole(std::move(*im));
    return std::nullopt;
  }
  if (startsWith(data, {'G', 'I', 'F', '8'})) {
    if (auto im = decodeGif(data)) return whole(std::move(*im));
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kelvaro
