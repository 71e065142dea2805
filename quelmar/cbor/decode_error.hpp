#pragma once

// The error of a CBOR decode. Its text form is what stored-block readers hand
// on to the user and to callers that match it, so it is fixed:
//   Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" })
//   Syntax(12)
//   Semantic(None, "missing field `names`")   Semantic(Some(40), "expected bool")
//   RecursionLimitExceeded

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace quelmar::cbor {

enum class DecodeErrorKind : std::uint8_t {
  Io = 0,                      // the input ends inside a data item
  Syntax = 1,                  // not well-formed CBOR, or text that is not UTF-8
  Semantic = 2,                // a well-formed item that does not fit where it stands
  RecursionLimitExceeded = 3,  // the nesting budget is used up
};

class DecodeError {
 public:
  static DecodeError end_of_input() { return DecodeError(DecodeErrorKind::Io, std::nullopt, {}); }
  static DecodeError syntax(std::size_t offset) {
    return DecodeError(DecodeErrorKind::Syntax, offset, {});
  }
  static DecodeError semantic(std::string message,
                              std::optional<std::size_t> offset = std::nullopt) {
    return DecodeError(DecodeErrorKind::Semantic, offset, std::move(message));
  }
  static DecodeError recursion_limit() {
    return DecodeError(DecodeErrorKind::RecursionLimitExceeded, std::nullopt, {});
  }

  DecodeErrorKind kind() const { return kind_; }
  // Byte offset of the item head at fault: always for Syntax, for Semantic
  // only where the message says which item (a boolean position).
  std::optional<std::size_t> offset() const { return offset_; }
  // The Semantic message, e.g. "invalid type: string, expected integer".
  const std::string& message() const { return message_; }
  std::string display() const;

  friend bool operator==(const DecodeError&, const DecodeError&) = default;

 private:
  DecodeError(DecodeErrorKind kind, std::optional<std::size_t> offset, std::string message)
      : kind_(kind), offset_(offset), message_(std::move(message)) {}

  DecodeErrorKind kind_;
  std::optional<std::size_t> offset_;
  std::string message_;
};

template <class T>
using DecodeResult = std::expected<T, DecodeError>;

inline std::unexpected<DecodeError> fail(DecodeError error) {
  return std::unexpected<DecodeError>(std::move(error));
}

}  // namespace quelmar::cbor
