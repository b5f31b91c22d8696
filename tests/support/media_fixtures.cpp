/*
 * Builds small media files in memory for tests. picture fills an RGBA kelvaro::Image by asking the
 * colour callback for every pixel, and jpegOf and pngOf encode such an image with libjpeg-turbo
 * and libspng. gifOf writes a four-colour palette GIF through a giflib callback that appends to a
 * std::string. withExif and mp3WithCover put their container bytes together by hand with the
 * little- and big-endian writers in the anonymous namespace. Every result is returned as a
 * std::string of raw bytes.
 */
#include "media_fixtures.hpp"

#include <gif_lib.h>
#include <spng.h>
#include <turbojpeg.h>

#include <stdexcept>
#include <vector>

namespace testkit {

using kelvaro::Image;

Image picture(int w, int h, const std::function<Rgba(int x, int y)>& colour) {
  Image im;
  im.width = w;
  im.height = h;
  // The width is widened to size_t before multiplying, so the four-bytes-per-pixel size is
  // computed in size_t rather than int; im.at(x, y) then gives each pixel's byte offset into this
  // buffer.
  im.pixels.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const Rgba c = colour(x, y);
      uint8_t* p = &im.pixels[im.at(x, y)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return im;
}

Image solid(int w, int h, Rgba colour) {
  return picture(w, h, [&](int, int) { return colour; });
}

std::string jpegOf(const Image& im, int quality) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  // A pitch of 0 lets libjpeg-turbo use width times the pixel size as the row stride. The RGBA
  // input keeps its alpha byte in memory, but JPEG stores no alpha. Chroma is subsampled 4:2:0.
  // The output buffer is allocated by the library, which is why it is released with tjFree.
  if (tjCompress2(tj, im.pixels.data(), im.width, 0, im.height, TJPF_RGBA, &buf, &len, TJSAMP_420, quality, 0) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
  std::string out(reinterpret_cast<char*>(buf), len);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

std::string pngOf(const Image& im) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // With SPNG_ENCODE_TO_BUFFER the encoder keeps its output in memory; spng_get_png_buffer below
  // hands that buffer to the caller, who frees it with free().
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = uint32_t(im.width);
  ihdr.height = uint32_t(im.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  if (spng_encode_image(ctx, im.pixels.data(), im.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
    throw std::runtime_error("png encode");
  size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx, &len, &err);
  std::string out(static_cast<char*>(buf), len);
  free(buf);
  spng_ctx_free(ctx);
  return out;
}

namespace {
// giflib's output callback: UserData is the std::string given to EGifOpen, and returning n reports
// that every byte was written.
int gifWrite(GifFileType* g, const GifByteType* data, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), size_t(n));
  return n;
}
}  // namespace

std::string gifOf(int w, int h, bool transparentBackground) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Selects the GIF89 form, which the graphics control extension below needs.
  EGifSetGifVersion(g, true);
  // Two bits of colour resolution, background index 0, and the four-entry global map.
  EGifPutScreenDesc(g, w, h, 2, 0, map);
  if (transparentBackground) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
  }
  EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      line[size_t(x)] = transparentBackground && x < w / 2 ? 0 : GifPixelType(1 + (x / 8 + y / 8) % 3);
    EGifPutLine(g, line.data(), w);
  }
  // Closing the file flushes the rest of the stream into `out` and releases g; the map object is
  // freed separately afterwards.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

namespace {

// The little-endian writers build the TIFF structure, and the big-endian ones build the JPEG
// segment length and the ID3 frame size.
void le16(std::string& s, uint16_t v) { s += char(v & 0xff), s += char(v >> 8); }
void le32(std::string& s, uint32_t v) { le16(s, uint16_t(v)), le16(s, uint16_t(v >> 16)); }
void be16(std::string& s, uint16_t v) { s += char(v >> 8), s += char(v & 0xff); }
void be32(std::string& s, uint32_t v) { be16(s, uint16_t(v >> 16)), be16(s, uint16_t(v)); }
// Writes one 12-byte IFD entry: tag, type, count and a 4-byte value field. A type-3 (SHORT) value
// fills the first two bytes and is padded with zero; other types fill all four bytes.
void entry(std::string& s, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  le16(s, tag), le16(s, type), le32(s, count);
  if (type == 3) le16(s, uint16_t(value)), le16(s, 0);
  else le32(s, value);
}

}  // namespace

std::string withExif(const std::string& jpeg, int orientation, const std::string& preview) {
  // Little-endian TIFF: header, IFD0 with one entry, IFD1 with the two preview tags.
  std::string tiff = "II";
  le16(tiff, 42);
  le32(tiff, 8);
  // Offsets count from the start of the TIFF block: an 8-byte header, then IFD0's 2-byte count,
  // one 12-byte entry and the 4-byte next-IFD pointer, so IFD1 starts at 26. A pointer of 0 means
  // there is no next IFD.
  const uint32_t ifd1 = preview.empty() ? 0 : 8 + 2 + 12 + 4;
  le16(tiff, 1);
  entry(tiff, 274, 3, 1, uint32_t(orientation));
  le32(tiff, ifd1);
  if (!preview.empty()) {
    // IFD1 at 26 is 2 + 2 * 12 + 4 = 30 bytes long, so the preview bytes start at offset 56.
    const uint32_t data = ifd1 + 2 + 2 * 12 + 4;
    le16(tiff, 2);
    entry(tiff, 513, 4, 1, data);
    entry(tiff, 514, 4, 1, uint32_t(preview.size()));
    le32(tiff, 0);
    tiff += preview;
  }
  std::string app1 = "Exif";
  app1 += std::string(2, '\0');
  app1 += tiff;
  // The 16-bit length field counts its own two bytes plus the payload, so it cannot describe more
  // than 0xffff bytes.
  if (app1.size() + 2 > 0xffff) throw std::runtime_error("preview too large for one APP1 segment");
  std::string seg = "\xff\xe1";
  be16(seg, uint16_t(app1.size() + 2));
  seg += app1;
  // The segment goes straight after the first two bytes of the JPEG, its start-of-image marker.
  return jpeg.substr(0, 2) + seg + jpeg.substr(2);
}

std::string mp3WithCover(const std::string& image) {
  std::string body;
  body += '\0';  // Latin-1 description
  body += "image/jpeg";
  body += '\0';
  body += '\3';  // front cover
  body += "Cover";
  body += '\0';
  body += image;
  std::string frame = "APIC";
  // An ID3v2.3 frame size is a plain big-endian 32-bit count, not syncsafe, and it is followed by
  // two flag bytes.
  be32(frame, uint32_t(body.size()));
  frame += std::string(2, '\0');
  frame += body;
  std::string tag = "ID3";
  // Major version 3, revision 0, no tag flags.
  tag += '\3', tag += '\0', tag += '\0';
  const uint32_t n = uint32_t(frame.size());
  // The tag size is syncsafe, seven bits per byte. For example n = 300 is written as 00 00 02 2C.
  tag += char(n >> 21 & 0x7f), tag += char(n >> 14 & 0x7f), tag += char(n >> 7 & 0x7f), tag += char(n & 0x7f);
  tag += frame;
  // A few silent MPEG frame headers so the file looks like audio after the tag.
  for (int i = 0; i < 4; i++) tag += std::string("\xff\xfb\x90\x64", 4) + std::string(413, '\0');
  return tag;
}

}  // namespace testkit
