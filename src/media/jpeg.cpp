// JPEG through TurboJPEG. A large photo is decoded with DCT scaling: the decoder then
// skips most of the inverse transform, which is where a full decode spends its time,
// and a 12-megapixel photo comes out at about 500 pixels wide instead of 4000.
#include <turbojpeg.h>

#include <algorithm>
#include <memory>

#include "media/codecs.hpp"

namespace kelvaro {
namespace {

struct TjClose {
  void operator()(void* h) const { tjDestroy(h); }
};
using Tj = std::unique_ptr<void, TjClose>;

// The smallest of TurboJPEG's scaling factors that keeps the longer side at least
// `atLeast` pixels long; 1/1 when none is asked for.
tjscalingfactor scaleFor(int W, int H, int atLeast) {
  tjscalingfactor best{1, 1};
  if (atLeast <= 0) return best;
  int n = 0;
  const tjscalingfactor* all = tjGetScalingFactors(&n);
  for (int i = 0; i < n; i++) {
    const tjscalingfactor f = all[i];
    if (f.num > f.denom) continue;  // never enlarge
    if (std::max(TJSCALED(W, f), TJSCALED(H, f)) < atLeast) continue;
    if (double(f.num) / f.denom < double(best.num) / best.denom) best = f;
  }
  return best;
}

// Adobe CMYK JPEGs store the inks inverted, so the stored bytes are already 255 minus
// ink and red is C x K / 255.
void cmykToRgba(Image& im) {
  for (size_t i = 0; i < im.pixels.size(); i += 4) {
    uint8_t* p = &im.pixels[i];
    const unsigned k = p[3];
    p[0] = uint8_t(p[0] * k / 255);
    p[1] = uint8_t(p[1] * k / 255);
    p[2] = uint8_t(p[2] * k / 255);
    p[3] = 255;
  }
}

}  // namespace

std::optional<Decoded> decodeJpeg(std::span<const uint8_t> data, int atLeast) {
  if (data.empty() || data.size() > 0xffffffffu) return std::nullopt;
  Tj tj(tjInitDecompress());
  if (!tj) return std::nullopt;
  int W = 0, H = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data.data(), (unsigned long)data.size(), &W, &H, &subsamp, &colorspace) != 0)
    return std::nullopt;
  if (W <= 0 || H <= 0 || int64_t(W) * H > kMaxPixels) return std::nullopt;

  const tjscalingfactor f = scaleFor(W, H, atLeast);
  Decoded out;
  out.fullWidth = W;
  out.fullHeight = H;
  out.image.width = TJSCALED(W, f);
  out.image.height = TJSCALED(H, f);
  out.image.pixels.resize(size_t(out.image.width) * size_t(out.image.height) * Image::kChannels);
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const int rc = tjDecompress2(tj.get(), data.data(), (unsigned long)data.size(), out.image.pixels.data(),
                               out.image.width, 0, out.image.height, cmyk ? TJPF_CMYK : TJPF_RGBA,
                               TJFLAG_LIMITSCANS);
  // A warning (such as data that ends early) still leaves a usable picture.
  if (rc != 0 && tjGetErrorCode(tj.get()) != TJERR_WARNING) return std::nullopt;
  if (cmyk) cmykToRgba(out.image);
  return out;
}

std::string encodeJpeg(const Image& picture) {
  std::string out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  Tj tj(tjInitCompress());
  if (!tj) return out;
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  tjCompress2(tj.get(), picture.pixels.data(), picture.width, 0, picture.height, TJPF_RGBA, &buf, &len, TJSAMP_420,
              kThumbQuality, 0);
  if (buf) {
    out.assign(reinterpret_cast<const char*>(buf), len);
    tjFree(buf);
  }
  return out;
}

}  // namespace kelvaro
