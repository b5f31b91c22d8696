// Picture decoders and the thumbnail encoder. Only JPEG, PNG and GIF are decoded, and
// only pictures of at most kMaxPixels: the size is read from the header first, so a
// small file that declares a giant raster is refused before any memory is given to it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "media/image.hpp"

namespace kelvaro {

inline constexpr int64_t kMaxPixels = 100'000'000;
inline constexpr int kThumbQuality = 78;

// A decoded picture and the size it has in the file. A JPEG decoder asked for
// `atLeast` > 0 pixels may scale down in its DCT (1/8 to 7/8) while the longer side
// stays at least that long, so `image` can be smaller than the full size.
struct Decoded {
  Image image;
  int fullWidth = 0;
  int fullHeight = 0;
};
std::optional<Decoded> decodeJpeg(std::span<const uint8_t> data, int atLeast = 0);
std::optional<Image> decodePng(std::span<const uint8_t> data);
// The first frame only, as a picture of the frame's own size.
std::optional<Image> decodeGif(std::span<const uint8_t> data);

// The format from the data's signature, whatever the file was called.
std::optional<Decoded> decodeAny(std::span<const uint8_t> data, int atLeast = 0);

// JPEG at kThumbQuality. An encoder failure gives whatever it wrote (usually nothing).
std::string encodeJpeg(const Image& picture);

}  // namespace kelvaro
