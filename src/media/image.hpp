// A decoded picture in memory: 8-bit RGBA, row by row from the top-left corner, with
// no padding between rows (pixels.size() == width * height * 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvaro {

struct Image {
  static constexpr int kChannels = 4;

  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  // The first byte of pixel (x, y).
  size_t at(int x, int y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * kChannels;
  }
};

}  // namespace kelvaro
