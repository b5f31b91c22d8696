// Picture and music files built by the tests themselves: JPEGs (with or without an
// EXIF block and preview), PNGs, GIFs and an MP3 whose ID3 tag carries a cover.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/image.hpp"

namespace testkit {

// A picture whose colour at (x, y) is given; alpha 255 unless the function says.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};
kelvaro::Image picture(int w, int h, const std::function<Rgba(int x, int y)>& colour);
kelvaro::Image solid(int w, int h, Rgba colour);

std::string jpegOf(const kelvaro::Image& im, int quality = 90);
std::string pngOf(const kelvaro::Image& im);
// Palette GIF of one colour per 8 x 8 block; `transparentBackground` makes index 0
// transparent and paints it where x < w / 2.
std::string gifOf(int w, int h, bool transparentBackground = false);

// The JPEG with an APP1 "Exif" block put right after its start marker: IFD0 holds the
// orientation, and IFD1 the preview (a whole JPEG file) when one is given.
std::string withExif(const std::string& jpeg, int orientation, const std::string& preview = "");

// An MP3-like file: an ID3v2.3 tag with one front-cover APIC frame, then some frames.
std::string mp3WithCover(const std::string& image);

}  // namespace testkit
