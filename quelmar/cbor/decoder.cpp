/*
 * Turns a span of CBOR bytes into typed values, one item at a time, without building a tree. Each
 * reader takes a head (the initial byte and its argument) through head() or read_head(), checks
 * the kind, then takes the payload bytes that follow. The readers share the input position, a
 * single slot for a head that was looked at and given back, and a nesting budget spent on entering
 * containers. Lists and maps are walked by list() or map() and then next(), with exactly one item,
 * or one key and its value, read after each true. Errors come back as values, and neither the
 * position nor the budget is rewound, so decoding cannot resume after one.
 */
#include "quelmar/cbor/decoder.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/utf8_check.hpp"
#include "quelmar/cbor/float_width.hpp"

namespace quelmar::cbor {

namespace {

// Uses the shortest text that reads back as the same double, so 0.1 stays "0.1". NaN and the
// infinities are handled first, because the ".0" rule further down would otherwise turn "inf" into
// "inf.0".
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // A float is shown as one even when it is whole ("3.0", not "3").
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

DecodeError invalid_type(const Head& head, std::string_view expected) {
  return DecodeError::semantic(
      fmt::format("invalid type: {}, expected {}", describe(head), expected));
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The limits are held in 128 bits because they are compared with integers that may come from a
// bignum and exceed 64 bits; a 64-bit cast before the comparison would cut those down to a wrong
// value that fits.
constexpr unsigned __int128 kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr unsigned __int128 kI64Max = std::numeric_limits<std::int64_t>::max();

}  // namespace

// Works by hand on 128 bits: the largest value has 39 digits, which the buffer holds. Digits come
// out lowest first and are then copied backwards. Zero needs its own case, since the loop would
// yield an empty string.
std::string to_decimal(unsigned __int128 value) {
  if (value == 0) return "0";
  char digits[40];
  int n = 0;
  while (value != 0) {
    digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  }
  std::string out;
  while (n > 0) out.push_back(digits[--n]);
  return out;
}

// Names an item for error messages from its head alone. Strings and containers show no contents,
// as their payload has not been read at that point.
std::string describe(const Head& head) {
  switch (head.kind) {
    case HeadKind::Unsigned: return fmt::format("integer `{}`", head.argument);
    case HeadKind::Negative:
      // A negative item stores n for the value -1 - n, so argument 4 prints as -5. The argument is
      // widened before adding 1, as 2^64 - 1 would otherwise wrap to 0 and print "-0".
      return "integer `-" + to_decimal(static_cast<unsigned __int128>(head.argument) + 1) + "`";
    case HeadKind::Float: return "floating point `" + float_text(head.number) + "`";
    case HeadKind::False: return "boolean `false`";
    case HeadKind::True: return "boolean `true`";
    case HeadKind::Null: return "null";
    case HeadKind::Undefined: return "undefined";
    case HeadKind::Simple: return "simple";
    case HeadKind::Bytes: return "bytes";
    case HeadKind::Text: return "string";
    case HeadKind::Array: return "sequence";
    case HeadKind::Map: return "map";
    case HeadKind::Break: return "break";
    case HeadKind::Tag: return "tag";
  }
  return "simple";
}

// Hands out a view into the input, not a copy, and moves past it; on failure the position stays
// where it was.
DecodeResult<std::span<const std::uint8_t>> Decoder::take(std::uint64_t count) {
  // The count comes from the input and can be as large as 2^64 - 1, so it is compared with what is
  // left. Adding it to the position instead could wrap and pass the test.
  if (count > input_.size() - position_) return fail(DecodeError::end_of_input());
  const auto out = input_.subspan(position_, static_cast<std::size_t>(count));
  position_ += static_cast<std::size_t>(count);
  return out;
}

// Reads the initial byte and its argument straight from the input, ignoring a head that was given
// back. The top three bits are the major type, the low five either the argument itself or how it
// is stored. For example, 19 01 00 has major type 0 and info 25, so two bytes follow and the
// argument is 256.
DecodeResult<Head> Decoder::read_head() {
  Head head;
  head.offset = position_;
  auto initial = take(1);
  if (!initial) return fail(initial.error());
  const std::uint8_t byte = (*initial)[0];
  const unsigned major = byte >> 5;
  const unsigned info = byte & 0x1F;
  std::uint64_t argument = info;
  if (info >= 24 && info <= 27) {
    // Info 24, 25, 26 and 27 mean 1, 2, 4 and 8 argument bytes, most significant first.
    const std::size_t width = std::size_t{1} << (info - 24);
    auto bytes = take(width);
    if (!bytes) return fail(bytes.error());
    argument = 0;
    for (const std::uint8_t b : *bytes) argument = (argument << 8) | b;
  } else if (info >= 28 && info <= 30) {
    // Info 28 to 30 is reserved in CBOR and has no meaning to fall back on.
    return fail(DecodeError::syntax(head.offset));
  }
  head.argument = argument;
  if (info == 31) {
    // Indefinite length exists for strings and containers only; major 7 is the break.
    if (major == 0 || major == 1 || major == 6) return fail(DecodeError::syntax(head.offset));
    if (major == 7) {
      head.kind = HeadKind::Break;
      return head;
    }
    head.indefinite = true;
    // Info 31 is a marker, not a length: left in the argument, it would be taken for a count of
    // 31.
    head.argument = 0;
  }
  switch (major) {
    case 0: head.kind = HeadKind::Unsigned; break;
    case 1: head.kind = HeadKind::Negative; break;
    case 2: head.kind = HeadKind::Bytes; break;
    case 3: head.kind = HeadKind::Text; break;
    case 4: head.kind = HeadKind::Array; break;
    case 5: head.kind = HeadKind::Map; break;
    case 6: head.kind = HeadKind::Tag; break;
    default:
      if (info < 24) {
        head.kind = info == 20   ? HeadKind::False
                    : info == 21 ? HeadKind::True
                    : info == 22 ? HeadKind::Null
                    : info == 23 ? HeadKind::Undefined
                                 : HeadKind::Simple;
      } else if (info == 24) {
        // A one-byte simple value below 32 is not well formed (RFC 8949 3.3).
        if (argument < 32) return fail(DecodeError::syntax(head.offset));
        head.kind = HeadKind::Simple;
      } else {
        head.kind = HeadKind::Float;
        head.number =
            info == 25 ? half_to_double(static_cast<std::uint16_t>(argument))
            : info == 26
                ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(argument)))
                : std::bit_cast<double>(argument);
      }
  }
  return head;
}

// A head given back comes first. The position already stands behind that head, so its payload can
// be taken just as after a fresh read.
DecodeResult<Head> Decoder::head() {
  if (has_pending_) {
    has_pending_ = false;
    return pending_;
  }
  return read_head();
}

// The slot must be empty: a second head put in before the first is read would lose an item, hence
// the check.
void Decoder::give_back(const Head& head) {
  QUELMAR_CHECK(!has_pending_, "CBOR decoder has one slot of look-ahead");
  pending_ = head;
  has_pending_ = true;
}

// Drops any run of tags, for readers to which a tag makes no difference. A loop and not recursion,
// so a long run of tags costs neither stack nor nesting budget.
DecodeResult<Head> Decoder::head_after_tags() {
  for (;;) {
    auto h = head();
    if (!h || h->kind != HeadKind::Tag) return h;
  }
}

// Spends one level of nesting on entry to a container or a skipped tag; each such entry that ends
// normally is matched by one ascend(). This bounds the recursion of skip() on deeply nested input.
DecodeResult<void> Decoder::descend() {
  if (budget_ == 0) return fail(DecodeError::recursion_limit());
  --budget_;
  return {};
}

// Reads the payload of a byte string whose head was just taken. A definite string is viewed in the
// input and leaves `joined` alone; chunks are gathered in `joined`, and `out` then views that
// vector, which must outlive the view and stay unchanged.
DecodeResult<void> Decoder::byte_string(const Head& head, std::span<const std::uint8_t>& out,
                                        std::vector<std::uint8_t>& joined) {
  if (!head.indefinite) {
    auto bytes = take(head.argument);
    if (!bytes) return fail(bytes.error());
    out = *bytes;
    return {};
  }
  for (;;) {
    // Chunk heads are read directly, past the look-ahead slot, which is empty here because the
    // string's own head was the last one delivered. Tags and nested indefinite strings are not
    // allowed between chunks.
    auto chunk = read_head();
    if (!chunk) return fail(chunk.error());
    if (chunk->kind == HeadKind::Break) break;
    if (chunk->kind != HeadKind::Bytes || chunk->indefinite)
      return fail(DecodeError::syntax(chunk->offset));
    auto bytes = take(chunk->argument);
    if (!bytes) return fail(bytes.error());
    joined.insert(joined.end(), bytes->begin(), bytes->end());
  }
  out = joined;
  return {};
}

DecodeResult<Decoder::Integer> Decoder::bignum(bool negative) {
  // The item after a bignum tag is read as it stands: a further tag is refused.
  auto h = head();
  if (!h) return fail(h.error());
  if (h->kind != HeadKind::Bytes) return fail(invalid_type(*h, "bytes"));
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> joined;
  if (auto ok = byte_string(*h, bytes, joined); !ok) return fail(ok.error());
  // Leading zero bytes do not count towards the limit of 16 bytes (128 bits). An empty string, or
  // one of zeros only, gives n = 0, which is 0 under tag 2 and -1 under tag 3.
  const auto first =
      std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
  if (bytes.end() - first > 16) return fail(DecodeError::semantic("bigint too large"));
  Integer value{.negative = negative};
  for (auto it = first; it != bytes.end(); ++it) value.n = (value.n << 8) | *it;
  return value;
}

// Plain integers and bignums end in one form: n is the value itself, or for a negative one, -1 - n
// is the value. Tags other than 2 and 3 are passed over.
DecodeResult<Decoder::Integer> Decoder::integer() {
  for (;;) {
    auto h = head();
    if (!h) return fail(h.error());
    switch (h->kind) {
      case HeadKind::Unsigned: return Integer{.negative = false, .n = h->argument};
      case HeadKind::Negative: return Integer{.negative = true, .n = h->argument};
      case HeadKind::Tag:
        if (h->argument == 2 || h->argument == 3) return bignum(h->argument == 3);
        continue;
      default: return fail(invalid_type(*h, "integer"));
    }
  }
}

DecodeResult<std::int64_t> Decoder::i64() {
  auto value = integer();
  if (!value) return fail(value.error());
  if (value->n > kI64Max) return fail(DecodeError::semantic("integer too large"));
  const auto n = static_cast<std::int64_t>(value->n);
  // Written as -1 - n so that the lowest value works: n = 2^63 - 1 gives -2^63, where negating n +
  // 1 would overflow on the addition.
  return value->negative ? -1 - n : n;
}

DecodeResult<std::uint64_t> Decoder::unsigned_integer() {
  auto value = integer();
  if (!value) return fail(value.error());
  // The sign is tested before the size, so a huge negative bignum is reported as negative, not as
  // too large.
  if (value->negative) return fail(DecodeError::semantic("unexpected negative integer"));
  if (value->n > kU64Max) return fail(DecodeError::semantic("integer too large"));
  return static_cast<std::uint64_t>(value->n);
}

DecodeResult<std::uint64_t> Decoder::u64() { return unsigned_integer(); }

DecodeResult<std::uint16_t> Decoder::u16() {
  auto value = unsigned_integer();
  if (!value) return fail(value.error());
  if (*value > 0xFFFF)
    return fail(
        DecodeError::semantic(fmt::format("invalid value: integer `{}`, expected u16", *value)));
  return static_cast<std::uint16_t>(*value);
}

DecodeResult<std::uint8_t> Decoder::u8() {
  auto value = unsigned_integer();
  if (!value) return fail(value.error());
  if (*value > 0xFF)
    return fail(
        DecodeError::semantic(fmt::format("invalid value: integer `{}`, expected u8", *value)));
  return static_cast<std::uint8_t>(*value);
}

// Takes floats only: an integer item is refused, even though a double could hold it.
DecodeResult<double> Decoder::f64() {
  auto h = head_after_tags();
  if (!h) return fail(h.error());
  if (h->kind != HeadKind::Float) return fail(invalid_type(*h, "float"));
  return h->number;
}

DecodeResult<bool> Decoder::boolean() {
  auto h = head_after_tags();
  if (!h) return fail(h.error());
  if (h->kind == HeadKind::False) return false;
  if (h->kind == HeadKind::True) return true;
  return fail(DecodeError::semantic("expected bool", h->offset));
}

// Returns a copy. Text that is not UTF-8 is a Syntax error at the head of the string, or of the
// chunk, that holds the bad bytes.
DecodeResult<std::string> Decoder::text() {
  auto h = head_after_tags();
  if (!h) return fail(h.error());
  if (h->kind != HeadKind::Text) return fail(invalid_type(*h, "string"));
  if (!h->indefinite) {
    auto bytes = take(h->argument);
    if (!bytes) return fail(bytes.error());
    if (!is_valid_utf8(as_chars(*bytes))) return fail(DecodeError::syntax(h->offset));
    return std::string(as_chars(*bytes));
  }
  std::string out;
  for (;;) {
    auto chunk = read_head();
    if (!chunk) return fail(chunk.error());
    if (chunk->kind == HeadKind::Break) return out;
    if (chunk->kind != HeadKind::Text || chunk->indefinite)
      return fail(DecodeError::syntax(chunk->offset));
    auto bytes = take(chunk->argument);
    if (!bytes) return fail(bytes.error());
    // Each chunk is UTF-8 by itself: a sequence may not straddle two chunks.
    if (!is_valid_utf8(as_chars(*bytes))) return fail(DecodeError::syntax(chunk->offset));
    out.append(as_chars(*bytes));
  }
}

// Consumes the item only when the answer is true; otherwise its head goes back for the reader of
// the actual value. Tags are not passed over, so a tagged null answers false.
DecodeResult<bool> Decoder::null_or_undefined() {
  auto h = head();
  if (!h) return fail(h.error());
  if (h->kind == HeadKind::Null || h->kind == HeadKind::Undefined) return true;
  give_back(*h);
  return false;
}

// The returned view points into the input and lives as long as that does. Keys in chunks are
// refused, since joining them would need storage that a view cannot own. Byte keys are not checked
// for UTF-8.
DecodeResult<std::string_view> Decoder::key() {
  auto h = head_after_tags();
  if (!h) return fail(h.error());
  const bool string = h->kind == HeadKind::Text || h->kind == HeadKind::Bytes;
  if (!string || h->indefinite || h->argument > kMaxKeyBytes)
    return fail(invalid_type(*h, "str or bytes"));
  auto bytes = take(h->argument);
  if (!bytes) return fail(bytes.error());
  const auto chars = as_chars(*bytes);
  if (h->kind == HeadKind::Text && !is_valid_utf8(chars))
    return fail(DecodeError::syntax(h->offset));
  return chars;
}

// Passes over a string without storing it, yet applies the same UTF-8 rule as text(), chunk by
// chunk, so a bad string is refused even where its value is not wanted.
DecodeResult<void> Decoder::skip_string(const Head& head) {
  const bool text = head.kind == HeadKind::Text;
  auto check = [&](std::span<const std::uint8_t> bytes, std::size_t offset) -> DecodeResult<void> {
    if (text && !is_valid_utf8(as_chars(bytes))) return fail(DecodeError::syntax(offset));
    return {};
  };
  if (!head.indefinite) {
    auto bytes = take(head.argument);
    if (!bytes) return fail(bytes.error());
    return check(*bytes, head.offset);
  }
  for (;;) {
    auto chunk = read_head();
    if (!chunk) return fail(chunk.error());
    if (chunk->kind == HeadKind::Break) return {};
    if (chunk->kind != head.kind || chunk->indefinite)
      return fail(DecodeError::syntax(chunk->offset));
    auto bytes = take(chunk->argument);
    if (!bytes) return fail(bytes.error());
    if (auto ok = check(*bytes, chunk->offset); !ok) return ok;
  }
}

// Passes over one whole item, recursing into tags and containers. Skipped content is still checked
// for form, and each level spends nesting budget.
DecodeResult<void> Decoder::skip() {
  auto h = head();
  if (!h) return fail(h.error());
  switch (h->kind) {
    case HeadKind::Unsigned:
    case HeadKind::Negative:
    case HeadKind::Float:
    case HeadKind::False:
    case HeadKind::True:
    case HeadKind::Null:
    case HeadKind::Undefined: return {};
    case HeadKind::Simple:
      return fail(DecodeError::semantic("invalid type: simple, expected known simple value"));
    case HeadKind::Break:
      return fail(DecodeError::semantic("invalid type: break, expected non-break"));
    case HeadKind::Bytes:
    case HeadKind::Text: return skip_string(*h);
    case HeadKind::Tag: {
      // A bignum is decoded and dropped, so one that is too large or not on a byte string fails
      // here as it does when read as an integer.
      if (h->argument == 2 || h->argument == 3) {
        auto value = bignum(h->argument == 3);
        if (!value) return fail(value.error());
        return {};
      }
      if (auto ok = descend(); !ok) return ok;
      if (auto ok = skip(); !ok) return ok;
      ascend();
      return {};
    }
    case HeadKind::Array:
    case HeadKind::Map: {
      if (auto ok = descend(); !ok) return ok;
      const int per_entry = h->kind == HeadKind::Map ? 2 : 1;
      if (h->indefinite) {
        for (;;) {
          auto next_head = head();
          if (!next_head) return fail(next_head.error());
          // The break is looked for only where an entry may start. In a map, a break after a key
          // reaches skip() in the value's place and is refused.
          if (next_head->kind == HeadKind::Break) break;
          give_back(*next_head);
          for (int i = 0; i < per_entry; ++i)
            if (auto ok = skip(); !ok) return ok;
        }
      } else {
        // A false, enormous count ends quickly: each item needs at least one byte, so the input
        // runs out. Entries are counted, not items, because doubling a map's count could overflow.
        for (std::uint64_t i = 0; i < h->argument; ++i)
          for (int j = 0; j < per_entry; ++j)
            if (auto ok = skip(); !ok) return ok;
      }
      ascend();
      return {};
    }
  }
  return {};
}

// Opens an array, or a byte string to be walked as a list of small integers. Only the array spends
// nesting budget; the byte string's payload is consumed whole right here.
DecodeResult<List> Decoder::list() {
  auto h = head_after_tags();
  if (!h) return fail(h.error());
  List list;
  if (h->kind == HeadKind::Array) {
    if (auto ok = descend(); !ok) return fail(ok.error());
    list.indefinite = h->indefinite;
    list.remaining = list.declared = h->argument;
    return list;
  }
  if (h->kind == HeadKind::Bytes) {
    list.from_bytes = true;
    if (auto ok = byte_string(*h, list.bytes, list.chunks); !ok) return fail(ok.error());
    if (h->indefinite) list.bytes = list.chunks;
    list.declared = list.bytes.size();
    return list;
  }
  return fail(invalid_type(*h, "array"));
}

// True means one element is due: for an array the caller must read exactly one item before the
// next call, for a byte string the element is already in current_byte. For 82 01 02 the answers
// are true, true, false.
DecodeResult<bool> Decoder::next(List& list) {
  if (list.finished) return false;
  if (list.from_bytes) {
    if (list.byte_index < list.bytes.size()) {
      list.current_byte = list.bytes[list.byte_index++];
      ++list.taken;
      return true;
    }
    list.current_byte = -1;
    list.finished = true;
    return false;
  }
  if (list.indefinite) {
    auto h = head();
    if (!h) return fail(h.error());
    if (h->kind != HeadKind::Break) {
      give_back(*h);
      ++list.taken;
      return true;
    }
  } else if (list.remaining > 0) {
    --list.remaining;
    ++list.taken;
    return true;
  }
  list.finished = true;
  // The budget is returned once, on the call that finds the end; the finished flag keeps later
  // calls from returning it again.
  ascend();
  return false;
}

// Elements of a byte string are not items in the input, so a reader wanting anything but an
// integer must call this first, or it would read whatever follows the string.
DecodeResult<void> Decoder::refuse_byte(const List& list, std::string_view due) const {
  if (list.current_byte < 0) return {};
  return fail(DecodeError::semantic(
      fmt::format("invalid type: integer `{}`, expected {}", list.current_byte, due)));
}

DecodeError Decoder::invalid_length(std::uint64_t found, std::string_view what) {
  return DecodeError::semantic(fmt::format("invalid length {}, expected {}", found, what));
}

// Closes a list of which the caller has read a fixed number of elements, and refuses an array that
// has more. The length reported is the full one: with three read and two left over, it is 5 in
// both encodings.
DecodeResult<void> Decoder::finish_fixed(List& list, std::string_view what) {
  if (list.from_bytes) {
    list.finished = true;
    list.current_byte = -1;
    return {};
  }
  if (!list.indefinite) {
    if (list.remaining > 0) return fail(invalid_length(list.declared, what));
    // With nothing remaining, this call only marks the list finished and returns its nesting
    // level.
    auto more = next(list);
    if (!more) return fail(more.error());
    return {};
  }
  // Indefinite: count the surplus by skipping it, so the message says how many there were.
  bool surplus = false;
  for (;;) {
    auto more = next(list);
    if (!more) return fail(more.error());
    if (!*more) break;
    surplus = true;
    if (auto ok = skip(); !ok) return ok;
  }
  if (surplus) return fail(invalid_length(list.taken, what));
  return {};
}

DecodeResult<Map> Decoder::map() {
  auto h = head_after_tags();
  if (!h) return fail(h.error());
  if (h->kind != HeadKind::Map) return fail(invalid_type(*h, "map"));
  if (auto ok = descend(); !ok) return fail(ok.error());
  Map map;
  map.indefinite = h->indefinite;
  map.remaining = map.declared = h->argument;
  return map;
}

// True means a key and then its value are due, both to be read or skipped before the next call.
// The count falls once per pair.
DecodeResult<bool> Decoder::next(Map& map) {
  if (map.finished) return false;
  if (map.indefinite) {
    auto h = head();
    if (!h) return fail(h.error());
    if (h->kind != HeadKind::Break) {
      give_back(*h);
      return true;
    }
  } else if (map.remaining > 0) {
    --map.remaining;
    return true;
  }
  map.finished = true;
  ascend();
  return false;
}

// Bounds an allocation made from a count that the input merely claims: no more entries than fit in
// 2^20 bytes, nor than there are bytes left. A claim of 2^40 entries of 16 bytes with 1000 bytes
// left gives min(2^40, 65536, 1000) = 1000. It is a hint, not a limit on how many entries may
// follow; an entry size of 0 counts as 1 to avoid dividing by zero.
std::size_t Decoder::reserve_hint(std::uint64_t declared, std::size_t entry_bytes) const {
  const std::uint64_t cap = (std::uint64_t{1} << 20) / std::max<std::size_t>(entry_bytes, 1);
  return static_cast<std::size_t>(
      std::min({declared, cap, std::uint64_t{input_.size() - position_}}));
}

}  // namespace quelmar::cbor
