#pragma once

// The one error value of the JSON reader and writer. Reader messages are the
// texts that callers show (often inside a sentence of their own), so they stay
// exactly as they are.

#include <cstdint>
#include <expected>
#include <string>

namespace dorvek::json {

struct JsonError {
  std::string message;
  // Line from 1 and byte column within the line; line 0 means the error has no
  // position (I/O failures, writer refusals).
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  // "missing field `path` at line 1 column 57", or the bare message.
  std::string display() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

inline std::unexpected<JsonError> json_fail(std::string message) {
  return std::unexpected<JsonError>(JsonError{std::move(message), 0, 0});
}

}  // namespace dorvek::json
