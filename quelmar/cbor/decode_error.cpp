#include "quelmar/cbor/decode_error.hpp"

#include <fmt/format.h>

namespace quelmar::cbor {

namespace {
// Backslash escapes for a message shown inside double quotes, so a quote or
// a control character from the input cannot break the error's text form.
void append_escaped(std::string& out, const std::string& message) {
  for (const char c : message) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", u);
        } else {
          out.push_back(c);
        }
    }
  }
}
}  // namespace

std::string DecodeError::display() const {
  switch (kind_) {
    case DecodeErrorKind::Io:
      return "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })";
    case DecodeErrorKind::Syntax: return fmt::format("Syntax({})", offset_.value_or(0));
    case DecodeErrorKind::RecursionLimitExceeded: return "RecursionLimitExceeded";
    case DecodeErrorKind::Semantic: break;
  }
  std::string out = "Semantic(";
  out += offset_ ? fmt::format("Some({})", *offset_) : std::string("None");
  out += ", \"";
  append_escaped(out, message_);
  out += "\")";
  return out;
}

}  // namespace quelmar::cbor
