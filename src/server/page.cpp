/*
 * Builds the session's page by plain substring replacement, turning the two pictures into Base64
 * data addresses; each of the six replaceAll passes copies the whole page once.
 */
#include "server/page.hpp"

#include <openssl/evp.h>

#include <climits>

namespace kelvaro {
namespace {

// Matches are non-overlapping and found left to right, and the search resumes after each inserted
// `to`: for "aaa" with from "aa", only the first two letters are replaced.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out;
  // Four characters per started 3-byte group, plus room for the zero: 4 bytes make 2 groups, so 8
  // + 1.
  out.resize((bytes.size() + 2) / 3 * 4 + 1);  // EVP_EncodeBlock ends with a zero
  size_t written = 0;
  // EVP_EncodeBlock takes an int length; go in whole 3-byte groups to stay far below it.
  constexpr size_t kChunk = 3 * (1 << 20);
  // Every chunk but the last is a multiple of 3, so no padding appears mid-output and the pieces
  // join into one encoding; `written` excludes each call's zero, so the next chunk overwrites it.
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    size_t n = std::min(kChunk, bytes.size() - at);
    written += size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                      reinterpret_cast<const unsigned char*>(bytes.data() + at), int(n)));
  }
  out.resize(written);
  return out;
}

std::string fillPage(std::string_view tmpl, const PageValues& v) {
  std::string sep(1, v.separator);
  if (v.separator == '\\') sep = "\\\\";
  std::string page = replaceAll(tmpl, "__TOKEN__", v.token);
  page = replaceAll(page, "__EMBLEM__", "data:image/png;base64," + base64(v.emblemPng));
  page = replaceAll(page, "__LOGO__", "data:image/webp;base64," + base64(v.logoWebp));
  page = replaceAll(page, "__TITLE__", v.title);
  page = replaceAll(page, "__VERSION__", v.version);
  page = replaceAll(page, "__SEP__", sep);
  return page;
}

}  // namespace kelvaro
