// Generates the thumbnail benchmark's set: 12-megapixel JPEG photos (half with a
// 160 x 120 EXIF preview, orientations 1, 6 and 8), PNG screenshots, GIFs, and MP3,
// FLAC and M4A files with a cover. The pictures carry gradients and grain, so that they
// compress like photos rather than like flat colour.
//
//   gen_photos DIR        writes DIR/params and the files under DIR/files
//   gen_photos --format   the version of the set's layout
#include <gif_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "media_fixtures.hpp"

namespace {

// Printed by --format and written to params as the layout version of the generated set.
constexpr int kFormat = 3;
// params reports images as 48 + 8 + 8 = 64. Each song index writes three files, so the set holds
// 76 files.
constexpr int kJpegs = 48, kPngs = 8, kGifs = 8, kSongsPerKind = 4;

// Three smooth waves per channel plus grain from a generator seeded with seed. The wave
// frequencies also come from the seed: seed 7 gives fx = 3 + 2 = 5 and fy = 2 + 0 = 2.
kelvaro::Image scene(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> grain(-12, 12);
  const double fx = 3 + seed % 5, fy = 2 + seed % 7;
  return testkit::picture(w, h, [&](int x, int y) {
    const double u = double(x) / w, v = double(y) / h;
    // The bases span 28 to 228, 38 to 218 and 48 to 208. With grain of ±12, every channel lands
    // between 16 and 240 before the clamp.
    auto tone = [&](double base) { return uint8_t(std::clamp(int(base) + grain(rng), 0, 255)); };
    return testkit::Rgba{tone(128 + 100 * std::sin(fx * u + v * 2)), tone(128 + 90 * std::cos(fy * v - u)),
                         tone(128 + 80 * std::sin((u + v) * 5))};
  });
}

// giflib's output callback. UserData is the string handed to EGifOpen, and returning n reports
// every byte as written.
int gifWrite(GifFileType* g, const GifByteType* data, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), size_t(n));
  return n;
}

// Encodes the picture as one 8-bit GIF frame in memory. Each pixel is quantised to a fixed
// 256-colour palette rather than to colours chosen from the image.
std::string gif(const kelvaro::Image& r) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &err);
  std::vector<GifColorType> colours(256);
  // Palette index bits 7–5 hold red, 4–2 green and 1–0 blue, scaled by 36, 36 and 85, so the top
  // levels are 252, 252 and 255.
  for (int i = 0; i < 256; i++) colours[i] = {uint8_t((i >> 5) * 36), uint8_t(((i >> 2) & 7) * 36), uint8_t((i & 3) * 85)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(g, r.width, r.height, 8, 0, map);
  EGifPutImageDesc(g, 0, 0, r.width, r.height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(r.width));
  for (int y = 0; y < r.height; y++) {
    for (int x = 0; x < r.width; x++) {
      const uint8_t* p = &r.pixels[r.at(x, y)];
      // Example: pixel (200, 100, 255) gives 6<<5 | 3<<2 | 3 = 207. Palette entry 207 is (216,
      // 108, 255).
      line[size_t(x)] = GifPixelType((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6);
    }
    EGifPutLine(g, line.data(), r.width);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// Big-endian writers. be24 emits the high byte and then the low 16 bits; be32 emits the high half
// and then the low half.
void be16(std::string& s, uint16_t v) { s += char(v >> 8), s += char(v & 0xff); }
void be24(std::string& s, uint32_t v) { s += char(v >> 16), be16(s, uint16_t(v)); }
void be32(std::string& s, uint32_t v) { be16(s, uint16_t(v >> 16)), be16(s, uint16_t(v)); }

// 64 repetitions of a 4-byte header and 413 filler bytes, 417 bytes each and 26,688 in all. The
// same body goes into every song.
std::string audioFrames() {
  std::string s;
  for (int i = 0; i < 64; i++) s += std::string("\xff\xfb\x90\x64", 4) + std::string(413, '\x55');
  return s;
}

// FLAC layout: the magic, an all-zero 34-byte STREAMINFO block, a PICTURE block with the cover,
// then the frames. Each block header is one type-and-flag byte and a 3-byte length.
std::string flac(const std::string& cover) {
  std::string s = "fLaC";
  s += '\0';  // STREAMINFO, not last
  be24(s, 34);
  s += std::string(34, '\0');
  std::string pic;
  // The picture fields in order: type, MIME length and text, an empty description, four zero words
  // for width, height, depth and colour count, then the JPEG's length and bytes.
  be32(pic, 3);
  be32(pic, 10), pic += "image/jpeg";
  be32(pic, 0);
  for (int i = 0; i < 4; i++) be32(pic, 0);
  be32(pic, uint32_t(cover.size()));
  pic += cover;
  // 0x80 sets the last-block flag on block type 6, so the frames follow the picture directly.
  s += char(0x80 | 6);
  be24(s, uint32_t(pic.size()));
  return s + pic + audioFrames();
}

// The size word counts the 8-byte header: box("mdat", audioFrames()) is 26,688 + 8 = 26,696 bytes.
std::string box(const char* type, const std::string& body) {
  std::string s;
  be32(s, uint32_t(body.size() + 8));
  return s + type + body;
}

// Nests the cover under moov/udta/meta/ilst/covr/data after an ftyp box, then appends mdat. The
// data body puts two 32-bit words ahead of the JPEG bytes.
std::string m4a(const std::string& cover) {
  std::string data;
  be32(data, 13);
  be32(data, 0);
  const std::string covr = box("covr", box("data", data + cover));
  // Four zero bytes precede ilst: the version-and-flags word that meta carries as a full box.
  const std::string meta = box("meta", std::string(4, '\0') + box("ilst", covr));
  // ftyp body: major brand, minor version 0, then the compatible brands.
  std::string ftyp = "M4A ";
  be32(ftyp, 0);
  ftyp += "M4A isom";
  return box("ftyp", ftyp) + box("moov", box("udta", meta)) + box("mdat", audioFrames());
}

// Writes the bytes in binary mode, replacing any file already at path.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--format") == 0) {
    std::printf("%d\n", kFormat);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_photos DIR | --format\n");
    return 2;
  }
  const std::string dir = argv[1], files = dir + "/files";
  // mkdir results are ignored, so running again into an existing DIR rewrites the files in place.
  mkdir(dir.c_str(), 0755);
  mkdir(files.c_str(), 0755);
  uint64_t bytes = 0;
  int count = 0;
  // Every file goes through here, so count and bytes in params match what was written.
  auto write = [&](const std::string& name, const std::string& b) {
    put(files + "/" + name, b);
    bytes += b.size();
    count++;
  };
  for (int i = 0; i < kJpegs; i++) {
    const std::string photo = testkit::jpegOf(scene(4000, 3000, uint32_t(i)), 88);
    static constexpr int kTurns[] = {1, 6, 8};
    // Orientations cycle with i % 3: photo 4 gets 6 and photo 5 gets 8.
    const int orientation = kTurns[i % 3];
    // Even photos get a 160 × 120 preview drawn from the same seed, so it shows the same waves at
    // small size. Odd photos pass an empty preview.
    const std::string preview = i % 2 == 0 ? testkit::jpegOf(scene(160, 120, uint32_t(i)), 80) : "";
    write("photo" + std::to_string(i) + ".jpg", testkit::withExif(photo, orientation, preview));
  }
  // Seed offsets of 100, 200 and 300 keep each kind's pictures apart from the photos' seeds 0–47.
  for (int i = 0; i < kPngs; i++) write("screen" + std::to_string(i) + ".png", testkit::pngOf(scene(1920, 1080, 100u + i)));
  for (int i = 0; i < kGifs; i++) write("anim" + std::to_string(i) + ".gif", gif(scene(800, 600, 200u + i)));
  for (int i = 0; i < kSongsPerKind; i++) {
    // One cover per song index, shared by its MP3, FLAC and M4A files.
    const std::string cover = testkit::jpegOf(scene(600, 600, 300u + i), 85);
    write("song" + std::to_string(i) + ".mp3", testkit::mp3WithCover(cover));
    write("song" + std::to_string(i) + ".flac", flac(cover));
    write("song" + std::to_string(i) + ".m4a", m4a(cover));
  }
  std::FILE* p = std::fopen((dir + "/params").c_str(), "w");
  std::fprintf(p, "format %d\nfiles %d\nimages %d\nbytes %llu\n", kFormat, count, kJpegs + kPngs + kGifs,
               (unsigned long long)bytes);
  std::fclose(p);
  return 0;
}
