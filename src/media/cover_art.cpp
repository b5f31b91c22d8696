/*
 * Finds the cover picture embedded in an ID3v2-tagged, FLAC or MP4 file, choosing the parser from
 * the signature in the first twelve bytes. Each parser reads through readAt and checks every
 * declared length against what was read or against the file size. It returns a Cover that owns the
 * bytes read, plus the offset and length of the picture inside them. MemorySource lets the same
 * parsers work on bytes already in memory.
 */
#include "media/cover_art.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "media/extension.hpp"

namespace kelvaro {
namespace {

constexpr uint64_t kMaxTagSize = 0x1100000;
constexpr int kMaxFlacHeaders = 64;
constexpr int kMaxMp4Depth = 6;
constexpr uint64_t kMaxMp4Image = 0xFFFFFF;
constexpr uint64_t kDataBoxHeader = 16;

uint32_t be24(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t{be32(p)} << 32 | be32(p + 4); }
// Uses seven bits per byte and drops the top bit: 00 00 02 01 gives 2 << 7 | 1 = 257.
uint32_t syncsafe(const uint8_t* p) {
  return uint32_t{p[0] & 0x7Fu} << 21 | uint32_t{p[1] & 0x7Fu} << 14 | uint32_t{p[2] & 0x7Fu} << 7 | (p[3] & 0x7Fu);
}

bool same(const uint8_t* p, std::string_view text) { return std::memcmp(p, text.data(), text.size()) == 0; }

// A read that must fill the whole buffer; a short one counts as a failure.
bool readFull(OpenFile& file, uint64_t offset, std::span<uint8_t> into) {
  const std::optional<size_t> got = file.readAt(offset, into);
  return got && *got == into.size();
}

Cover coverOf(std::vector<uint8_t> buffer, std::span<const uint8_t> inside) {
  // The picture is kept as an offset and length into the buffer, so it still locates its bytes
  // after the buffer has moved into the Cover.
  const size_t offset = static_cast<size_t>(inside.data() - buffer.data());
  return Cover{std::move(buffer), offset, inside.size()};
}

// Unsynchronisation: every FF 00 pair stands for FF. Compacts in place.
void resynchronise(std::vector<uint8_t>& tag) {
  size_t out = 0;
  for (size_t i = 0; i < tag.size(); ++i) {
    tag[out++] = tag[i];
    // Only a zero right after an FF is dropped: FF 00 D8 becomes FF D8, while FF 00 00 becomes FF
    // 00.
    if (tag[i] == 0xFF && i + 1 < tag.size() && tag[i + 1] == 0x00) ++i;
  }
  tag.resize(out);
}

}  // namespace

std::optional<size_t> MemorySource::readAt(uint64_t offset, std::span<uint8_t> into) {
  if (offset >= data_.size()) return size_t{0};
  const size_t n = std::min<uint64_t>(into.size(), data_.size() - offset);
  if (n > 0) std::memcpy(into.data(), data_.data() + offset, n);  // an empty buffer may have no address
  return n;
}

bool isMusic(std::string_view path) {
  const std::string ext = lowerExtension(path);
  return ext == "mp3" || ext == "aac" || ext == "mp4" || ext == "m4a" || ext == "m4b" || ext == "flac";
}

std::optional<Cover> coverArt(OpenFile& file) {
  uint8_t head[12];
  const std::optional<size_t> got = file.readAt(0, head);
  if (!got) return std::nullopt;
  const size_t n = *got;
  if (n >= 3 && same(head, "ID3")) return id3Cover(file);
  if (n >= 4 && same(head, "fLaC")) return flacCover(file);
  if (n >= 8 && same(head + 4, "ftyp")) {
    const std::optional<uint64_t> size = file.size();
    if (!size) return std::nullopt;
    return mp4Cover(file, 0, *size, 0);
  }
  return std::nullopt;
}

std::optional<Cover> id3Cover(OpenFile& file) {
  uint8_t header[10];
  if (!readFull(file, 0, header)) return std::nullopt;
  const int version = header[3];
  const uint8_t flags = header[5];
  // The size leaves out the ten-byte header, which is why the body is read from offset 10.
  const uint32_t tagSize = syncsafe(header + 6);
  if (tagSize < 1 || tagSize > kMaxTagSize || version < 2 || version > 4) return std::nullopt;

  // A tag cut short by the end of the file is read as far as it goes; knowing the size
  // spares a large buffer for a small file that claims a large tag.
  uint64_t want = tagSize;
  // A 1000-byte file that claims a 50000-byte tag gets a 990-byte buffer.
  if (const std::optional<uint64_t> fileSize = file.size()) want = std::min(want, *fileSize > 10 ? *fileSize - 10 : 0);
  std::vector<uint8_t> tag(want);
  const std::optional<size_t> got = file.readAt(10, tag);
  tag.resize(got ? *got : 0);
  if ((flags & 0x80) && version != 4) resynchronise(tag);

  uint64_t h = 0;
  // An extended header, flagged by 0x40, is skipped before the frames. In version 3 its stored
  // size leaves out its own four bytes, hence the added 4.
  if ((flags & 0x40) && version != 2 && tag.size() > 4)
    h = version == 4 ? uint64_t{syncsafe(tag.data())} : uint64_t{be32(tag.data())} + 4;

  // Version 2 frames carry a three-byte name and a three-byte size; later versions have a
  // four-byte name, a four-byte size and two flag bytes.
  const uint64_t headerSize = version == 2 ? 6 : 10;
  const std::string_view pictureId = version == 2 ? "PIC" : "APIC";
  std::optional<FramePicture> held;
  while (h + headerSize <= tag.size()) {
    const uint8_t* frame = tag.data() + h;
    if (frame[0] == 0) break;  // the padding after the last frame
    const uint64_t frameSize =
        version == 2 ? be24(frame + 3) : version == 3 ? be32(frame + 4) : syncsafe(frame + 4);
    if (frameSize == 0) break;
    const uint64_t body = h + headerSize;
    // Written as a subtraction so that a huge size can't wrap; the loop test keeps body within the
    // tag size here.
    if (frameSize > tag.size() - body) break;
    if (same(frame, pictureId)) {
      const auto bodyBytes = std::span<const uint8_t>(tag).subspan(body, frameSize);
      if (std::optional<FramePicture> picture = apicData(bodyBytes, version == 2)) {
        // The first readable picture is kept, but a front cover (type 3) replaces it and ends the
        // search.
        if (!held) {
          held = picture;
          if (picture->front) break;
        } else if (picture->front) {
          held = picture;
          break;
        }
      }
    }
    h = body + frameSize;
  }
  if (!held) return std::nullopt;
  return coverOf(std::move(tag), held->data);
}

// Skips the fields before the picture data: the encoding byte, then a three-byte format in version
// 2 or a zero-terminated MIME type otherwise, then the picture type. Last comes a description that
// ends in one zero byte, or in a zero pair for encodings 1 and 2.
std::optional<FramePicture> apicData(std::span<const uint8_t> body, bool version2) {
  const size_t n = body.size();
  if (n < 4) return std::nullopt;
  const uint8_t encoding = body[0];
  size_t p = 4;
  if (!version2) {
    const auto zero = std::find(body.begin() + 1, body.end(), uint8_t{0});
    if (zero == body.end()) return std::nullopt;
    p = static_cast<size_t>(zero - body.begin()) + 1;
  }
  if (p >= n) return std::nullopt;
  const bool front = body[p] == 3;
  const size_t description = p + 1;
  size_t start = n;  // past the end: no picture
  if (encoding == 1 || encoding == 2) {
    // Pairs are tested at even distances from the start of the description: description bytes 41
    // 00 00 00 give start = description + 4.
    for (size_t i = description; i + 2 <= n; i += 2) {
      if (body[i] == 0 && body[i + 1] == 0) {
        start = i + 2;
        break;
      }
    }
  } else {
    const auto zero = std::find(body.begin() + static_cast<std::ptrdiff_t>(description), body.end(), uint8_t{0});
    if (zero == body.end()) return std::nullopt;
    start = static_cast<size_t>(zero - body.begin()) + 1;
  }
  if (start >= n) return std::nullopt;
  return FramePicture{body.subspan(start), front};
}

std::optional<Cover> flacCover(OpenFile& file) {
  uint64_t pos = 4;
  for (int i = 0; i < kMaxFlacHeaders; ++i) {
    uint8_t header[4];
    if (!readFull(file, pos, header)) break;
    // The block header holds a last-block bit, a seven-bit type and the 24-bit length of the body
    // that follows.
    const bool last = (header[0] & 0x80) != 0;
    const int type = header[0] & 0x7F;
    const uint32_t length = be24(header + 1);
    if (type == 6) {
      // The first picture block decides, even when it can't be read.
      const std::optional<uint64_t> fileSize = file.size();
      // The declared length is checked against the rest of the file before the buffer is
      // allocated.
      if (fileSize && (pos + 4 > *fileSize || length > *fileSize - pos - 4)) return std::nullopt;
      std::vector<uint8_t> block(length);
      if (!readFull(file, pos + 4, block)) return std::nullopt;
      const std::optional<std::span<const uint8_t>> picture = flacPicture(block);
      if (!picture) return std::nullopt;
      return coverOf(std::move(block), *picture);
    }
    pos += 4 + uint64_t{length};
    if (last) break;
  }
  return std::nullopt;
}

// The block holds the type, MIME length, MIME, description length and description, then sixteen
// further bytes, the data length and the data. So the data length sits at mime + description + 28
// and the data at + 32. Each check comes before the read it guards.
std::optional<std::span<const uint8_t>> flacPicture(std::span<const uint8_t> block) {
  const uint64_t n = block.size();
  if (n < 8) return std::nullopt;
  const uint64_t mime = be32(block.data() + 4);
  if (n < mime + 12) return std::nullopt;
  const uint64_t description = be32(block.data() + 8 + mime);
  if (n < mime + description + 32) return std::nullopt;
  const uint64_t length = be32(block.data() + mime + description + 28);
  if (length == 0 || n < mime + description + 32 + length) return std::nullopt;
  return block.subspan(mime + description + 32, length);
}

std::optional<Cover> mp4Cover(OpenFile& file, uint64_t start, uint64_t end, int depth) {
  if (depth > kMaxMp4Depth) return std::nullopt;
  uint64_t pos = start;
  // The pos <= end test comes first, so end - pos can't wrap.
  while (pos <= end && end - pos >= 8) {
    uint8_t box[16];
    if (!readFull(file, pos, std::span<uint8_t>(box, 8))) return std::nullopt;
    const uint32_t size32 = be32(box);
    uint64_t header = 8;
    // A size of 0 means the box runs to the end of the range; a size of 1 means a 64-bit size
    // follows the type.
    uint64_t size = size32 == 0 ? end - pos : size32;
    if (size32 == 1) {
      if (!readFull(file, pos + 8, std::span<uint8_t>(box + 8, 8))) return std::nullopt;
      header = 16;
      size = be64(box + 8);
    }
    // Every size is at least the header length, so each step moves pos forward and stays inside
    // the range.
    if (size < header || size > end - pos) return std::nullopt;
    const uint8_t* type = box + 4;
    if (same(type, "moov") || same(type, "udta") || same(type, "ilst") || same(type, "meta")) {
      // `meta` is a full box: its version and flags come before its children.
      const uint64_t skip = same(type, "meta") ? 4 : 0;
      if (std::optional<Cover> found = mp4Cover(file, pos + header + skip, pos + size, depth + 1)) return found;
    } else if (same(type, "covr")) {
      // The contents begin with the header of a `data` box: size, type, type indicator, locale.
      if (size - header <= kDataBoxHeader) return std::nullopt;
      const uint64_t length = size - header - kDataBoxHeader;
      if (length > kMaxMp4Image) return std::nullopt;
      std::vector<uint8_t> image(length);
      if (!readFull(file, pos + header + kDataBoxHeader, image)) return std::nullopt;
      return Cover{std::move(image), 0, static_cast<size_t>(length)};
    }
    pos += size;
  }
  return std::nullopt;
}

}  // namespace kelvaro
