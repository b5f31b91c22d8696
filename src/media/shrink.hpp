// Making a picture small enough for a thumbnail.
#pragma once

#include "media/image.hpp"

namespace kelvaro {

inline constexpr int kThumbLimit = 240;

// Scales the picture so that its longer side is `limit` (never enlarging): each output
// pixel is the average of a sparse grid over its source box, taken on alpha-
// premultiplied colour, so that transparency turns black. The result is opaque.
Image shrink(const Image& src, int limit = kThumbLimit);

struct ThumbSize {
  int width = 0;
  int height = 0;
};

// The size shrink gives a picture of W x H.
ThumbSize thumbSize(int W, int H, int limit = kThumbLimit);

// The same averaging to an exact size: for a picture the decoder already scaled down,
// which must still come out at the size of the full picture's thumbnail.
Image shrinkTo(const Image& src, ThumbSize size);

}  // namespace kelvaro
