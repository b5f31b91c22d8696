// Errors are values: an operation that can fail returns Result<T>, whose error is a
// short text (the platform's message for OS failures, a user-facing sentence for
// endpoint errors). Nothing in the program throws across a module boundary.
#pragma once

#include <string>
#include <utility>
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
#endif

namespace kelvaro {

struct Error {
  std::string text;
};

#if defined(__cpp_lib_expected)

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(Error{std::move(text)}); }

#else

// The fuzzing compiler's standard library lacks std::expected; it gets the part of it
// that this program uses, with the same meaning.
struct Failure {
  Error error;
};

template <class T = void>
class Result {
 public:
  Result() = default;
  Result(T v) : ok_(true), value_(std::move(v)) {}
  Result(Failure f) : ok_(false), error_(std::move(f.error)) {}
  explicit operator bool() const { return ok_; }
  bool has_value() const { return ok_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() { return value_; }
  const Error& error() const { return error_; }

 private:
  bool ok_ = true;
  T value_{};
  Error error_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure f) : ok_(false), error_(std::move(f.error)) {}
  explicit operator bool() const { return ok_; }
  bool has_value() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  bool ok_ = true;
  Error error_;
};

inline Failure fail(std::string text) { return Failure{Error{std::move(text)}}; }

#endif

}  // namespace kelvaro
