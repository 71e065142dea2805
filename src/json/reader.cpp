/*
 * Scans JSON text in place with one cursor, cur_. The typed reads peek at the next significant
 * byte, hand a matching value to a scan function and send a mismatch to fail_invalid_type, which
 * reads the wrong value so that the message can name it. Containers are walked by a begin call and
 * then next_element or next_key until End, with a unit of nesting budget taken on opening and
 * given back on closing. Failures end in fail_at_index, which derives line and column from the
 * cursor, so cur_ must stand at the right byte before a fail call.
 */
#include "src/json/reader.hpp"
#include "quelmar/base/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "src/json/utf8.hpp"

namespace dorvek::json {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end a plain run inside a string: quote, backslash, control
// characters and the start of every non-ASCII sequence (checked as UTF-8).
constexpr std::array<bool, 256> make_string_stops() {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  for (int c = 0x80; c < 0x100; ++c) stops[c] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}
constexpr std::array<bool, 256> kStringStops = make_string_stops();

// Eight bytes at a time: true when none of them is a string stop. Borrows in
// the subtraction can only flag bytes above a real hit, so a zero answer is
// exact.
inline bool plain_word(const char* p) {
  // The xor turns a quote or backslash into a zero byte, and subtracting one from zero sets its
  // high bit. The third term does the same for bytes below 0x20, and w itself supplies the high
  // bit of non-ASCII bytes. The caller guarantees eight readable bytes.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  const std::uint64_t hits = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                             ((w - kOnes * 0x20) & ~w) | w;
  return (hits & kHigh) == 0;
}

using quelmar::append_utf8;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal exponent of the first significant digit of a JSON number text that
// from_chars found out of range: positive means overflow, negative underflow.
// The two are hundreds of orders apart, so the sign is all that matters.
bool out_of_range_is_overflow(const char* p, const char* end) {
  // scan_number has already checked the grammar. 0.001e400 has its first digit at 10^-3, and -3 +
  // 400 is positive, so it overflows; 1e-400 gives 0 - 400, an underflow.
  if (*p == '-') ++p;
  long long position = 0;  // exponent of the first significant digit so far
  bool found = false;
  long long integer_digits = 0;
  for (; p < end && is_digit(*p); ++p) {
    if (*p != '0' || found) {
      if (!found) found = true;
      ++integer_digits;
    }
  }
  if (found) {
    position = integer_digits - 1;
  } else if (p < end && *p == '.') {
    ++p;
    long long zeros = 0;
    for (; p < end && *p == '0'; ++p) ++zeros;
    position = -(zeros + 1);
  }
  while (p < end && *p != 'e' && *p != 'E') ++p;
  long long exponent = 0;
  if (p < end) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < end && is_digit(*p); ++p) {
      // Digits stop counting once the value reaches a billion, so a long exponent cannot overflow
      // long long.
      if (exponent < 1'000'000'000LL) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

}  // namespace

bool JsonReader::fail_at_index(std::size_t index, std::string message) {
  // A later failure leaves the first error in place.
  if (failed_) return false;
  failed_ = true;
  const std::string_view all(begin_, static_cast<std::size_t>(end_ - begin_));
  index = std::min(index, all.size());
  const std::size_t newline = index == 0 ? std::string_view::npos : all.rfind('\n', index - 1);
  const std::size_t start_of_line = newline == std::string_view::npos ? 0 : newline + 1;
  const auto lines =
      std::count(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(start_of_line), '\n');
  error_ =
      JsonError{std::move(message), 1 + static_cast<std::uint64_t>(lines), index - start_of_line};
  return false;
}

bool JsonReader::fail_syntax(std::string_view message) {
  // The blamed byte is still unread, hence the one added; fail_here instead blames the byte before
  // the cursor.
  return fail_at_index(offset() + 1, std::string(message));
}

bool JsonReader::fail_here(std::string message) {
  return fail_at_index(offset(), std::move(message));
}

bool JsonReader::fail_at_key(std::string message) {
  return fail_at_index(key_end_, std::move(message));
}

bool JsonReader::enter() {
  // The budget starts at 128 and the 128th open container would bring it to 0, so 127 fit. The
  // refused unit is put back because no leave() will match it.
  if (--budget_ == 0) {
    ++budget_;
    return fail_syntax("recursion limit exceeded");
  }
  return true;
}

bool JsonReader::scan_ident(std::string_view rest) {
  // The caller has matched the first letter. The byte after the word is not examined: with "nullx"
  // this succeeds and the x is left for the next call.
  ++cur_;
  for (const char expected : rest) {
    if (cur_ == end_) return fail_syntax("EOF while parsing a value");
    if (*cur_ != expected) return fail_syntax("expected ident");
    ++cur_;
  }
  return true;
}

// p stands just past the backslash and is moved past the escape, while cur_ moves only on failure,
// to the byte to blame. The decoded text is appended to scratch_, where scan_string has already
// put what came before the escape.
bool JsonReader::scan_escape(const char*& p) {
  if (p == end_) {
    cur_ = end_;
    return fail_syntax("EOF while parsing a string");
  }
  const char c = *p++;
  switch (c) {
    case '"': scratch_ += '"'; return true;
    case '\\': scratch_ += '\\'; return true;
    case '/': scratch_ += '/'; return true;
    case 'b': scratch_ += '\b'; return true;
    case 'f': scratch_ += '\f'; return true;
    case 'n': scratch_ += '\n'; return true;
    case 'r': scratch_ += '\r'; return true;
    case 't': scratch_ += '\t'; return true;
    case 'u': break;
    default: cur_ = p - 1; return fail_syntax("invalid escape");
  }
  auto read_hex4 = [&](std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p == end_) {
        cur_ = end_;
        return fail_syntax("EOF while parsing a string");
      }
      const int h = hex_value(*p);
      if (h < 0) {
        cur_ = p;
        return fail_syntax("invalid escape");
      }
      value = value * 16 + static_cast<std::uint32_t>(h);
      ++p;
    }
    return true;
  };
  std::uint32_t cp;
  if (!read_hex4(cp)) return false;
  // A low surrogate is valid only as the second half of a pair, so meeting one first is an error,
  // placed at its last hex digit.
  if (cp >= 0xDC00 && cp <= 0xDFFF) {
    cur_ = p - 1;
    return fail_syntax("lone leading surrogate in hex escape");
  }
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (const char expected : {'\\', 'u'}) {
      if (p == end_) {
        cur_ = end_;
        return fail_syntax("EOF while parsing a string");
      }
      if (*p != expected) {
        cur_ = p;
        return fail_syntax("unexpected end of hex escape");
      }
      ++p;
    }
    std::uint32_t low;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) {
      cur_ = p - 1;
      return fail_syntax("lone leading surrogate in hex escape");
    }
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(scratch_, cp);
  return true;
}

// Without an escape, out is a view of the input itself. From the first escape on the text is
// gathered in scratch_ and out points there, so a later string with an escape overwrites it. run
// marks the start of the bytes not yet copied.
bool JsonReader::scan_string(std::string_view& out) {
  const char* p = cur_ + 1;
  const char* run = p;
  bool escaped = false;
  bool bad_utf8 = false;
  for (;;) {
    while (end_ - p >= 8 && plain_word(p)) p += 8;
    while (p < end_ && !kStringStops[static_cast<unsigned char>(*p)]) ++p;
    if (p == end_) {
      cur_ = end_;
      return fail_syntax("EOF while parsing a string");
    }
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      if (escaped) {
        scratch_.append(run, p);
        out = scratch_;
      } else {
        out = std::string_view(run, static_cast<std::size_t>(p - run));
      }
      cur_ = p + 1;
      // Checked at the closing quote, so a string cut short still reports the
      // end of the input first.
      if (bad_utf8) return fail_here("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      if (!escaped) {
        // assign, not append, so that text left by an earlier string is dropped.
        scratch_.assign(run, p);
        escaped = true;
      } else {
        scratch_.append(run, p);
      }
      ++p;
      if (!scan_escape(p)) return false;
      run = p;
      continue;
    }
    if (c < 0x20) {
      cur_ = p;
      return fail_syntax("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // Only bytes from 0x80 up get here. A length of 0 flags a bad sequence, and stepping a single
    // byte keeps a quote right after it visible as the end of the string.
    const std::size_t length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                                    reinterpret_cast<const unsigned char*>(end_));
    if (length == 0) {
      bad_utf8 = true;
      ++p;
    } else {
      p += length;
    }
  }
}

// Checks the grammar first, then picks the kind: integers that fit become U64 or I64, while a
// fraction, an exponent or too large a value goes to std::from_chars. The caller must have seen a
// byte at cur_, since the first one is read without an end check.
bool JsonReader::scan_number(JsonNumber& out) {
  const char* p = cur_;
  const char* const start = p;
  const bool negative = *p == '-';
  if (negative) {
    ++p;
    if (p == end_) {
      cur_ = p;
      return fail_syntax("EOF while parsing a value");
    }
  }
  std::uint64_t mantissa = 0;
  bool overflow = false;
  if (*p == '0') {
    ++p;
    if (p < end_ && is_digit(*p)) {
      cur_ = p;
      return fail_syntax("invalid number");
    }
  } else if (is_digit(*p)) {
    for (; p < end_ && is_digit(*p); ++p) {
      const auto digit = static_cast<std::uint64_t>(*p - '0');
      // Tests before multiplying whether the digit still fits. The flag has to stick: in
      // 184467440737095516160 the last 6 does not fit, yet the 0 after it would pass this test
      // against the unchanged mantissa.
      if (mantissa > (UINT64_MAX - digit) / 10) {
        overflow = true;
      } else if (!overflow) {
        mantissa = mantissa * 10 + digit;
      }
    }
  } else {
    cur_ = p;
    return fail_syntax("invalid number");
  }
  bool is_float = false;
  auto digits_after = [&]() {
    if (p == end_) {
      cur_ = p;
      return fail_syntax("EOF while parsing a value");
    }
    if (!is_digit(*p)) {
      cur_ = p;
      return fail_syntax("invalid number");
    }
    while (p < end_ && is_digit(*p)) ++p;
    return true;
  };
  if (p < end_ && *p == '.') {
    ++p;
    is_float = true;
    if (!digits_after()) return false;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    is_float = true;
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (!digits_after()) return false;
  }
  cur_ = p;
  if (!is_float && !overflow) {
    if (!negative) {
      out.kind = JsonNumber::Kind::U64;
      out.u64 = mantissa;
      return true;
    }
    if (mantissa == 0) {  // "-0" is not negative: it stays a float, -0.0
      out.kind = JsonNumber::Kind::F64;
      out.f64 = -0.0;
      return true;
    }
    // The magnitude may reach 2^63, one more than the largest int64_t; the unsigned subtraction
    // turns that into the smallest int64_t. Anything larger falls through and becomes a double.
    if (mantissa <= (std::uint64_t{1} << 63)) {
      out.kind = JsonNumber::Kind::I64;
      out.i64 = static_cast<std::int64_t>(0 - mantissa);
      return true;
    }
  }
  // Exact (correctly rounded) conversion of the text already checked above.
  double value = 0.0;
  const auto result = std::from_chars(start, p, value);
  // from_chars uses one code for both overflow and underflow. Too large is an error, while too
  // small becomes a zero that keeps its sign, so -1e-400 reads as -0.0.
  if (result.ec == std::errc::result_out_of_range) {
    if (out_of_range_is_overflow(start, p)) return fail_here("number out of range");
    value = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc{} || result.ptr != p) {
    return fail_here("invalid number");
  }
  out.kind = JsonNumber::Kind::F64;
  out.f64 = value;
  return true;
}

bool JsonReader::fail_integer_range(const JsonNumber& number, std::string_view expected) {
  return fail_here(invalid_value_message(number.found(), expected));
}

// A scalar is read to its end first, so a syntax error inside it is reported instead and the
// position is its last byte. Arrays and objects are not entered: the cursor stays on the bracket,
// which fail_syntax then blames.
bool JsonReader::fail_invalid_type(std::string_view expected) {
  const int c = peek();
  Found found;
  switch (c) {
    case -1: return fail_syntax("EOF while parsing a value");
    case 'n':
      if (!scan_ident("ull")) return false;
      found = Found::null();
      break;
    case 't':
      if (!scan_ident("rue")) return false;
      found = Found::of_bool(true);
      break;
    case 'f':
      if (!scan_ident("alse")) return false;
      found = Found::of_bool(false);
      break;
    case '"': {
      std::string_view text;
      if (!scan_string(text)) return false;
      return fail_here(invalid_type_message(Found::of_str(text), expected));
    }
    case '[': return fail_syntax(invalid_type_message(Found::seq(), expected));
    case '{': return fail_syntax(invalid_type_message(Found::map(), expected));
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) {
        JsonNumber n;
        if (!scan_number(n)) return false;
        found = n.found();
        break;
      }
      return fail_syntax("expected value");
  }
  return fail_here(invalid_type_message(found, expected));
}

bool JsonReader::read_bool(bool& out) {
  const int c = peek();
  if (c == 't') {
    // Set before the rest of the word is checked, so out has meaning only when the call returns
    // true.
    out = true;
    return scan_ident("rue");
  }
  if (c == 'f') {
    out = false;
    return scan_ident("alse");
  }
  return fail_invalid_type("a boolean");
}

bool JsonReader::read_null() {
  if (peek() == 'n') return scan_ident("ull");
  return fail_invalid_type("unit");
}

bool JsonReader::read_string(std::string_view& out, std::string_view expected) {
  if (peek() == '"') return scan_string(out);
  return fail_invalid_type(expected);
}

bool JsonReader::read_number(JsonNumber& out, std::string_view expected) {
  const int c = peek();
  if (c == '-' || (c >= '0' && c <= '9')) return scan_number(out);
  return fail_invalid_type(expected);
}

bool JsonReader::read_f64(double& out, std::string_view expected) {
  JsonNumber n;
  if (!read_number(n, expected)) return false;
  out = n.as_double();
  return true;
}

bool JsonReader::begin_array(std::string_view expected) {
  if (peek() != '[') return fail_invalid_type(expected);
  // The budget is taken before the bracket is consumed, so a nesting error points at the bracket.
  if (!enter()) return false;
  ++cur_;
  return true;
}

JsonReader::Step JsonReader::next_element(Seq& seq) {
  int c = peek();
  // Accepting the bracket before looking at seq.first is what admits an empty array. After a comma
  // the same byte is an error, which the second check below reports.
  if (c == ']') {
    ++cur_;
    leave();
    return Step::End;
  }
  if (c < 0) {
    fail_syntax("EOF while parsing a list");
    return Step::Error;
  }
  if (seq.first) {
    seq.first = false;
    return Step::Item;
  }
  if (c != ',') {
    fail_syntax("expected `,` or `]`");
    return Step::Error;
  }
  ++cur_;
  c = peek();
  if (c == ']') {
    fail_syntax("trailing comma");
    return Step::Error;
  }
  if (c < 0) {
    fail_syntax("EOF while parsing a value");
    return Step::Error;
  }
  return Step::Item;
}

bool JsonReader::end_fixed_array() {
  int c = peek();
  if (c == ']') {
    ++cur_;
    leave();
    return true;
  }
  if (c == ',') {
    // Consumed first, so that the error lands on the bracket or the surplus element and not on the
    // comma.
    ++cur_;
    c = peek();
    return fail_syntax(c == ']' ? "trailing comma" : "trailing characters");
  }
  if (c < 0) return fail_syntax("EOF while parsing a list");
  return fail_syntax("trailing characters");
}

bool JsonReader::begin_object(std::string_view expected) {
  if (peek() != '{') return fail_invalid_type(expected);
  if (!enter()) return false;
  ++cur_;
  return true;
}

JsonReader::Step JsonReader::next_key(Seq& seq) {
  int c = peek();
  if (c == '}') {
    ++cur_;
    leave();
    return Step::End;
  }
  if (c < 0) {
    fail_syntax("EOF while parsing an object");
    return Step::Error;
  }
  if (seq.first) {
    seq.first = false;
  } else {
    if (c != ',') {
      fail_syntax("expected `,` or `}`");
      return Step::Error;
    }
    ++cur_;
    c = peek();
  }
  // The quote is left unread because scan_string and begin_integer_key both step over it
  // themselves.
  if (c == '"') return Step::Item;
  if (c == '}') {
    fail_syntax("trailing comma");
  } else if (c < 0) {
    fail_syntax("EOF while parsing a value");
  } else {
    fail_syntax("key must be a string");
  }
  return Step::Error;
}

// An escaped key is a view of scratch_, so it must be used or copied before another string is
// read.
bool JsonReader::read_key(std::string_view& key) {
  if (!scan_string(key)) return false;
  // Recorded before peek() skips whitespace, so that fail_at_key points at the closing quote.
  key_end_ = offset();
  const int c = peek();
  if (c == ':') {
    ++cur_;
    return true;
  }
  return fail_syntax(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

// First step of read_integer_key, followed by the range check and end_integer_key. No whitespace
// is skipped inside the quotes, so " 17" is refused here and "17 " at the closing quote.
bool JsonReader::begin_integer_key(JsonNumber& out) {
  ++cur_;  // the opening quote
  if (cur_ == end_ || !(*cur_ == '-' || is_digit(*cur_))) {
    return fail_here("invalid value: expected key to be a number in quotes");
  }
  return scan_number(out);
}

bool JsonReader::end_integer_key() {
  if (cur_ == end_ || *cur_ != '"') return fail_syntax("expected `\"`");
  ++cur_;
  key_end_ = offset();
  const int c = peek();
  if (c == ':') {
    ++cur_;
    return true;
  }
  return fail_syntax(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

bool JsonReader::end_single_member_object() {
  const int c = peek();
  if (c == '}') {
    ++cur_;
    // Gives back the unit taken by begin_object, in place of the next_key call that would have
    // returned End.
    leave();
    return true;
  }
  return fail_syntax(c < 0 ? "EOF while parsing an object" : "expected value");
}

bool JsonReader::skip_container(char open) {
  if (!enter()) return false;
  ++cur_;
  Seq seq;
  for (;;) {
    const Step step = open == '[' ? next_element(seq) : next_key(seq);
    // The iterator has already consumed the closing bracket and given back the budget unit.
    if (step == Step::End) return true;
    if (step == Step::Error) return false;
    if (open == '{') {
      std::string_view key;
      if (!read_key(key)) return false;
    }
    if (!skip_value()) return false;
  }
}

// Nested values recurse through skip_container, whose enter() call limits the depth to the nesting
// budget.
bool JsonReader::skip_value() {
  const int c = peek();
  switch (c) {
    case -1: return fail_syntax("EOF while parsing a value");
    case '"': {
      std::string_view text;
      return scan_string(text);
    }
    case 'n': return scan_ident("ull");
    case 't': return scan_ident("rue");
    case 'f': return scan_ident("alse");
    case '[': return skip_container('[');
    case '{': return skip_container('{');
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) {
        JsonNumber n;
        return scan_number(n);
      }
      return fail_syntax("expected value");
  }
}

bool JsonReader::finish() {
  // An earlier failure counts even when the input is used up.
  if (failed_) return false;
  if (peek() < 0) return true;
  return fail_syntax("trailing characters");
}

}  // namespace dorvek::json
