// Thumbnails: a JPEG of at most 240 pixels a side for a photo (JPEG, PNG or GIF) or for
// a music file's cover art. Four slots bound the work at any moment; a slot is held
// from before the file is opened until the bytes (or the failure) come back, so at most
// four files are open and four pictures decoded at once. Requests that need no slot (a
// file of neither kind) never wait.
//
// A JPEG is looked at first through the first 256 KiB: the EXIF block gives the
// orientation and often a small preview from the camera, which is used when at least
// 120 pixels wide. Otherwise the whole file is decoded (the format from the data, not
// the name), at most 80 MiB of it. The order is always shrink, turn, encode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <semaphore>
#include <string>

namespace kelvaro {

class Platform;

inline constexpr int kThumbSlots = 4;
inline constexpr uint64_t kMaxThumbFile = 0x5000000;  // 80 MiB
inline constexpr size_t kExifHead = 0x40000;          // 256 KiB
inline constexpr int kMinPreviewWidth = 120;

class Thumbnailer {
 public:
  explicit Thumbnailer(Platform& platform) : platform_(platform) {}

  // The thumbnail's bytes, or none for anything that can't be made; never an error.
  std::optional<std::string> thumbnail(const std::string& path);

 private:
  std::optional<std::string> ofImage(const std::string& path, const std::string& ext);
  std::optional<std::string> ofMusic(const std::string& path);

  Platform& platform_;
  std::counting_semaphore<kThumbSlots> slots_{kThumbSlots};
};

}  // namespace kelvaro
