/*
 * Builds the wording of the stored-form errors as plain strings; nothing here throws or keeps
 * state. A caller usually makes the pieces first, the found value with describe and the expected
 * one with text such as with_count gives, then passes both to a function like invalid_type, which
 * only joins them. The unknown-name functions list the accepted names through one_of.
 */
#include "quelmar/ifc/stored_form_errors.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/base/utf8_check.hpp"

namespace quelmar::stored_form {

std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

namespace {

// Quotes a text as the texts show strings: backslash escapes for quotes,
// backslashes and control characters.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass the test for
    // control characters below; as unsigned it is copied through unchanged.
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
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe(const MsgpackTree& tree, const MsgpackNode& node) {
  switch (node.kind) {
    case MsgpackKind::Nil: return "unit value";
    case MsgpackKind::Bool: return node.b ? "boolean `true`" : "boolean `false`";
    case MsgpackKind::Uint: return fmt::format("integer `{}`", node.u);
    case MsgpackKind::Int: return fmt::format("integer `{}`", node.i);
    case MsgpackKind::F32:
    case MsgpackKind::F64: return "floating point `" + float_text(node.f) + "`";
    case MsgpackKind::Str: {
      const std::string_view s = tree.bytes_of(node);
      // Only well-formed UTF-8 is quoted; other string bytes are described just as a Bin node is,
      // so raw bytes never enter the text.
      if (is_valid_utf8(s)) return "string " + quoted(s);
      return "byte array";
    }
    case MsgpackKind::Bin: return "byte array";
    case MsgpackKind::Array: return "sequence";
    case MsgpackKind::Map: return "map";
    case MsgpackKind::Ext: return "newtype struct";
  }
  // Reached only when the kind matches no case above, since each of them returns.
  return "unit value";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t count, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", count, expected);
}

std::string with_count(std::string_view description, std::size_t fields) {
  return fmt::format("{} with {} element{}", description, fields, fields == 1 ? "" : "s");
}

std::string in_sequence(std::size_t count) {
  return fmt::format("{} element{} in sequence", count, count == 1 ? "" : "s");
}

std::string array_incorrect_length(std::size_t expected) {
  return fmt::format("array had incorrect length, expected {}", expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

// Names appear in the order given, so a table's order shows in the message. Two names are joined
// by "or"; "one of" starts at three.
std::string one_of(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

// Only the name that was read is made valid UTF-8; the accepted names go in as they stand.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
  return fmt::format("unknown variant `{}`, expected {}", to_utf8_lossy(name), one_of(variants));
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> fields) {
  return fmt::format("unknown field `{}`, expected {}", to_utf8_lossy(name), one_of(fields));
}

}  // namespace quelmar::stored_form
