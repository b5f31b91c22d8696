// PNG through libspng, always to 8-bit RGBA with tRNS transparency applied.
#include <spng.h>

#include <memory>

#include "media/codecs.hpp"

namespace kelvaro {
namespace {

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

}  // namespace

std::optional<Image> decodePng(std::span<const uint8_t> data) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  // Text and other ancillary chunks are not wanted; cap what the decoder may keep.
  spng_set_chunk_limits(ctx.get(), 1 << 24, 1 << 24);
  if (spng_set_png_buffer(ctx.get(), data.data(), data.size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  if (ihdr.width == 0 || ihdr.height == 0 || int64_t(ihdr.width) * int64_t(ihdr.height) > kMaxPixels)
    return std::nullopt;
  size_t len = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &len) != 0) return std::nullopt;
  Image im;
  im.width = int(ihdr.width);
  im.height = int(ihdr.height);
  if (len != size_t(im.width) * size_t(im.height) * Image::kChannels) return std::nullopt;
  im.pixels.resize(len);
  if (spng_decode_image(ctx.get(), im.pixels.data(), len, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return std::nullopt;
  return im;
}

}  // namespace kelvaro
