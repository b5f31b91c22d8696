// Errors are values: an operation that can fail returns Result<T>, whose error is a
// short text (the platform's message for OS failures, a user-facing sentence for
// endpoint errors). Nothing in the program throws across a module boundary.
#pragma once

#include <expected>
#include <string>

namespace kelvaro {

struct Error {
  std::string text;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(Error{std::move(text)}); }

}  // namespace kelvaro
