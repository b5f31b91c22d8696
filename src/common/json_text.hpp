// JSON string writing as the page and the settings file expect it: besides the usual
// escapes, "<", ">" and "&" become \u003c, \u003e and \u0026 (so a value can never
// close a script or start markup), U+2028 and U+2029 are escaped, and every byte that
// is not part of valid UTF-8 becomes \ufffd.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro::json {

void appendString(std::string& out, std::string_view s);
std::string quote(std::string_view s);

}  // namespace kelvaro::json
