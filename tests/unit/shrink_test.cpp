/*
 * Tests shrink, which fits an RGBA picture inside a 240 by 240 box with its proportions kept. It
 * averages premultiplied colour and gives an opaque result. Also tests ThumbCache, whose put keeps
 * the first value for a key and which drops its oldest entries as new keys arrive.
 */
#include <gtest/gtest.h>

#include "media/shrink.hpp"
#include "media/thumb_cache.hpp"

using namespace kelvaro;

namespace {

Image filled(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Image im;
  im.width = w;
  im.height = h;
  // Four bytes per pixel in row order, with the product taken in size_t.
  im.pixels.resize(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < im.pixels.size(); i += 4) {
    im.pixels[i] = r;
    im.pixels[i + 1] = g;
    im.pixels[i + 2] = b;
    im.pixels[i + 3] = a;
  }
  return im;
}

TEST(Shrink, Sizes) {
  struct Case {
    int w, h, wantW, wantH;
  } cases[] = {{200, 100, 200, 100}, {240, 240, 240, 240}, {241, 241, 240, 240}, {10000, 10, 240, 1},
               {6000, 4000, 240, 160}, {4000, 6000, 160, 240}, {481, 100, 240, 50}};
  for (auto c : cases) {
    Image out = shrink(filled(c.w, c.h, 1, 2, 3, 255));
    EXPECT_EQ(out.width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(out.height, c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(out.pixels.size(), size_t(c.wantW) * size_t(c.wantH) * 4);
  }
}

TEST(Shrink, AveragesPremultipliedColourAndDropsTransparency) {
  // Left half red, right half blue, 480 x 2: each output pixel of 240 x 1 averages a
  // 2 x 2 box of one colour; a fully transparent picture turns black and opaque.
  Image im = filled(480, 2, 255, 0, 0, 255);
  for (int y = 0; y < 2; y++)
    for (int x = 240; x < 480; x++) {
      im.pixels[im.at(x, y)] = 0;
      im.pixels[im.at(x, y) + 2] = 255;
    }
  Image out = shrink(im);
  ASSERT_EQ(out.width, 240);
  EXPECT_EQ(out.pixels[out.at(0, 0)], 255);
  EXPECT_EQ(out.pixels[out.at(0, 0) + 2], 0);
  EXPECT_EQ(out.pixels[out.at(239, 0) + 2], 255);
  EXPECT_EQ(out.pixels[out.at(239, 0) + 3], 255);

  // With alpha 0 every premultiplied colour is zero, so the result is black and alpha is forced to
  // 255.
  Image clear = shrink(filled(500, 500, 200, 200, 200, 0));
  for (size_t i = 0; i < clear.pixels.size(); i += 4) {
    ASSERT_EQ(clear.pixels[i] + clear.pixels[i + 1] + clear.pixels[i + 2], 0);
    ASSERT_EQ(clear.pixels[i + 3], 255);
  }
  // Half transparent white: premultiplied, so a mid grey.
  Image half = shrink(filled(500, 500, 255, 255, 255, 128));
  // 255 times 128/255 gives 128.
  EXPECT_EQ(half.pixels[0], 128);
}

TEST(ThumbCache, KeepsTheFirstAndDropsTheOldest) {
  ThumbCache c;
  auto bytes = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
  c.put("k0", bytes("first"));
  c.put("k0", bytes("second"));
  // The second put on k0 did not replace the first value.
  EXPECT_EQ(*c.get("k0"), "first");
  // 801 keys have now gone in. The first is gone while the second and the last remain.
  for (int i = 1; i <= 800; i++) c.put("k" + std::to_string(i), bytes("x"));
  EXPECT_EQ(c.get("k0"), nullptr);
  EXPECT_NE(c.get("k1"), nullptr);
  EXPECT_NE(c.get("k800"), nullptr);
  EXPECT_EQ(c.get("missing"), nullptr);
}

}  // namespace
