// Making a picture small enough for a thumbnail.
#pragma once

#include "media/image.hpp"

namespace kelvaro {

inline constexpr int kThumbLimit = 240;

// Scales the picture so that its longer side is `limit` (never enlarging): each output
// pixel is the average of a sparse grid over its source box, taken on alpha-
// premultiplied colour, so that transparency turns black. The result is opaque.
Image shrink(const Image& src, int limit = kThumbLimit);

}  // namespace kelvaro
