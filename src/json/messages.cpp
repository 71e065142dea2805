/*
 * Builds the wording of data errors for the record readers. Type and value mismatches share one
 * path: found_text describes the value that was met, and the caller's expected text is pasted in
 * unchanged. The results are bare messages without a position.
 */
#include "src/json/messages.hpp"

#include <fmt/format.h>

#include "src/json/number_text.hpp"

namespace dorvek::json {
namespace {

// The text between the double quotes of "string \"...\"": quote, backslash and
// control characters escaped so that the message stays on one line.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string found_text(const Found& found) {
  switch (found.kind) {
    case Found::Kind::Null: return "null";
    case Found::Kind::Bool: return found.boolean ? "boolean `true`" : "boolean `false`";
    case Found::Kind::U64: return fmt::format("integer `{}`", found.u64);
    case Found::Kind::I64: return fmt::format("integer `{}`", found.i64);
    case Found::Kind::F64: {
      // format_double reports how much it wrote, and only that length of the buffer is used.
      char text[kMaxDoubleText];
      const std::size_t n = format_double(text, found.f64, ExponentSign::NegativeOnly);
      return fmt::format("floating point `{}`", std::string_view(text, n));
    }
    // The quotes are part of the text, so an empty string still shows as a pair of quotes.
    case Found::Kind::Str: {
      std::string out = "string ";
      append_quoted(out, found.text);
      return out;
    }
    case Found::Kind::Seq: return "sequence";
    case Found::Kind::Map: return "map";
    case Found::Kind::UnitVariant: return "unit variant";
  }
  // Reached only if kind holds a number outside the enumeration. Leaving out a default case lets
  // the compiler warn when a new kind is not handled above.
  return {};
}

std::string invalid_type_message(const Found& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found_text(found), expected);
}

std::string invalid_value_message(const Found& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found_text(found), expected);
}

std::string missing_field_message(std::string_view key) {
  return fmt::format("missing field `{}`", key);
}

std::string duplicate_field_message(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string invalid_length_message(std::uint64_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

// The wording depends on how many names there are, and they appear in the order given, so
// reordering an enumeration's names changes the message.
std::string unknown_variant_message(std::string_view text,
                                    std::span<const std::string_view> names) {
  std::string out = fmt::format("unknown variant `{}`, expected ", text);
  if (names.empty()) {
    out += "no variants";  // an enumeration without variants accepts nothing
  } else if (names.size() == 1) {
    out += fmt::format("`{}`", names[0]);
  } else if (names.size() == 2) {
    out += fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) out += ", ";
      out += fmt::format("`{}`", names[i]);
    }
  }
  return out;
}

}  // namespace dorvek::json
