// The thumbnail pipeline on real files: EXIF previews against full decodes, sizes and
// turns, formats told by the data, the size limit, cover art, and what is refused.
#include <gtest/gtest.h>

#include <fstream>

#include "counting_platform.hpp"
#include "media/codecs.hpp"
#include "media/thumbnail.hpp"
#include "media_fixtures.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using testkit::Rgba;

namespace {

// What a thumbnail decodes to: its size and pixels; an all-zero Made marks bytes that did not
// decode as JPEG.
struct Made {
  int width = 0, height = 0;
  Image image;
};

// Gives no value only when the thumbnailer refuses the file. Otherwise it decodes the returned
// bytes as JPEG; if that fails, it records a failure and returns a 0 x 0 Made, so the caller's
// size checks fail too instead of stopping the loop.
std::optional<Made> thumbOf(Thumbnailer& t, const std::string& path) {
  std::optional<std::string> bytes = t.thumbnail(path);
  if (!bytes) return std::nullopt;
  auto d = decodeJpeg(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  EXPECT_TRUE(d) << "the thumbnail is not a JPEG: " << path;
  if (!d) return Made{};
  return Made{d->image.width, d->image.height, d->image};
}

// The colour at the middle of a decoded thumbnail.
Rgba middle(const Image& im) {
  // at() gives the byte offset of a pixel, read here as four bytes in RGBA order; for a 240 x 160
  // thumbnail this is pixel (120, 80).
  const uint8_t* p = &im.pixels[im.at(im.width / 2, im.height / 2)];
  return {p[0], p[1], p[2], p[3]};
}

class ThumbnailTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  // Counts how often the thumbnailer opens files, so tests can check that some files are turned
  // away before any open.
  testkit::OpenCountingPlatform platform;
  // Declared after platform because members are built in declaration order and the thumbnailer is
  // given platform when it is built.
  Thumbnailer thumbs{platform};
};

}  // namespace

TEST_F(ThumbnailTest, UsesAWideEnoughExifPreviewElseTheWholePhoto) {
  // The photo is red and the previews green, so the colour tells which was used.
  const std::string photo = testkit::jpegOf(testkit::solid(6000, 4000, {220, 20, 20}));
  // A 160-wide preview is used as it is, but a 100-wide one is passed over for the 6000 x 4000
  // photo, which scales to 240 x 160. Orientations 6 and 8 are quarter turns, so width and height
  // come out swapped. Orientation 1 keeps the photo upright.
  const struct {
    const char* name;
    int previewW, previewH, orientation;
    int wantW, wantH;
    bool fromPreview;
  } cases[] = {
      {"big-preview.jpg", 160, 120, 6, 120, 160, true},   // not enlarged, only turned
      {"small-preview.jpg", 100, 75, 6, 160, 240, false},  // shrunk to 240 x 160, then turned
      {"eight.jpeg", 160, 120, 8, 120, 160, true},
      {"upright.JFIF", 0, 0, 1, 240, 160, false},
  };
  for (const auto& c : cases) {
    const std::string preview =
        c.previewW ? testkit::jpegOf(testkit::solid(c.previewW, c.previewH, {20, 200, 20})) : std::string();
    // The upright case passes an empty preview, so only the full photo can supply its thumbnail.
    testkit::writeFile(dir / c.name, testkit::withExif(photo, c.orientation, preview));
    auto t = thumbOf(thumbs, dir / c.name);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->width, c.wantW) << c.name;
    EXPECT_EQ(t->height, c.wantH) << c.name;
    const Rgba m = middle(t->image);
    // Green above 150 means the preview's pixels came through; red above 150 means the photo
    // itself was decoded.
    if (c.fromPreview) EXPECT_GT(m.g, 150) << c.name;
    else EXPECT_GT(m.r, 150) << c.name;
  }
}

TEST_F(ThumbnailTest, SizesFollowTheLongerSideAndNeverEnlarge) {
  // The longer side becomes 240 and the shorter follows in proportion: 2999 x 240 / 4001 is about
  // 179.9 and comes out as 180, 997 x 240 / 3001 is about 79.7 and comes out as 80, and the 0.24
  // of 10000 x 10 still comes out as 1. The 200 x 100 PNG keeps its size. jpeg-inside.png holds
  // JPEG data, so the decoder is chosen from the bytes, not the name.
  const struct {
    const char* name;
    std::string bytes;
    int wantW, wantH;
  } cases[] = {
      {"small.png", testkit::pngOf(testkit::solid(200, 100, {0, 0, 255})), 200, 100},
      {"odd.png", testkit::pngOf(testkit::solid(241, 241, {0, 0, 255})), 240, 240},
      {"strip.gif", testkit::gifOf(10000, 10), 240, 1},
      // Big JPEGs are decoded scaled down, and must still come out at the size the
      // whole picture gives.
      {"twelve.jpg", testkit::jpegOf(testkit::solid(4000, 3000, {9, 9, 9})), 240, 180},
      {"oddsize.jpg", testkit::jpegOf(testkit::solid(4001, 2999, {9, 9, 9})), 240, 180},
      {"tall.jpg", testkit::jpegOf(testkit::solid(997, 3001, {9, 9, 9})), 80, 240},
      {"wide.jpg", testkit::jpegOf(testkit::solid(3000, 7, {9, 9, 9})), 240, 1},
      {"jpeg-inside.png", testkit::jpegOf(testkit::solid(480, 240, {9, 9, 9})), 240, 120},
  };
  for (const auto& c : cases) {
    testkit::writeFile(dir / c.name, c.bytes);
    auto t = thumbOf(thumbs, dir / c.name);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->width, c.wantW) << c.name;
    EXPECT_EQ(t->height, c.wantH) << c.name;
  }
}

// The thumbnail must show the clear half dark (colour sum under 30) and the opaque white half
// light (sum over 200), in both PNG and GIF.
TEST_F(ThumbnailTest, TransparencyBecomesBlack) {
  // Left half clear, right half white.
  auto half = testkit::picture(400, 200, [](int x, int) { return x < 200 ? Rgba{255, 255, 255, 0} : Rgba{255, 255, 255}; });
  testkit::writeFile(dir / "clear.png", testkit::pngOf(half));
  testkit::writeFile(dir / "clear.gif", testkit::gifOf(400, 200, true));
  for (const char* name : {"clear.png", "clear.gif"}) {
    auto t = thumbOf(thumbs, dir / name);
    ASSERT_TRUE(t) << name;
    // Sampled 10 pixels in from each edge on the middle row, well away from the boundary between
    // the halves.
    const uint8_t* left = &t->image.pixels[t->image.at(10, t->image.height / 2)];
    EXPECT_LT(left[0] + left[1] + left[2], 30) << name;
    const uint8_t* right = &t->image.pixels[t->image.at(t->image.width - 10, t->image.height / 2)];
    EXPECT_GT(right[0] + right[1] + right[2], 200) << name;
  }
}

// 83886080 is 80 x 1048576. A file of exactly that size still gets a thumbnail and one byte more
// gets none, so the limit includes its own value.
TEST_F(ThumbnailTest, RefusesFilesOverEightyMebibytes) {
  const std::string head = testkit::jpegOf(testkit::solid(64, 64, {1, 2, 3}));
  for (int64_t size : {int64_t(83886080), int64_t(83886081)}) {
    const std::string p = dir / ("big" + std::to_string(size) + ".jpg");
    // Sparse files keep the written data small; a valid small JPEG is then written over the start
    // so that only the size differs between the two files.
    testkit::writeSparse(p, size);
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.write(head.data(), std::streamsize(head.size()));
    f.close();
    EXPECT_EQ(thumbs.thumbnail(p).has_value(), size == 83886080) << size;
  }
}

// Orientation 6 is a quarter turn; had it been applied, the 600 x 300 cover would come out 120 x
// 240 rather than 240 x 120.
TEST_F(ThumbnailTest, MakesCoverArtThumbnailsUnturned) {
  // A cover with an orientation tag that must be ignored.
  const std::string cover =
      testkit::withExif(testkit::jpegOf(testkit::solid(600, 300, {200, 200, 0})), 6);
  testkit::writeFile(dir / "song.mp3", testkit::mp3WithCover(cover));
  auto t = thumbOf(thumbs, dir / "song.mp3");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width, 240);
  EXPECT_EQ(t->height, 120);
}

TEST_F(ThumbnailTest, GivesNoneForWhatItCannotMake) {
  testkit::writeFile(dir / "plain.mp3", std::string("\xff\xfb\x90\x64", 4) + std::string(1000, '\0'));
  testkit::writeFile(dir / "picture.webp", "RIFF....WEBPVP8 ");
  testkit::writeFile(dir / "picture.bmp", "BM" + std::string(100, '\0'));
  testkit::writeFile(dir / "broken.jpg", "\xff\xd8\xff\xe0 not really a jpeg");
  testkit::writeFile(dir / "text.png", "hello");
  testkit::writeFile(dir / "notes.txt", "hello");
  testkit::makeDirs(dir / "folder.jpg");

  for (const char* name : {"picture.webp", "picture.bmp", "notes.txt"}) {
    // These extensions must be turned away from the name alone, so the open count must not change.
    const int before = platform.opens;
    EXPECT_FALSE(thumbs.thumbnail(dir / name)) << name;
    EXPECT_EQ(platform.opens, before) << name << " should not even be opened";
  }
  // These files are opened, or tried, and then refused: the data does not decode, the file is
  // missing, or the path is a directory.
  for (const char* name : {"plain.mp3", "broken.jpg", "text.png", "missing.gif", "folder.jpg"})
    EXPECT_FALSE(thumbs.thumbnail(dir / name)) << name;
}

// 10001 x 10000 is 100,010,000 pixels, 10,000 over the limit, so each decoder must give no image.
TEST(Decoders, RefuseRastersOverAHundredMillionPixels) {
  // Headers that declare 10001 x 10000 pixels over almost no data.
  std::string png = testkit::pngOf(testkit::solid(1, 1, {}));
  // Writes v big-endian, as PNG stores its integers.
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  // Width and height sit at bytes 16 and 20, after the 8-byte signature and the IHDR length and
  // type.
  put32(png, 16, 10001);
  put32(png, 20, 10000);
  // The IHDR checksum must match, or the decoder would stop for that reason instead.
  uint32_t crc = 0xffffffff;
  // CRC-32 over the chunk type and its 13 data bytes, bytes 12 to 28, stored at 29 after the final
  // inversion.
  for (size_t i = 12; i < 29; i++) {
    crc ^= uint8_t(png[i]);
    for (int b = 0; b < 8; b++) crc = crc & 1 ? 0xedb88320 ^ (crc >> 1) : crc >> 1;
  }
  put32(png, 29, ~crc);
  EXPECT_FALSE(decodePng(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size())));

  std::string gif = testkit::gifOf(8, 8);
  // Logical screen and image descriptor sizes (little-endian) of 10001 x 10000.
  for (size_t at : {size_t(6), gif.find('\x2c') + 5}) {
    gif[at] = char(10001 & 0xff), gif[at + 1] = char(10001 >> 8);
    gif[at + 2] = char(10000 & 0xff), gif[at + 3] = char(10000 >> 8);
  }
  EXPECT_FALSE(decodeGif(std::span(reinterpret_cast<const uint8_t*>(gif.data()), gif.size())));

  std::string jpeg = testkit::jpegOf(testkit::solid(16, 16, {}));
  const size_t sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  // In the SOF segment the marker and 2-byte length are followed by one precision byte, so the
  // height starts 5 bytes in and the width 7, both big-endian.
  jpeg[sof + 5] = char(10000 >> 8), jpeg[sof + 6] = char(10000 & 0xff);   // height
  jpeg[sof + 7] = char(10001 >> 8), jpeg[sof + 8] = char(10001 & 0xff);   // width
  EXPECT_FALSE(decodeJpeg(std::span(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size())));
}
