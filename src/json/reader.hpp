#pragma once

// The strict JSON reader (RFC 8259: no comments, no trailing commas, no NaN)
// that every record codec and the generic value read through.
//
// It is ours rather than a library's because the stored formats fix the exact
// error texts with line and column, the nesting budget and the
// duplicate-field rule, and because records are read straight into their C++
// fields without building a generic value first; no Debian JSON library gives
// both.
//
// A reader works on one whole input held in memory (read in place, never
// copied). Every string is checked as UTF-8 while it is read. Failures are
// sticky: the first error is kept, every reading call returns false from then
// on, and the caller only passes the false up. Record codecs normally never
// touch the reader directly (see record.hpp); custom codecs use the calls below.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "src/json/error.hpp"
#include "src/json/messages.hpp"

namespace dorvek::json {

// A number as the reader met it: an unsigned integer when written without
// fraction or exponent and not negative, a signed one when negative, else (or
// when too large for both) a double.
struct JsonNumber {
  enum class Kind : std::uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  double f64 = 0.0;

  Found found() const {
    switch (kind) {
      case Kind::U64: return Found::of_u64(u64);
      case Kind::I64: return Found::of_i64(i64);
      case Kind::F64: return Found::of_f64(f64);
    }
    return {};
  }
  double as_double() const {
    switch (kind) {
      case Kind::U64: return static_cast<double>(u64);
      case Kind::I64: return static_cast<double>(i64);
      case Kind::F64: return f64;
    }
    return 0.0;
  }
};

// "u8", "i64", ... as the messages name integer types.
template <std::integral I>
constexpr std::string_view integer_type_word() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

class JsonReader {
 public:
  // At most 127 arrays and objects open at once, counting the root.
  static constexpr int kNestingBudget = 128;

  explicit JsonReader(std::string_view input)
      : begin_(input.data()), cur_(begin_), end_(begin_ + input.size()) {}
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  bool failed() const { return failed_; }
  const JsonError& error() const { return error_; }

  // Skips space, tab, line feed and carriage return; returns the next byte, or
  // -1 at the end of the input.
  int peek() {
    while (cur_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*cur_);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\r' && c != '\t')) return c;
      ++cur_;
    }
    return -1;
  }

  // ---- scalars; each skips whitespace first --------------------------------
  bool read_bool(bool& out);
  // The decoded text stays valid until the next string or key is read.
  bool read_string(std::string_view& out, std::string_view expected = "a string");
  // Any number; `expected` names the type in the invalid-type message.
  bool read_number(JsonNumber& out, std::string_view expected);
  template <std::integral I>
  requires(!std::same_as<I, bool>) bool read_integer(
      I& out, std::string_view expected = integer_type_word<I>());
  // Any number, integers included.
  bool read_f64(double& out, std::string_view expected = "f64");
  // The literal `null` (a misspelling fails with "expected ident").
  bool read_null();

  // ---- arrays ---------------------------------------------------------------
  // Iteration state of one open array or object.
  struct Seq {
    bool first = true;
  };
  enum class Step : std::uint8_t { Error, End, Item };

  // Requires `[` (else "invalid type: ..., expected <expected>") and takes one
  // unit of the nesting budget.
  bool begin_array(std::string_view expected);
  // Item: an element starts here. End: `]` was consumed and the unit given
  // back. Error: see error().
  Step next_element(Seq& seq);
  // After the last element a fixed-length form wants: `]` must follow
  // ("trailing characters" for a further element, "trailing comma").
  bool end_fixed_array();

  // ---- objects --------------------------------------------------------------
  bool begin_object(std::string_view expected);
  // Item: positioned at a member key's opening quote; read it with read_key or
  // read_integer_key. End: `}` was consumed and the unit given back.
  Step next_key(Seq& seq);
  // The key text and its colon.
  bool read_key(std::string_view& key);
  // A key holding a decimal integer ("17", "-3") and its colon.
  template <std::integral I>
  bool read_integer_key(I& out, std::string_view expected = integer_type_word<I>());

  // Closes an object that must hold exactly one member (the object form of an
  // enumeration value): `}` must follow, anything else is "expected value".
  bool end_single_member_object();

  // Reads and drops one value of any kind, with every syntax check.
  bool skip_value();
  // Only whitespace may follow the root value.
  bool finish();

  // ---- failures; each keeps the first error and returns false ---------------
  // At the next byte (or the end): syntax errors.
  bool fail_syntax(std::string_view message);
  // At the last byte consumed: data errors about the value just read.
  bool fail_here(std::string message);
  // At the end of the key last read ("duplicate field").
  bool fail_at_key(std::string message);
  // "invalid type: <the value that starts here>, expected <expected>"; a
  // syntax error in that value wins.
  bool fail_invalid_type(std::string_view expected);

  // Byte offset, for readers that look at an object twice (internally tagged
  // enumerations). rewind() takes an offset the reader was at before.
  std::size_t offset() const { return static_cast<std::size_t>(cur_ - begin_); }
  // The whole input, for a reader that keeps a value's own text (offset()
  // before and after skip_value()).
  std::string_view input() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  void rewind(std::size_t offset) { cur_ = begin_ + offset; }

 private:
  bool enter();
  void leave() { ++budget_; }
  bool fail_at_index(std::size_t index, std::string message);
  bool scan_string(std::string_view& out);
  bool scan_escape(const char*& p);
  bool scan_number(JsonNumber& out);
  bool scan_ident(std::string_view rest);
  bool fail_integer_range(const JsonNumber& number, std::string_view expected);
  bool begin_integer_key(JsonNumber& out);
  bool end_integer_key();
  bool skip_container(char open);

  template <std::integral I>
  bool number_to_integer(const JsonNumber& n, I& out, std::string_view expected) {
    if (n.kind == JsonNumber::Kind::F64)
      return fail_here(invalid_type_message(n.found(), expected));
    if (n.kind == JsonNumber::Kind::U64) {
      if (n.u64 > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        return fail_integer_range(n, expected);
      }
      out = static_cast<I>(n.u64);
      return true;
    }
    if constexpr (std::is_signed_v<I>) {
      if (n.i64 >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
        out = static_cast<I>(n.i64);
        return true;
      }
    }
    return fail_integer_range(n, expected);
  }

  const char* begin_;
  const char* cur_;
  const char* end_;
  int budget_ = kNestingBudget;
  bool failed_ = false;
  std::size_t key_end_ = 0;
  std::string scratch_;
  JsonError error_;
};

template <std::integral I>
requires(!std::same_as<I, bool>) bool JsonReader::read_integer(I& out, std::string_view expected) {
  const int c = peek();
  if (c == '-' || (c >= '0' && c <= '9')) {
    JsonNumber n;
    return scan_number(n) && number_to_integer(n, out, expected);
  }
  if (c < 0) return fail_syntax("EOF while parsing a value");
  return fail_invalid_type(expected);
}

template <std::integral I>
bool JsonReader::read_integer_key(I& out, std::string_view expected) {
  JsonNumber n;
  return begin_integer_key(n) && number_to_integer(n, out, expected) && end_integer_key();
}

}  // namespace dorvek::json
