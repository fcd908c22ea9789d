// The one failure type of the libraries: a code and a message for the user.
//
// Libraries return std::expected<T, Error> and never throw. `code` is the library's own number
// for the failure (a result code the file format or a caller relies on, or 0 where only the text
// matters); `message` names the file, the field and the byte offset where they matter, and says
// what to do next. Front ends turn an Error into their own exit status or message box.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace corvane {

struct Error {
  int code = 0;
  std::string message;

  bool operator==(const Error&) const = default;
};

// Shorthand for the failure branch: `return Fail(4, "cannot read ...");`.
inline std::unexpected<Error> Fail(int code, std::string message) {
  return std::unexpected(Error{code, std::move(message)});
}
inline std::unexpected<Error> Fail(std::string message) {
  return Fail(0, std::move(message));
}
// Passes on a failure received from a callee: `if (!file) return Fail(file.error());`.
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

template <typename T>
using Result = std::expected<T, Error>;

// The integer result of a function whose result the product fixes as an int: 0 on success,
// else the Error's code, with its message in *message when given.
template <typename T>
int CodeOf(const Result<T>& result, std::string* message) {
  if (result) return 0;
  if (message != nullptr) *message = result.error().message;
  return result.error().code;
}

}  // namespace corvane
