// The category table (extension to category) and the two sets of folder names that
// mark system areas.
#pragma once

#include <array>
#include <string_view>

namespace kelvaro {

inline constexpr std::array<std::string_view, 6> kCategories = {"images", "video", "audio", "docs", "archives", "apps"};

// The category of a file name from its last extension, letter case ignored; "" for none.
std::string_view catOf(std::string_view name);

// Each given a name already lower-cased.
bool isManagedFolder(std::string_view lowerName);  // a system area wherever it lies
bool isSystemFolder(std::string_view lowerName);   // a system area directly in a scan root

// Number of extensions in the category table.
size_t categoryTableSize();

}  // namespace kelvaro
