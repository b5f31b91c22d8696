// The page: the embedded template filled in once with the session's values.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

struct PageValues {
  std::string_view token;
  std::string_view emblemPng;  // raw picture bytes
  std::string_view logoWebp;
  std::string_view title;
  std::string_view version;
  char separator;
};

// Replaces every occurrence of each placeholder, in this order, each step working on
// the result of the one before: __TOKEN__, __EMBLEM__ (a PNG data address), __LOGO__
// (a WebP data address), __TITLE__, __VERSION__, __SEP__ (the separator with every
// backslash doubled, for a string literal of the page's script).
std::string fillPage(std::string_view tmpl, const PageValues& v);

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace kelvaro
