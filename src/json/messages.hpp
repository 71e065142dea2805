#pragma once

// The data-error texts of the record readers: what was found, what was
// expected. Kept in one place because every reader builds them the same way and
// callers compare them verbatim.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dorvek::json {

// A value as the messages describe it ("integer `5`", "map", ...).
struct Found {
  enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, Str, Seq, Map, UnitVariant };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  double f64 = 0.0;
  std::string_view text;

  static Found null() { return {}; }
  static Found of_bool(bool b) {
    Found f;
    f.kind = Kind::Bool;
    f.boolean = b;
    return f;
  }
  static Found of_u64(std::uint64_t v) {
    Found f;
    f.kind = Kind::U64;
    f.u64 = v;
    return f;
  }
  static Found of_i64(std::int64_t v) {
    Found f;
    f.kind = Kind::I64;
    f.i64 = v;
    return f;
  }
  static Found of_f64(double v) {
    Found f;
    f.kind = Kind::F64;
    f.f64 = v;
    return f;
  }
  static Found of_str(std::string_view s) {
    Found f;
    f.kind = Kind::Str;
    f.text = s;
    return f;
  }
  static Found of_kind(Kind k) {
    Found f;
    f.kind = k;
    return f;
  }
  static Found seq() { return of_kind(Kind::Seq); }
  static Found map() { return of_kind(Kind::Map); }
  static Found unit_variant() { return of_kind(Kind::UnitVariant); }
};

// "null", "boolean `true`", "integer `5`", "floating point `2.5`", "string \"abc\"",
// "sequence", "map", "unit variant".
std::string found_text(const Found& found);

std::string invalid_type_message(const Found& found, std::string_view expected);
std::string invalid_value_message(const Found& found, std::string_view expected);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
std::string invalid_length_message(std::uint64_t length, std::string_view expected);
// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
std::string unknown_variant_message(std::string_view text, std::span<const std::string_view> names);

}  // namespace dorvek::json
