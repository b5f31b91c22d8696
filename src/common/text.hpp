// Unicode helpers on UTF-8 text: simple (one-to-one) lower-case mapping and case
// folding, code point by code point, with an ASCII fast path. Bytes that are not valid
// UTF-8 pass through unchanged, so file names with broken encodings survive.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro::text {

// Unicode simple lower-case mapping.
std::string lower(std::string_view s);
// Unicode simple case folding.
std::string fold(std::string_view s);
// Equal after simple case folding.
bool equalFold(std::string_view a, std::string_view b);
// a begins with prefix after simple case folding of both.
bool hasPrefixFold(std::string_view a, std::string_view prefix);

}  // namespace kelvaro::text
