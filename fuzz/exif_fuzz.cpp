// The EXIF reader: any bytes give an orientation from 1 to 8 and a preview inside the
// input, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/exif.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const kelvaro::ExifInfo info = kelvaro::exifInfo(input);
  if (info.orientation < 1 || info.orientation > 8) std::abort();
  if (!info.preview.empty() &&
      (info.preview.data() < data || info.preview.data() + info.preview.size() > data + size))
    std::abort();

  // Turn a small picture made of the first bytes by the orientation found.
  if (size >= 2) {
    kelvaro::Image img;
    img.width = data[0] % 9 + 1;
    img.height = data[1] % 9 + 1;
    img.pixels.resize(static_cast<size_t>(img.width) * img.height * kelvaro::Image::kChannels);
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = data[i % size];
    const int orientation = size > 2 ? data[2] % 10 : info.orientation;
    const kelvaro::Image out = kelvaro::orientate(img, orientation);
    if (out.pixels.size() != img.pixels.size() || out.width * out.height != img.width * img.height) std::abort();
  }
  return 0;
}
