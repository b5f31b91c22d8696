// GIF through giflib, first frame only. Records are read one by one up to the first
// image, so an animation's later frames are never decoded; the frame comes back at its
// own size, with the first graphic control extension's transparent colour applied.
#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/codecs.hpp"

namespace kelvaro {
namespace {

struct Reader {
  std::span<const uint8_t> data;
  size_t at = 0;
};

int readBytes(GifFileType* gif, GifByteType* into, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t take = std::min(size_t(n < 0 ? 0 : n), r->data.size() - r->at);
  std::memcpy(into, r->data.data() + r->at, take);
  r->at += take;
  return int(take);
}

struct GifClose {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

}  // namespace

std::optional<Image> decodeGif(std::span<const uint8_t> data) {
  Reader reader{data, 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&reader, readBytes, &err));
  if (!gif) return std::nullopt;

  int transparent = NO_TRANSPARENT_COLOR;
  bool sawControl = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
    if (type == TERMINATE_RECORD_TYPE) return std::nullopt;  // no frame at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return std::nullopt;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && !sawControl) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
        sawControl = true;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return std::nullopt;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
    const GifImageDesc& desc = gif->Image;
    const int w = desc.Width, h = desc.Height;
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) return std::nullopt;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return std::nullopt;

    Image im;
    im.width = w;
    im.height = h;
    im.pixels.resize(size_t(w) * size_t(h) * Image::kChannels);
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    auto paint = [&](int y) {
      uint8_t* out = &im.pixels[im.at(0, y)];
      for (int x = 0; x < w; x++, out += 4) {
        const int c = line[size_t(x)];
        // An index past the colour table, like the transparent one, is left clear.
        if (c == transparent || c >= map->ColorCount) continue;
        out[0] = map->Colors[c].Red;
        out[1] = map->Colors[c].Green;
        out[2] = map->Colors[c].Blue;
        out[3] = 255;
      }
    };
    if (desc.Interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; pass++)
        for (int y = kStart[pass]; y < h; y += kStep[pass]) {
          if (DGifGetLine(gif.get(), line.data(), w) == GIF_ERROR) return std::nullopt;
          paint(y);
        }
    } else {
      for (int y = 0; y < h; y++) {
        if (DGifGetLine(gif.get(), line.data(), w) == GIF_ERROR) return std::nullopt;
        paint(y);
      }
    }
    return im;
  }
}

}  // namespace kelvaro
