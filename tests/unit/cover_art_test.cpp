// Cover art in ID3v2 tags, FLAC metadata and MP4 item lists, read from structures the
// test builds byte by byte; broken and hostile files give no picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/cover_art.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using kelvaro::OpenFile;
using kelvaro::MemorySource;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes be64(uint64_t v) { return cat({be32(uint32_t(v >> 32)), be32(uint32_t(v))}); }
// Seven bits per byte with the top bit clear. For example 300 becomes 00 00 02 2C.
Bytes syncsafe(uint32_t v) { return {uint8_t(v >> 21 & 0x7F), uint8_t(v >> 14 & 0x7F), uint8_t(v >> 7 & 0x7F), uint8_t(v & 0x7F)}; }

// A picture's bytes, recognisable by a tag and long enough that frame sizes need more
// than seven bits.
Bytes picture(char tag, size_t n = 300) {
  // The picture starts with FF D8 FF E0 and the tag byte. Each further byte is tag + i * 13 (mod
  // 256), so pictures with different tags differ throughout. At the default of 300 bytes the
  // syncsafe size needs a second non-zero byte.
  Bytes p = {0xFF, 0xD8, 0xFF, 0xE0, uint8_t(tag)};
  for (size_t i = p.size(); i < n; ++i) p.push_back(uint8_t(tag + i * 13));
  return p;
}

// ID3v2 ----------------------------------------------------------------------------

Bytes apicBody(int version, uint8_t encoding, uint8_t type, const Bytes& description, const Bytes& image) {
  Bytes body = {encoding};
  // Version 2 uses a three-letter format with no terminator; later versions use a NUL-terminated
  // MIME type.
  const Bytes format = version == 2 ? text("JPG") : cat({text("image/jpeg"), Bytes{0}});
  return cat({body, format, Bytes{type}, description, image});
}

Bytes frame(int version, std::string_view id, const Bytes& body) {
  const uint32_t n = static_cast<uint32_t>(body.size());
  // A version 2 header is a 3-letter id and a 24-bit size with no flags. Versions 3 and 4 use a
  // 4-letter id and a 32-bit size (plain in 3, syncsafe in 4), followed by two flag bytes.
  if (version == 2) return cat({text(id), Bytes{uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, body});
  return cat({text(id), version == 3 ? be32(n) : syncsafe(n), Bytes{0, 0}, body});
}

Bytes pictureFrame(int version, uint8_t type, const Bytes& image) {
  // Encoding 0 (Latin-1) with the NUL-terminated description "desc".
  return frame(version, version == 2 ? "PIC" : "APIC", apicBody(version, 0, type, cat({text("desc"), Bytes{0}}), image));
}

Bytes id3(int version, uint8_t flags, const Bytes& tag, std::optional<uint32_t> declared = std::nullopt) {
  // The header is "ID3", the major version, revision 0, the flags and the syncsafe size.
  // `declared` lets a case state a size other than the real one.
  return cat({text("ID3"), Bytes{uint8_t(version), 0, flags}, syncsafe(declared.value_or(uint32_t(tag.size()))), tag});
}

// What the reader of a file makes of it: the picture bytes, or none.
std::optional<Bytes> cover(const Bytes& file) {
  // The found bytes are copied into a Bytes so that the result can be compared after `source` goes
  // out of scope.
  MemorySource source(file);
  auto found = kelvaro::coverArt(source);
  if (!found) return std::nullopt;
  const auto bytes = found->bytes();
  return Bytes(bytes.begin(), bytes.end());
}

struct Case {
  std::string name;
  Bytes file;
  std::optional<Bytes> want;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto got = cover(c.file);
    // Presence is compared first; the bytes are compared only when both sides have a picture.
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got && c.want) { EXPECT_TRUE(*got == *c.want) << c.name << ": " << got->size() << " bytes"; }
  }
}

}  // namespace

TEST(IsMusic, GoesByTheLastExtensionInAnyCase) {
  // Only the last extension of the whole string counts: "a.mp3.txt" and "/m.mp3/song" are refused,
  // while the bare name "mp3" is accepted.
  for (const char* yes : {"Song.MP3", "a.m4b", "clip.mp4", "x.aac", "/m/b.M4A", "/m/t.Flac", "mp3"})
    EXPECT_TRUE(kelvaro::isMusic(yes)) << yes;
  for (const char* no : {"a.ogg", "a.wav", "a.opus", "a.mp3.txt", "/home/user/mymp3", "/m.mp3/song", "", "a."})
    EXPECT_FALSE(kelvaro::isMusic(no)) << no;
}

TEST(Id3Cover, TheFirstFrontCoverWinsElseTheFirstPicture) {
  const Bytes front = picture('F'), back = picture('B'), other = picture('O');
  const Bytes title = frame(3, "TIT2", cat({Bytes{0}, text("Title")}));
  // Picture type 3 is the front cover, 4 the back and 0 other. Each case checks the rule that the
  // first front cover wins, else the first picture of any type, and that version 2 uses only PIC
  // ids while version 3 uses only APIC ids.
  check({
      {"back then front", id3(3, 0, cat({title, pictureFrame(3, 4, back), pictureFrame(3, 3, front)})), front},
      {"only back", id3(3, 0, cat({pictureFrame(3, 4, back), title})), back},
      {"front then back", id3(3, 0, cat({pictureFrame(3, 3, front), pictureFrame(3, 4, back)})), front},
      {"two non-front", id3(3, 0, cat({pictureFrame(3, 4, back), pictureFrame(3, 0, other)})), back},
      {"two fronts", id3(3, 0, cat({pictureFrame(3, 3, front), pictureFrame(3, 3, other)})), front},
      {"unreadable frame passed over", id3(3, 0, cat({frame(3, "APIC", Bytes{0, 'x', 'y'}), pictureFrame(3, 4, back)})), back},
      {"version 2", id3(2, 0, cat({frame(2, "TT2", cat({Bytes{0}, text("T")})), pictureFrame(2, 3, front)})), front},
      {"version 2 ignores APIC ids", id3(2, 0, pictureFrame(3, 3, front)), std::nullopt},
      {"version 4 syncsafe sizes", id3(4, 0, cat({title, pictureFrame(4, 3, front)})), front},
      {"version 3 ignores PIC", id3(3, 0, pictureFrame(2, 3, front)), std::nullopt},
      {"no picture", id3(3, 0, title), std::nullopt},
  });
}

TEST(Id3Cover, EndsTheWalkAtPaddingZeroSizesAndOverlongFrames) {
  const Bytes front = picture('F'), back = picture('B');
  const Bytes held = pictureFrame(3, 4, back), later = pictureFrame(3, 3, front);
  Bytes overlong = later;
  // Byte 7 is the low byte of the version 3 frame size (the id fills bytes 0 to 3), so the frame
  // now claims one byte more than the tag holds.
  overlong[7] = uint8_t(overlong[7] + 1);  // one byte more than the tag holds
  check({
      {"zero fill", id3(3, 0, cat({held, Bytes(20, 0), later})), back},
      {"zero size", id3(3, 0, cat({held, text("TIT2"), be32(0), Bytes{0, 0}, later})), back},
      {"past the end of the tag", id3(3, 0, cat({held, overlong})), back},
      {"nothing held", id3(3, 0, cat({Bytes(20, 0), later})), std::nullopt},
      {"header only", id3(3, 0, text("APIC")), std::nullopt},
  });
}

TEST(Id3Cover, ChecksTheTagHeader) {
  const Bytes front = picture('F');
  const Bytes tag = pictureFrame(3, 3, front);
  // 0x1100000 is the largest declared size accepted, even when the file is shorter; one more, or
  // 0, gives nothing.
  check({
      {"size 0", id3(3, 0, tag, 0), std::nullopt},
      {"size over the limit", id3(3, 0, tag, 0x1100001), std::nullopt},
      // At the limit the tag is read as far as the file goes.
      {"size at the limit", id3(3, 0, tag, 0x1100000), front},
      {"version 1", id3(1, 0, tag), std::nullopt},
      {"version 5", id3(5, 0, tag), std::nullopt},
      {"short header", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0}, std::nullopt},
      {"tag not at the start", cat({Bytes{0}, id3(3, 0, tag)}), std::nullopt},
  });
}

namespace {

// The unsynchronised form of a tag: a zero after every FF.
Bytes unsynchronise(const Bytes& tag) {
  // Every FF is followed by an inserted 00; for example FF D8 becomes FF 00 D8.
  Bytes out;
  for (uint8_t b : tag) {
    out.push_back(b);
    if (b == 0xFF) out.push_back(0);
  }
  return out;
}

}  // namespace

TEST(Id3Cover, UndoesUnsynchronisationInVersions2And3Only) {
  // The image holds FF 00 and FF FF pairs of its own, so undoing the scheme must drop only the
  // zeros that were inserted.
  const Bytes image = {0xFF, 0xD8, 0xFF, 0x00, 0xFF, 0xE0, 0x12, 0xFF, 0xFF, 0x00, 0x34};
  const Bytes v3 = pictureFrame(3, 3, image);
  const Bytes v2 = pictureFrame(2, 3, image);
  const Bytes v4 = pictureFrame(4, 3, image);
  const Bytes v4Raw = pictureFrame(4, 3, unsynchronise(image));
  // With version 4 the tag-level flag is not applied, so an already-unsynchronised frame comes
  // back with its pairs intact.
  check({
      {"version 3", id3(3, 0x80, unsynchronise(v3)), image},
      {"version 2", id3(2, 0x80, unsynchronise(v2)), image},
      {"version 3 without the flag", id3(3, 0, v3), image},
      {"version 4 keeps the pairs", id3(4, 0x80, v4Raw), unsynchronise(image)},
      {"version 4 plain", id3(4, 0x80, v4), image},
  });
}

TEST(Id3Cover, SkipsTheExtendedHeader) {
  const Bytes front = picture('F');
  // Version 3: the size excludes itself; version 4: a syncsafe size including itself.
  const Bytes ext3 = cat({be32(6), Bytes{0, 0, 0, 0, 0, 0}});
  const Bytes ext4 = cat({syncsafe(8), Bytes{1, 0, 0, 0}});
  // A flag with no extended header makes the reader take the frame start as a header size. An
  // extended size of 0xFFFFFFF0 reaches past the tag, and both give nothing.
  check({
      {"version 3", id3(3, 0x40, cat({ext3, pictureFrame(3, 3, front)})), front},
      {"version 4", id3(4, 0x40, cat({ext4, pictureFrame(4, 3, front)})), front},
      {"version 3 flag without header misreads", id3(3, 0x40, pictureFrame(3, 3, front)), std::nullopt},
      // Version 2 has no extended header: the flag changes nothing.
      {"version 2", id3(2, 0x40, pictureFrame(2, 3, front)), front},
      {"beyond the tag", id3(3, 0x40, cat({be32(0xFFFFFFF0u), pictureFrame(3, 3, front)})), std::nullopt},
  });
}

TEST(ApicData, FindsThePictureAfterTheDescription) {
  const Bytes img = {0x89, 'P', 'N', 'G', 1, 2};
  struct ApicCase {
    std::string name;
    Bytes body;
    bool version2;
    std::optional<Bytes> want;
    bool front;
  };
  const Bytes mime = cat({text("image/png"), Bytes{0}});
  // A body is encoding, MIME, type, description and image; front is true only for type 3.
  const std::vector<ApicCase> cases = {
      {"latin-1", cat({Bytes{0}, mime, Bytes{3}, text("d"), Bytes{0}, img}), false, img, true},
      {"utf-8 empty description", cat({Bytes{3}, mime, Bytes{4, 0}, img}), false, img, false},
      {"utf-16 with bom", cat({Bytes{1}, mime, Bytes{3, 0xFF, 0xFE, 0x41, 0, 0, 0}, img}), false, img, true},
      // The pair is found on the even steps only: 00 00 straddling two characters is text.
      {"utf-16be aligned pairs", cat({Bytes{2}, mime, Bytes{3, 0x41, 0, 0, 0x41, 0, 0}, img}), false, img, true},
      {"utf-16 unterminated", cat({Bytes{1}, mime, Bytes{3, 0x41, 0, 0x42, 0}}), false, std::nullopt, false},
      {"latin-1 unterminated", cat({Bytes{0}, mime, Bytes{3}, text("desc")}), false, std::nullopt, false},
      {"no picture after the terminator", cat({Bytes{0}, mime, Bytes{3, 'd', 0}}), false, std::nullopt, false},
      {"mime unterminated", cat({Bytes{0}, text("image/png")}), false, std::nullopt, false},
      {"type missing", cat({Bytes{0}, mime}), false, std::nullopt, false},
      {"under four bytes", Bytes{0, 'a', 0}, false, std::nullopt, false},
      {"version 2", cat({Bytes{0}, text("PNG"), Bytes{3, 0}, img}), true, img, true},
      {"version 2 other type", cat({Bytes{0}, text("PNG"), Bytes{2, 0}, img}), true, img, false},
      {"version 2 no type", cat({Bytes{0}, text("PNG")}), true, std::nullopt, false},
  };
  for (const ApicCase& c : cases) {
    const auto got = kelvaro::apicData(c.body, c.version2);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(Bytes(got->data.begin(), got->data.end()), *c.want) << c.name;
    EXPECT_EQ(got->front, c.front) << c.name;
    // The returned data ends exactly where the body ends: the image is the rest of the body,
    // viewed in place.
    EXPECT_EQ(got->data.data() + got->data.size(), c.body.data() + c.body.size()) << c.name;
  }
}

// FLAC ------------------------------------------------------------------------------

namespace {

// A FLAC metadata block header: the type in the low seven bits, 0x80 marking the last block, then
// a 24-bit big-endian length.
Bytes block(uint8_t type, bool last, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  return cat({Bytes{uint8_t(type | (last ? 0x80 : 0)), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, data});
}

// A FLAC picture block: type 3, MIME length and MIME, description length and description, then
// width, height, depth, colour count and data length (all 32-bit big-endian) before the data.
Bytes pictureData(const Bytes& image, std::string_view mime = "image/jpeg", std::string_view description = "Cover") {
  return cat({be32(3), be32(uint32_t(mime.size())), text(mime), be32(uint32_t(description.size())), text(description),
              be32(500), be32(500), be32(24), be32(0), be32(uint32_t(image.size())), image});
}

Bytes streamInfo() { return block(0, false, Bytes(34, 0x11)); }

// "fLaC", the blocks, then 50 bytes standing in for audio after the metadata.
Bytes flac(std::initializer_list<Bytes> blocks) { return cat({text("fLaC"), cat(blocks), Bytes(50, 0xF8)}); }

}  // namespace

TEST(FlacCover, TheFirstPictureBlockDecides) {
  const Bytes one = picture('1'), two = picture('2');
  Bytes broken = pictureData(one);
  // Byte 7 is the low byte of the MIME length, which occupies bytes 4 to 7.
  broken[7] = 200;  // a MIME length past the block
  Bytes truncated = flac({streamInfo(), block(6, true, pictureData(one))});
  // Cutting 60 bytes removes the 50 trailing bytes and the last 10 bytes of the picture, so the
  // block's declared length overruns the file.
  truncated.resize(truncated.size() - 60);
  // A picture block placed after a block flagged as last is not read, and a first picture block
  // that is malformed ends the search even when a good one follows.
  check({
      {"after stream info", flac({streamInfo(), block(4, false, Bytes(9, 1)), block(6, true, pictureData(one))}), one},
      {"first of two", flac({streamInfo(), block(6, false, pictureData(one)), block(6, true, pictureData(two))}), one},
      {"malformed first", flac({streamInfo(), block(6, false, broken), block(6, true, pictureData(two))}), std::nullopt},
      {"after the last block", flac({block(0, true, Bytes(34, 0)), block(6, true, pictureData(one))}), std::nullopt},
      {"block cut short", truncated, std::nullopt},
      {"empty picture block", flac({streamInfo(), block(6, true, {})}), std::nullopt},
      {"no picture", flac({streamInfo(), block(1, true, Bytes(100, 0))}), std::nullopt},
  });
}

TEST(FlacCover, ExaminesAtMost64Headers) {
  const Bytes image = picture('P');
  // With 63 blocks in front, the picture block is the 64th header and is found; with 64 it would
  // be the 65th, past the limit.
  for (int padding : {63, 64}) {
    Bytes file = text("fLaC");
    for (int i = 0; i < padding; ++i) file = cat({file, block(1, false, Bytes(3, 0))});
    file = cat({file, block(6, true, pictureData(image))});
    EXPECT_EQ(cover(file).has_value(), padding == 63) << padding;
  }
}

TEST(FlacCover, AnId3TagInFrontIsReadInstead) {
  const Bytes tagged = picture('T'), inFlac = picture('F');
  const Bytes body = flac({streamInfo(), block(6, true, pictureData(inFlac))});
  check({
      {"tag with picture", cat({id3(3, 0, pictureFrame(3, 3, tagged)), body}), tagged},
      {"tag without picture", cat({id3(3, 0, frame(3, "TIT2", Bytes{0, 'x'})), body}), std::nullopt},
  });
}

TEST(FlacPicture, BoundsEveryLength) {
  const Bytes img = {1, 2, 3};
  struct PictureCase {
    std::string name;
    Bytes data;
    std::optional<Bytes> want;
  };
  // With MIME "a" and description "bc" the offsets are: MIME length at 4, description length at 9,
  // picture length at 31, data at 35, for 38 bytes in all.
  const Bytes good = pictureData(img, "a", "bc");  // 32 + 1 + 2 + 3 bytes
  auto with = [&](size_t at, uint32_t value) {
    Bytes d = good;
    const Bytes v = be32(value);
    std::copy(v.begin(), v.end(), d.begin() + static_cast<std::ptrdiff_t>(at));
    return d;
  };
  // A picture length of 4 asks for one byte more than the three that remain, and a length of 0 is
  // refused as well.
  const std::vector<PictureCase> cases = {
      {"exact", good, img},
      {"trailing bytes ignored", cat({good, Bytes{9, 9}}), img},
      {"empty mime and description", pictureData(img, "", ""), img},
      {"under 8 bytes", Bytes(7, 0), std::nullopt},
      {"mime past the end", with(4, 30), std::nullopt},
      {"mime length huge", with(4, 0xFFFFFFFFu), std::nullopt},
      {"description past the end", with(9, 7), std::nullopt},
      {"description length huge", with(9, 0xFFFFFFF0u), std::nullopt},
      {"picture length zero", with(31, 0), std::nullopt},
      {"picture one byte long", with(31, 4), std::nullopt},
      {"picture length huge", with(31, 0xFFFFFFFFu), std::nullopt},
  };
  for (const PictureCase& c : cases) {
    const auto got = kelvaro::flacPicture(c.data);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) { EXPECT_EQ(Bytes(got->begin(), got->end()), *c.want) << c.name; }
  }
}

// MP4 -------------------------------------------------------------------------------

namespace {

// box writes a 32-bit size that includes its 8-byte header. box64 writes size 1, then a 64-bit
// size that includes its 16-byte header. box0 writes size 0, meaning the box runs to the end of
// whatever encloses it.
Bytes box(std::string_view type, const Bytes& contents) { return cat({be32(uint32_t(contents.size() + 8)), text(type), contents}); }
Bytes box64(std::string_view type, const Bytes& contents) { return cat({be32(1), text(type), be64(contents.size() + 16), contents}); }
Bytes box0(std::string_view type, const Bytes& contents) { return cat({be32(0), text(type), contents}); }

Bytes ftyp() { return box("ftyp", cat({text("M4A "), be32(0), text("M4A isommp42")})); }
// A data box of 16 header bytes (size, "data", type indicator 13, locale 0) followed by the image.
Bytes dataBox(const Bytes& image) { return cat({be32(uint32_t(image.size() + 16)), text("data"), be32(13), be32(0), image}); }
// meta is a full box: four bytes of version and flags come before its children. The test without
// them expects no picture.
Bytes fullMeta(const Bytes& children) { return box("meta", cat({be32(0), box("hdlr", Bytes(25, 0)), children})); }
Bytes ilstWithCover(const Bytes& image) {
  return box("ilst", cat({box("\xA9nam", box("data", cat({be32(1), be32(0), text("Song")}))), box("covr", dataBox(image))}));
}
Bytes m4a(const Bytes& image) {
  return cat({ftyp(), box("free", Bytes(8, 0)),
              box("moov", cat({box("mvhd", Bytes(100, 0)), box("udta", fullMeta(ilstWithCover(image)))})),
              box("mdat", Bytes(64, 0x55))});
}

}  // namespace

TEST(Mp4Cover, FollowsTheItemListToTheCover) {
  const Bytes image = picture('M'), second = picture('S');
  const Bytes moov = box("moov", box("udta", fullMeta(ilstWithCover(image))));
  // The inner udta declares 0x7FFFFFFF bytes, far past its parent; only this moov is given up, and
  // the good moov after it is still read.
  const Bytes brokenMoov = box("moov", cat({be32(0x7FFFFFFF), text("udta")}));
  const Bytes shallow = box("covr", dataBox(image));
  // Wraps the covr box in `levels` moov boxes: a cover at depth 6 is still found, at depth 7 it is
  // not.
  auto nested = [&](int levels) {
    Bytes b = shallow;
    for (int i = 0; i < levels; ++i) b = box("moov", b);
    return cat({ftyp(), b});
  };
  check({
      {"m4a", m4a(image), image},
      {"64-bit size", cat({ftyp(), box64("moov", box("udta", fullMeta(box64("ilst", box("covr", dataBox(image))))))}), image},
      {"size 0 to the end of the file", cat({ftyp(), box("free", Bytes(3, 0)), box0("moov", box("udta", fullMeta(ilstWithCover(image))))}), image},
      {"size 0 to the end of its parent", cat({ftyp(), box("moov", box("udta", box("meta", cat({be32(0), box0("ilst", box("covr", dataBox(image)))})))), box("mdat", Bytes(9, 0))}), image},
      {"data box of 16 bytes only", cat({ftyp(), box("moov", box("udta", fullMeta(box("ilst", box("covr", dataBox({}))))))}), std::nullopt},
      {"meta without version and flags", cat({ftyp(), box("moov", box("udta", box("meta", ilstWithCover(image))))}), std::nullopt},
      {"broken level ends only itself", cat({ftyp(), brokenMoov, moov}), image},
      {"box past the end of the file", cat({ftyp(), be32(4000), text("moov")}), std::nullopt},
      {"box smaller than its header", cat({ftyp(), be32(7), text("moov"), moov}), std::nullopt},
      {"64-bit size smaller than its header", cat({ftyp(), be32(1), text("moov"), be64(15), moov}), std::nullopt},
      {"64-bit size huge", cat({ftyp(), be32(1), text("moov"), be64(~uint64_t{0}), moov}), std::nullopt},
      {"covr at depth 6", nested(6), image},
      {"covr at depth 7", nested(7), std::nullopt},
      {"first covr answers", cat({ftyp(), box("covr", dataBox(second)), moov}), second},
      {"not ftyp", cat({box("free", Bytes(8, 0)), moov}), std::nullopt},
  });
}

namespace {

// A file of `size` bytes: `head`, then zeros. It can stand for a file larger than memory.
class SparseSource final : public OpenFile {
 public:
  // readAt returns `head` and then zeros up to size_, and 0 bytes at or past the end; size() can
  // be made to fail.
  SparseSource(Bytes head, uint64_t size, bool sizeFails = false) : head_(std::move(head)), size_(size), sizeFails_(sizeFails) {}
  std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> into) override {
    if (offset >= size_) return size_t{0};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(into.size(), size_ - offset));
    for (size_t i = 0; i < n; ++i) into[i] = offset + i < head_.size() ? head_[offset + i] : 0;
    return n;
  }
  std::optional<uint64_t> size() override {
    if (sizeFails_) return std::nullopt;
    return size_;
  }

 private:
  Bytes head_;
  uint64_t size_;
  bool sizeFails_;
};

class FailingSource final : public OpenFile {
 public:
  // Every read fails while size() still succeeds.
  std::optional<size_t> readAt(uint64_t, std::span<uint8_t>) override { return std::nullopt; }
  std::optional<uint64_t> size() override { return 100; }
};

}  // namespace

TEST(Mp4Cover, LimitsTheImageTo16MiB) {
  for (uint64_t length : {uint64_t{0xFFFFFF}, uint64_t{0x1000000}}) {
    // The covr box is a 16-byte 64-bit header, a 16-byte data header and `length` image bytes.
    // 0xFFFFFF bytes are accepted, while 0x1000000 (16 MiB) is refused.
    const uint64_t covr = 16 + 16 + length;
    const Bytes head = cat({ftyp(), be32(1), text("covr"), be64(covr), be32(uint32_t(length + 16)), text("data"), be32(13), be32(0)});
    SparseSource source(head, ftyp().size() + covr);
    const auto found = kelvaro::coverArt(source);
    EXPECT_EQ(found.has_value(), length == 0xFFFFFF) << length;
    if (found) { EXPECT_EQ(found->bytes().size(), length); }
  }
}

TEST(CoverArt, AnswersNoneForUnreadableFiles) {
  FailingSource failing;
  EXPECT_FALSE(kelvaro::coverArt(failing));
  // The same readable bytes give nothing when size() fails, but give a picture when it succeeds.
  SparseSource noSize(m4a(picture('M')), m4a(picture('M')).size(), true);
  EXPECT_FALSE(kelvaro::coverArt(noSize));
  SparseSource withSize(m4a(picture('M')), m4a(picture('M')).size());
  EXPECT_TRUE(kelvaro::coverArt(withSize));
  check({
      {"empty", {}, std::nullopt},
      {"ID", text("ID"), std::nullopt},
      {"fLa", text("fLa"), std::nullopt},
      {"just fLaC", text("fLaC"), std::nullopt},
      {"ftyp only", cat({be32(0), text("ftyp")}), std::nullopt},
      {"ogg", cat({text("OggS"), Bytes(60, 0)}), std::nullopt},
  });
}

TEST(CoverArt, SurvivesEveryCutOfAValidFile) {
  const Bytes image = picture('C', 64);
  const std::vector<Bytes> files = {
      id3(3, 0x40 | 0x80, cat({be32(2), Bytes{0, 0}, unsynchronise(pictureFrame(3, 3, image))})),
      id3(2, 0, pictureFrame(2, 4, image)),
      id3(4, 0, cat({frame(4, "APIC", apicBody(4, 1, 3, Bytes{0xFF, 0xFE, 0x41, 0, 0, 0}, image))})),
      flac({streamInfo(), block(6, true, pictureData(image))}),
      m4a(image),
  };
  for (const Bytes& file : files) {
    ASSERT_TRUE(cover(file) == image);
    // Each prefix of the file, from empty up to one byte short of the whole, is read in turn.
    for (size_t n = 0; n < file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      const auto got = cover(cut);
      // Cut after the picture (in the audio that follows) the picture is still whole;
      // any earlier cut yields nothing rather than a part of it.
      if (got) { EXPECT_TRUE(*got == image) << n; }
    }
  }
}
