// The picture decoders behind thumbnails: any bytes decode to a picture of the size it
// claims, within the pixel limit, or to none; never a crash, a hang or a read out of
// bounds. A decoded picture also goes through shrinking and encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/codecs.hpp"
#include "media/shrink.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  // The scaled decode of big JPEGs and the plain one both get exercised.
  for (int atLeast : {0, 2 * kelvaro::kThumbLimit}) {
    auto d = kelvaro::decodeAny(input, atLeast);
    if (!d) continue;
    const kelvaro::Image& im = d->image;
    if (im.width <= 0 || im.height <= 0 || int64_t(im.width) * im.height > kelvaro::kMaxPixels) std::abort();
    if (im.pixels.size() != size_t(im.width) * size_t(im.height) * 4) std::abort();
    const kelvaro::Image small = kelvaro::shrink(im);
    if (small.width > kelvaro::kThumbLimit && small.width > im.width) std::abort();
    (void)kelvaro::encodeJpeg(small);
  }
  return 0;
}
