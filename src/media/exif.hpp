// The two things a photo's EXIF block tells the thumbnailer: how to turn the picture
// upright, and where the camera's own small JPEG preview lies, if it stored one.
//
// exifInfo walks the JPEG segments of the first bytes of a file up to the first scan,
// reads the first APP1 "Exif" block it meets and, in it, IFD0 (tag 274, orientation)
// and IFD1 (tags 513 and 514, offset and length of the preview). Every read is bounded
// by the given bytes, so a head cut short by the caller's read limit is fine. It never
// fails: whatever can't be read leaves orientation 1 and no preview.
//
// orientate turns a decoded picture by an orientation (1 to 8, the meanings of the
// EXIF tag). Orientation 1 and values outside 1 to 8 hand the picture back untouched.
#pragma once

#include <cstdint>
#include <span>

#include "media/image.hpp"

namespace kelvaro {

struct ExifInfo {
  int orientation = 1;
  // A complete JPEG file inside the bytes given to exifInfo (no copy); empty when none.
  std::span<const uint8_t> preview;
};

ExifInfo exifInfo(std::span<const uint8_t> head);

Image orientate(Image picture, int orientation);

}  // namespace kelvaro
