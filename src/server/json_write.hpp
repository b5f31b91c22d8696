// The JSON text of a reply. Objects come out in their stored order: a record is built
// field by field, a map has its keys in ascending byte order (byteOrdered, or a
// nlohmann::json, whose objects are sorted that way already). Strings go through
// json::appendString (markup characters, U+2028/U+2029 and broken UTF-8 escaped);
// integers are plain decimals.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kelvaro::json {

void appendValue(std::string& out, const nlohmann::ordered_json& v);
void appendValue(std::string& out, const nlohmann::json& v);
std::string write(const nlohmann::ordered_json& v);
std::string write(const nlohmann::json& v);

// The object with its members sorted by key in byte order (not recursive: members
// that are records keep their own order). Other values come back unchanged.
nlohmann::ordered_json byteOrdered(nlohmann::ordered_json obj);

}  // namespace kelvaro::json
