/*
 * Reads EXIF from a JPEG head: exifInfo steps through marker segments to the Exif APP1 payload,
 * readExifBlock follows its TIFF header to IFD0 and then IFD1, and readDirectory pulls the wanted
 * tags through Tiff's bounds-checked reads in the header's byte order. The preview is a span into
 * the caller's bytes, valid only while they are. orientate copies every pixel into a new picture
 * at its turned place.
 */
#include "media/exif.hpp"

#include <cstddef>
#include <cstring>
#include <utility>

namespace kelvaro {
namespace {

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagPreviewOffset = 513;
constexpr uint16_t kTagPreviewLength = 514;
constexpr uint16_t kTypeShort = 3;

// Numbers in the TIFF data, in its byte order; callers check the bounds first.
struct Tiff {
  std::span<const uint8_t> data;
  bool bigEndian = false;

  // Written as a subtraction after offset <= size rather than offset + length, so a huge offset
  // can't wrap around.
  bool has(uint64_t offset, uint64_t length) const { return offset <= data.size() && length <= data.size() - offset; }

  uint16_t u16(uint64_t at) const {
    const uint8_t* p = data.data() + at;
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
  }

  uint32_t u32(uint64_t at) const {
    const uint8_t* p = data.data() + at;
    if (bigEndian) return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
};

// The few tags this reader cares about from one directory. The last entry with a given
// tag counts; counts of values are ignored, as cameras get them wrong.
struct Directory {
  bool hasOrientation = false, hasPreviewOffset = false, hasPreviewLength = false;
  uint32_t orientation = 0, previewOffset = 0, previewLength = 0;
  uint32_t next = 0;
};

Directory readDirectory(const Tiff& tiff, uint32_t offset) {
  Directory dir;
  // Offset 0 marks no directory; it and an out-of-range offset give an empty Directory whose next
  // is 0, which ends the chain.
  if (offset == 0 || !tiff.has(offset, 2)) return dir;
  const uint32_t count = tiff.u16(offset);
  const uint64_t first = uint64_t{offset} + 2;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = first + 12 * uint64_t{i};
    if (!tiff.has(entry, 12)) return dir;  // a truncated directory has no successor
    const uint16_t tag = tiff.u16(entry);
    const uint16_t type = tiff.u16(entry + 2);
    // A SHORT sits in the first two bytes of the four-byte value field; every other type is read
    // as all four.
    const uint32_t value = type == kTypeShort ? tiff.u16(entry + 8) : tiff.u32(entry + 8);
    switch (tag) {
      case kTagOrientation: dir.hasOrientation = true, dir.orientation = value; break;
      case kTagPreviewOffset: dir.hasPreviewOffset = true, dir.previewOffset = value; break;
      case kTagPreviewLength: dir.hasPreviewLength = true, dir.previewLength = value; break;
      default: break;
    }
  }
  // The link follows the last entry: with 3 entries in a directory at offset 8, they span bytes 10
  // to 45 and the link is read at 46.
  const uint64_t nextAt = first + 12 * uint64_t{count};
  if (tiff.has(nextAt, 4)) dir.next = tiff.u32(nextAt);
  return dir;
}

ExifInfo readExifBlock(std::span<const uint8_t> tiffData) {
  ExifInfo info;
  Tiff tiff{tiffData, tiffData.size() >= 2 && tiffData[0] == 0x4D && tiffData[1] == 0x4D};
  if (!tiff.has(4, 4)) return info;
  const Directory ifd0 = readDirectory(tiff, tiff.u32(4));
  if (ifd0.hasOrientation && ifd0.orientation >= 1 && ifd0.orientation <= 8)
    info.orientation = static_cast<int>(ifd0.orientation);
  const Directory ifd1 = readDirectory(tiff, ifd0.next);
  // The preview offset counts from the TIFF header like every offset here, and a preview cut off
  // by a short head is dropped.
  if (ifd1.hasPreviewOffset && ifd1.hasPreviewLength && ifd1.previewOffset != 0 && ifd1.previewLength != 0 &&
      tiff.has(ifd1.previewOffset, ifd1.previewLength))
    info.preview = tiffData.subspan(ifd1.previewOffset, ifd1.previewLength);
  return info;
}

}  // namespace

ExifInfo exifInfo(std::span<const uint8_t> head) {
  const size_t n = head.size();
  if (n < 4 || head[0] != 0xFF || head[1] != 0xD8) return {};
  size_t pos = 2;
  while (n - pos >= 4) {
    if (head[pos] != 0xFF) break;
    const uint8_t marker = head[pos + 1];
    // The length counts its own two bytes but not the marker: at pos 2 with length 16, the payload
    // is bytes 6 to 19 and the next marker sits at 20.
    const size_t length = size_t{head[pos + 2]} << 8 | head[pos + 3];
    // After the scan marker the data is entropy-coded rather than segments; a length under 2 can't
    // even cover itself.
    if (marker == 0xDA || length < 2) break;
    const size_t payloadStart = pos + 4;
    const size_t payloadEnd = pos + 2 + length < n ? pos + 2 + length : n;
    const std::span<const uint8_t> payload = head.subspan(payloadStart, payloadEnd - payloadStart);
    static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // 14 bytes is the 6-byte Exif marker plus the 8-byte TIFF header; only the first Exif APP1 is
    // read, and its result is returned even when empty.
    if (marker == 0xE1 && payload.size() > 14 && std::memcmp(payload.data(), kExif, 6) == 0)
      return readExifBlock(payload.subspan(6));
    pos += 2 + length;
    // Once pos is past the end, n - pos in the loop test would wrap around to a huge value.
    if (pos > n) break;
  }
  return {};
}

Image orientate(Image picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const int w = picture.width, h = picture.height;
  const bool swaps = orientation >= 5;
  Image out;
  out.width = swaps ? h : w;
  out.height = swaps ? w : h;
  out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * Image::kChannels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int tx = x, ty = y;
      // Each case maps source (x, y) to its place: for 6 on a 4 x 2 picture, (0, 0) lands at (1,
      // 0) and (3, 1) at (0, 3) of the 2 x 4 output.
      switch (orientation) {
        case 2: tx = w - 1 - x, ty = y; break;
        case 3: tx = w - 1 - x, ty = h - 1 - y; break;
        case 4: tx = x, ty = h - 1 - y; break;
        case 5: tx = y, ty = x; break;
        case 6: tx = h - 1 - y, ty = x; break;
        case 7: tx = h - 1 - y, ty = w - 1 - x; break;
        case 8: tx = y, ty = w - 1 - x; break;
      }
      std::memcpy(&out.pixels[out.at(tx, ty)], &picture.pixels[picture.at(x, y)], Image::kChannels);
    }
  }
  return out;
}

}  // namespace kelvaro
