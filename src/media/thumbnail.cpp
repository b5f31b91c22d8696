/*
 * Routes a path by extension to ofImage or ofMusic; each holds a slot, opens the file, finds
 * picture bytes (an EXIF preview, the whole file, or embedded cover art), decodes them scaled for
 * the thumbnail and ends in finish, which shrinks, turns by the orientation and encodes. Any
 * failed step returns none.
 */
#include "media/thumbnail.hpp"

#include <memory>
#include <span>
#include <vector>

#include "media/codecs.hpp"
#include "media/cover_art.hpp"
#include "media/exif.hpp"
#include "media/extension.hpp"
#include "media/shrink.hpp"
#include "platform/platform.hpp"

namespace kelvaro {
namespace {

// Holds one slot for its lifetime.
class Slot {
 public:
  // Blocks until a slot is free; the destructor gives it back on every return path of the request.
  explicit Slot(std::counting_semaphore<kThumbSlots>& s) : s_(s) { s_.acquire(); }
  ~Slot() { s_.release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::counting_semaphore<kThumbSlots>& s_;
};

// Decoders may scale a big JPEG down while it keeps twice the thumbnail's size, so
// each thumbnail pixel still averages several decoded ones.
constexpr int kDecodeAtLeast = 2 * kThumbLimit;

// Shrinks to the size the full picture's thumbnail has, whatever size the decoder
// delivered.
Image shrinkDecoded(const Decoded& d) {
  // A scaled-down decode goes to shrinkTo with the size thumbSize gives the full dimensions, so
  // the result matches what a full-size decode would have produced.
  if (d.image.width == d.fullWidth && d.image.height == d.fullHeight) return shrink(d.image, kThumbLimit);
  return shrinkTo(d.image, thumbSize(d.fullWidth, d.fullHeight, kThumbLimit));
}

std::optional<std::string> finish(const Decoded& d, int orientation) {
  // Turning after shrinking moves only the thumbnail's pixels, not the decoded picture's.
  return encodeJpeg(orientate(shrinkDecoded(d), orientation));
}

}  // namespace

std::optional<std::string> Thumbnailer::thumbnail(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == "jpg" || ext == "jpeg" || ext == "jfif" || ext == "png" || ext == "gif") return ofImage(path, ext);
  if (!isMusic(path)) return std::nullopt;
  return ofMusic(path);
}

std::optional<std::string> Thumbnailer::ofMusic(const std::string& path) {
  Slot slot(slots_);
  auto file = platform_.openRead(path);
  if (!file) return std::nullopt;
  const std::optional<Cover> cover = coverArt(**file);
  if (!cover) return std::nullopt;
  const std::optional<Decoded> d = decodeAny(cover->bytes(), kDecodeAtLeast);
  if (!d) return std::nullopt;
  // No orientation is read for cover art, so it is never turned.
  return finish(*d, 1);
}

std::optional<std::string> Thumbnailer::ofImage(const std::string& path, const std::string& ext) {
  Slot slot(slots_);
  auto opened = platform_.openRead(path);
  if (!opened) return std::nullopt;
  OpenFile& file = **opened;
  const std::optional<uint64_t> size = file.size();
  if (!size || *size > kMaxThumbFile) return std::nullopt;

  std::vector<uint8_t> data;
  int orientation = 1;
  // Only JPEG names get the EXIF head read; PNG and GIF go straight to the whole-file read below.
  if (ext != "png" && ext != "gif") {
    data.resize(std::min<uint64_t>(*size, kExifHead));
    const std::optional<size_t> got = file.readAt(0, data);
    if (!got) return std::nullopt;
    // A short read keeps only the bytes actually read.
    data.resize(*got);
    const ExifInfo info = exifInfo(data);
    orientation = info.orientation;
    if (!info.preview.empty()) {
      std::optional<Decoded> preview = decodeJpeg(info.preview, kDecodeAtLeast);
      // A preview narrower than 120 pixels, or one that fails to decode, falls through to decoding
      // the whole file.
      if (preview && preview->fullWidth >= kMinPreviewWidth) return finish(*preview, orientation);
    }
  }

  // The whole file, reusing the head already read.
  const size_t have = data.size();
  // For PNG and GIF have is 0 and this reads everything; for a JPEG only the bytes after the head
  // are read.
  data.resize(*size);
  if (data.size() > have) {
    const std::optional<size_t> got = file.readAt(have, std::span<uint8_t>(data).subspan(have));
    if (!got) return std::nullopt;
    data.resize(have + *got);
  }
  const std::optional<Decoded> d = decodeAny(data, kDecodeAtLeast);
  if (!d) return std::nullopt;
  return finish(*d, orientation);
}

}  // namespace kelvaro
