// The page template and its two pictures, compiled into the program from src/web at
// build time (a generated source file).
#pragma once

#include <string_view>

namespace kelvaro::assets {

std::string_view pageTemplate();  // page.html
std::string_view emblemPng();     // emblem.png
std::string_view logoWebp();      // logo.webp

}  // namespace kelvaro::assets
