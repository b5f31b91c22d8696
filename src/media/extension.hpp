// How media files are told apart by name.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// The text after the path's last ".", in ASCII lower case; the whole path when it has
// no ".".
inline std::string lowerExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

}  // namespace kelvaro
