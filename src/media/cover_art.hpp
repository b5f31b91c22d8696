// The album cover embedded in a music file: the first pictures of an ID3v2 tag at the
// start of the file (MP3, AAC and anything else that begins with one), the first
// PICTURE block of a FLAC file, or the `covr` item of an MP4/M4A file. The bytes come
// back as stored (usually a JPEG or PNG file); nothing here looks at the image itself.
//
// The readers work with positioned reads on a file that is already open (OpenFile),
// load only the structures on the way to the picture and answer "none" for anything
// unexpected: unreadable or short files, unknown containers, sizes out of range,
// truncated structures. Their walks are bounded (64 FLAC blocks, 7 MP4 levels, an ID3
// walk that always moves forward) and they never read more than 0x1100000 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace kelvaro {

// Bytes held in memory, read like a file: for tests and fuzzing.
class MemorySource final : public OpenFile {
 public:
  explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
  std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> into) override;
  std::optional<uint64_t> size() override { return data_.size(); }

 private:
  std::span<const uint8_t> data_;
};

// Picture bytes: a range of the buffer the reader filled, handed over without a copy.
struct Cover {
  std::vector<uint8_t> buffer;
  size_t offset = 0;
  size_t length = 0;

  std::span<const uint8_t> bytes() const { return std::span<const uint8_t>(buffer).subspan(offset, length); }
};

// What one ID3 picture frame holds: its image bytes (inside the given body) and
// whether its picture type is 3, the front cover.
struct FramePicture {
  std::span<const uint8_t> data;
  bool front = false;
};

// Whether the path's extension (after its last ".", any case; the whole path when it
// has no ".") marks a music file that may carry cover art.
bool isMusic(std::string_view path);

// Chooses the reader by the file's first bytes: "ID3", "fLaC", or "ftyp" at offset 4.
std::optional<Cover> coverArt(OpenFile& file);

std::optional<Cover> id3Cover(OpenFile& file);
std::optional<Cover> flacCover(OpenFile& file);
// Walks the boxes from `start` to `end` at nesting `depth` (0 for the whole file).
std::optional<Cover> mp4Cover(OpenFile& file, uint64_t start, uint64_t end, int depth);

// The body of one APIC frame (versions 3 and 4) or PIC frame (version 2).
std::optional<FramePicture> apicData(std::span<const uint8_t> body, bool version2);
// The data of one FLAC PICTURE block: the image bytes inside it.
std::optional<std::span<const uint8_t>> flacPicture(std::span<const uint8_t> block);

}  // namespace kelvaro
