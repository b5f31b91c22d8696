// EXIF orientation and preview: the JPEG segment walk, both byte orders, value types,
// directories and previews cut short, and the eight turns of a picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/exif.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using kelvaro::exifInfo;
using kelvaro::Image;
using kelvaro::orientate;

constexpr uint16_t kShort = 3, kLong = 4;

struct Tag {
  uint16_t tag;
  uint16_t type;
  uint32_t value;
};

// TIFF data in either byte order, built piece by piece.
struct Tiff {
  bool big;
  Bytes b;

  explicit Tiff(bool bigEndian) : big(bigEndian) {
    b = big ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    u32(8);  // IFD0 follows the header unless the test moves it
  }
  void u16(uint32_t v) {
    if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  void u32(uint32_t v) {
    if (big) b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  void set32(size_t at, uint32_t v) {
    Tiff t(big);
    t.b.clear();
    t.u32(v);
    std::copy(t.b.begin(), t.b.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // A directory at the current end; a SHORT value is left-justified in its field, the
  // rest of the field filled with FF so that reading 32 bits there would show.
  void directory(const std::vector<Tag>& tags, uint32_t next, std::optional<uint16_t> count = std::nullopt) {
    u16(count.value_or(static_cast<uint16_t>(tags.size())));
    for (const Tag& t : tags) {
      u16(t.tag);
      u16(t.type);
      u32(1);
      if (t.type == kShort) {
        u16(t.value);
        b.insert(b.end(), {0xFF, 0xFF});
      } else {
        u32(t.value);
      }
    }
    u32(next);
  }
  uint32_t size() const { return static_cast<uint32_t>(b.size()); }
};

Bytes segment(uint8_t marker, const Bytes& payload) {
  const size_t len = payload.size() + 2;
  Bytes s = {0xFF, marker, uint8_t(len >> 8), uint8_t(len)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes exifSegment(const Bytes& tiff) {
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return segment(0xE1, payload);
}

Bytes jpeg(const std::vector<Bytes>& segments) {
  Bytes j = {0xFF, 0xD8};
  for (const Bytes& s : segments) j.insert(j.end(), s.begin(), s.end());
  return j;
}

Bytes sos() { return segment(0xDA, {1, 1, 0, 0, 0x3F, 0}); }

Bytes orientationTiff(bool big, uint16_t type, uint32_t value) {
  Tiff t(big);
  t.directory({{0x010F, 2, 0x1234}, {274, type, value}, {0x011A, 5, 0x40}}, 0);
  return t.b;
}

int orientationOf(const Bytes& file) { return exifInfo(file).orientation; }

}  // namespace

TEST(ExifInfo, ReadsTheOrientationInBothByteOrdersAndTypes) {
  struct Case {
    bool big;
    uint16_t type;
    uint32_t value;
    int want;
  };
  const std::vector<Case> cases = {
      {false, kShort, 6, 6}, {true, kShort, 6, 6}, {false, kShort, 8, 8}, {true, kShort, 1, 1},
      {false, kShort, 0, 1}, {true, kShort, 9, 1}, {false, kLong, 3, 3},  {true, kLong, 8, 8},
      // A LONG holding a small number in its upper half is a large number, not 6.
      {true, kLong, 6u << 16, 1}, {false, kLong, 0x10006, 1},
  };
  for (const Case& c : cases) {
    const Bytes file = jpeg({exifSegment(orientationTiff(c.big, c.type, c.value)), sos()});
    const auto info = exifInfo(file);
    EXPECT_EQ(info.orientation, c.want) << "big=" << c.big << " type=" << c.type << " value=" << c.value;
    EXPECT_TRUE(info.preview.empty());
  }
}

TEST(ExifInfo, WalksTheSegmentsUpToTheFirstScan) {
  const Bytes exif = exifSegment(orientationTiff(false, kShort, 6));
  const Bytes xmp = segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'x', '/', 'x', 'a', 'p', '/', 0, '<', 'x', '>'});
  const Bytes jfif = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  // "Exif" 00 00 with only 8 more bytes: too short to be the block, so passed over.
  const Bytes shortExif = segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0});
  struct Case {
    std::string name;
    Bytes file;
    int want;
  };
  const std::vector<Case> cases = {
      {"exif first", jpeg({exif, sos()}), 6},
      {"after jfif", jpeg({jfif, exif, sos()}), 6},
      {"xmp app1 passed over", jpeg({xmp, exif, sos()}), 6},
      {"short exif app1 passed over", jpeg({shortExif, exif}), 6},
      {"after the scan", jpeg({jfif, sos(), exif}), 1},
      {"length below 2", jpeg({Bytes{0xFF, 0xE0, 0, 1}, exif}), 1},
      {"no marker byte", jpeg({Bytes{0x00, 0xE0, 0, 4, 0, 0}, exif}), 1},
      {"no jpeg signature", Bytes(exif.begin(), exif.end()), 1},
      {"three bytes", Bytes{0xFF, 0xD8, 0xFF}, 1},
      {"empty", Bytes{}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(orientationOf(c.file), c.want) << c.name;
}

TEST(ExifInfo, FindsThePreviewInIfd1WithinTheData) {
  for (bool big : {false, true}) {
    // IFD0 at 8 (orientation), IFD1 after it (preview at 600, 500 bytes long), the
    // preview bytes at the end of 1100 bytes of TIFF data.
    Tiff t(big);
    t.directory({{274, kShort, 8}}, 8 + 18);
    t.directory({{0x0103, kShort, 6}, {513, kLong, 600}, {514, kLong, 500}}, 0);
    t.b.resize(1100);
    for (size_t i = 600; i < 1100; ++i) t.b[i] = static_cast<uint8_t>(i * 7);
    const Bytes file = jpeg({exifSegment(t.b), sos()});

    const auto info = exifInfo(file);
    EXPECT_EQ(info.orientation, 8);
    ASSERT_EQ(info.preview.size(), 500u);
    // A view into the input, not a copy: TIFF data begins 2 + 4 + 6 bytes in.
    EXPECT_EQ(info.preview.data(), file.data() + 12 + 600);

    // The caller's read limit cuts the block to 1000 bytes of TIFF data: no preview.
    const Bytes cut(file.begin(), file.begin() + 12 + 1000);
    const auto cutInfo = exifInfo(cut);
    EXPECT_EQ(cutInfo.orientation, 8);
    EXPECT_TRUE(cutInfo.preview.empty());
    // Exactly to the end of the data still fits.
    const Bytes exact(file.begin(), file.begin() + 12 + 1100);
    EXPECT_EQ(exifInfo(exact).preview.size(), 500u);
  }
}

TEST(ExifInfo, NeedsBothPreviewTagsNonZeroAndInIfd1) {
  struct Case {
    std::string name;
    std::vector<Tag> ifd0, ifd1;
    size_t want;
  };
  const std::vector<Case> cases = {
      {"both", {}, {{513, kLong, 100}, {514, kLong, 40}}, 40},
      {"later entry replaces", {}, {{513, kLong, 100}, {514, kLong, 40}, {514, kLong, 30}}, 30},
      {"as shorts", {}, {{513, kShort, 100}, {514, kShort, 40}}, 40},
      {"offset missing", {}, {{514, kLong, 40}}, 0},
      {"length missing", {}, {{513, kLong, 100}}, 0},
      {"zero length", {}, {{513, kLong, 100}, {514, kLong, 0}}, 0},
      {"zero offset", {}, {{513, kLong, 0}, {514, kLong, 40}}, 0},
      {"past the end", {}, {{513, kLong, 100}, {514, kLong, 101}}, 0},
      {"only in ifd0", {{513, kLong, 100}, {514, kLong, 40}}, {}, 0},
  };
  for (const Case& c : cases) {
    Tiff t(true);
    t.directory(c.ifd0, 0);
    t.set32(8 + 2 + 12 * c.ifd0.size(), t.size());
    t.directory(c.ifd1, 0);
    t.b.resize(200);
    EXPECT_EQ(exifInfo(jpeg({exifSegment(t.b)})).preview.size(), c.want) << c.name;
  }
}

TEST(ExifInfo, StopsAtADirectoryThatRunsPastTheData) {
  // IFD1 and the preview first, IFD0 last, so that IFD0's entries run off the end.
  for (uint16_t count : {uint16_t{3}, uint16_t{500}}) {
    Tiff t(false);
    t.directory({{513, kLong, 38}, {514, kLong, 10}}, 0);  // IFD1 at 8, 30 bytes
    t.b.resize(48, 0xAB);                                   // the preview at 38
    t.set32(4, t.size());
    t.directory({{0x0100, kLong, 4000}, {0x0101, kLong, 3000}, {274, kShort, 6}}, 8, count);
    if (count == 500) t.b.resize(t.b.size() - 4);  // nothing after the three entries

    const auto info = exifInfo(jpeg({exifSegment(t.b)}));
    EXPECT_EQ(info.orientation, 6) << count;
    EXPECT_EQ(info.preview.size(), count == 3 ? 10u : 0u) << count;
  }
}

TEST(ExifInfo, SurvivesHostileOffsets) {
  // 8 is IFD0 itself; 50 is the end of the TIFF data.
  const std::vector<uint32_t> offsets = {0, 1, 7, 8, 49, 50, 0xFFFFFFF0u, 0xFFFFFFFFu};
  for (uint32_t ifd0 : offsets) {
    for (uint32_t next : offsets) {
      Tiff t(false);
      t.directory({{274, kShort, 5}, {513, kLong, 0xFFFFFFFFu}, {514, kLong, 2}}, next);
      t.set32(4, ifd0);
      const auto info = exifInfo(jpeg({exifSegment(t.b)}));
      if (ifd0 == 8) EXPECT_EQ(info.orientation, 5);
      EXPECT_GE(info.orientation, 1);
      EXPECT_LE(info.orientation, 8);
      EXPECT_TRUE(info.preview.empty()) << ifd0 << " " << next;
    }
  }
}

namespace {

// A W x H picture whose pixel (x, y) is {x, y, 7, 200}.
Image labelled(int w, int h) {
  Image img{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels.insert(img.pixels.end(), {uint8_t(x), uint8_t(y), 7, 200});
  return img;
}

// Which source pixel each result pixel came from, row by row, as "xy" pairs.
std::vector<std::string> sources(const Image& img) {
  std::vector<std::string> rows;
  for (int y = 0; y < img.height; ++y) {
    std::string row;
    for (int x = 0; x < img.width; ++x) {
      const size_t at = img.at(x, y);
      EXPECT_EQ(img.pixels[at + 2], 7);
      EXPECT_EQ(img.pixels[at + 3], 200);
      row += std::to_string(img.pixels[at]) + std::to_string(img.pixels[at + 1]) + (x + 1 < img.width ? " " : "");
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(Orientate, TurnsThePictureUpright) {
  // The source, 3 x 2:  00 10 20
  //                     01 11 21
  struct Case {
    int orientation;
    int width, height;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {2, 3, 2, {"20 10 00", "21 11 01"}},
      {3, 3, 2, {"21 11 01", "20 10 00"}},
      {4, 3, 2, {"01 11 21", "00 10 20"}},
      {5, 2, 3, {"00 01", "10 11", "20 21"}},
      {6, 2, 3, {"01 00", "11 10", "21 20"}},
      {7, 2, 3, {"21 20", "11 10", "01 00"}},
      {8, 2, 3, {"20 21", "10 11", "00 01"}},
  };
  for (const Case& c : cases) {
    const Image out = orientate(labelled(3, 2), c.orientation);
    EXPECT_EQ(out.width, c.width) << c.orientation;
    EXPECT_EQ(out.height, c.height) << c.orientation;
    ASSERT_EQ(out.pixels.size(), size_t(3 * 2 * 4));
    EXPECT_EQ(sources(out), c.rows) << c.orientation;
  }
}

TEST(Orientate, SixOnFourByTwo) {
  const Image out = orientate(labelled(4, 2), 6);
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 4);
  EXPECT_EQ(out.pixels[out.at(1, 0)], 0);      // the source's top-left pixel
  EXPECT_EQ(out.pixels[out.at(1, 0) + 1], 0);
  EXPECT_EQ(out.pixels[out.at(0, 0)], 0);      // the source's bottom-left pixel
  EXPECT_EQ(out.pixels[out.at(0, 0) + 1], 1);
  EXPECT_EQ(out.pixels[out.at(0, 3)], 3);      // the source's bottom-right pixel
  EXPECT_EQ(out.pixels[out.at(0, 3) + 1], 1);
}

TEST(Orientate, HandsBackThePictureItselfForOneAndUnknownValues) {
  for (int orientation : {1, 0, 9, -3}) {
    Image img = labelled(5, 3);
    const uint8_t* buffer = img.pixels.data();
    const Image out = orientate(std::move(img), orientation);
    EXPECT_EQ(out.pixels.data(), buffer) << orientation;
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 3);
  }
}
