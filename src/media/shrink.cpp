// The average over each output pixel's source box visits every k-th row and column
// only, k growing with the reduction, so that a 12-megapixel photo costs about as much
// as a picture a ninth of its size while every output pixel still averages several
// source pixels. Colours are summed as 16-bit premultiplied values.
#include "media/shrink.hpp"

#include <algorithm>
#include <cmath>

namespace kelvaro {
namespace {

// Box averaging with separate scales per axis (equal ones for shrink itself).
Image average(const Image& src, int w, int h, double sx, double sy, int k) {
  const int W = src.width, H = src.height;
  Image out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * size_t(h) * Image::kChannels);

  std::vector<int> x0(size_t(w) + 1);
  for (int j = 0; j <= w; j++) x0[size_t(j)] = std::min(W, int(std::trunc(j / sx)));
  for (int i = 0; i < h; i++) {
    const int yFrom = std::min(H, int(std::trunc(i / sy))), yTo = std::min(H, int(std::trunc((i + 1) / sy)));
    for (int j = 0; j < w; j++) {
      uint32_t r = 0, g = 0, b = 0, n = 0;
      for (int y = yFrom; y < yTo; y += k) {
        const uint8_t* row = &src.pixels[src.at(0, y)];
        for (int x = x0[size_t(j)]; x < x0[size_t(j) + 1]; x += k) {
          const uint8_t* p = row + size_t(x) * Image::kChannels;
          const uint32_t a = p[3];
          r += (uint32_t(p[0]) * 0x101 * a) / 0xff;
          g += (uint32_t(p[1]) * 0x101 * a) / 0xff;
          b += (uint32_t(p[2]) * 0x101 * a) / 0xff;
          n++;
        }
      }
      if (n == 0) n = 1;
      uint8_t* o = &out.pixels[out.at(j, i)];
      o[0] = uint8_t((r / n) >> 8);
      o[1] = uint8_t((g / n) >> 8);
      o[2] = uint8_t((b / n) >> 8);
      o[3] = 255;
    }
  }
  return out;
}

}  // namespace

ThumbSize thumbSize(int W, int H, int limit) {
  if (W <= limit && H <= limit) return {W, H};
  const double s = double(limit) / double(std::max(W, H));
  return {std::max(1, int(std::trunc(W * s + 0.5))), std::max(1, int(std::trunc(H * s + 0.5)))};
}

Image shrink(const Image& src, int limit) {
  const int W = src.width, H = src.height;
  if (W <= limit && H <= limit) return src;
  const double s = double(limit) / double(std::max(W, H));
  const ThumbSize t = thumbSize(W, H, limit);
  const int k = int(std::trunc(1 / s / 3)) + 1;
  return average(src, t.width, t.height, s, s, k);
}

Image shrinkTo(const Image& src, ThumbSize size) {
  if (size.width >= src.width && size.height >= src.height) return src;
  const double sx = double(size.width) / src.width, sy = double(size.height) / src.height;
  const int k = int(std::trunc(std::min(1 / sx, 1 / sy) / 3)) + 1;
  return average(src, size.width, size.height, sx, sy, k);
}

}  // namespace kelvaro
