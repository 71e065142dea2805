#pragma once

// CBOR (RFC 8949) decoder that reads by position: the caller says what is due
// next (a signed id, an unsigned count, a float, a text, a key, a list, a map)
// and the decoder reads one item of that kind or fails with the fixed message
// stored-block readers report. It accepts every well-formed form a writer
// may choose: definite and indefinite lengths, chunked strings, tags in front
// of any item (passed over; tags 2 and 3 are bignums where an integer is
// due), half, single and double floats, and a byte string wherever a list is
// due (each byte one element). See writer.hpp for why this is our own code.
//
// Limits: the nesting budget given at construction (one level per array, map
// and tagged item descended into); keys and variant names at most
// `kMaxKeyBytes`; every length is checked against the remaining input before
// anything is read or allocated for it, so a hostile length is an "Io" error,
// never a large allocation.
//
// Messages ("Semantic"), where {} is what was found (`describe`):
//   "invalid type: {}, expected integer" / "float" / "string" / "array" /
//   "map" / "str or bytes" / "bytes"; "expected bool" (with the offset);
//   "integer too large"; "unexpected negative integer"; "bigint too large";
//   "invalid value: integer `{}`, expected u8" / "u16";
//   "invalid length {}, expected {what}" for fixed-length lists;
//   "invalid type: simple, expected known simple value" and
//   "invalid type: break, expected non-break" while skipping.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/cbor/decode_error.hpp"

namespace quelmar::cbor {

inline constexpr std::size_t kMaxKeyBytes = 4096;
inline constexpr std::uint32_t kDefaultNestingBudget = 256;

enum class HeadKind : std::uint8_t {
  Unsigned,
  Negative,
  Bytes,
  Text,
  Array,
  Map,
  Tag,
  False,
  True,
  Null,
  Undefined,
  Simple,  // any other simple value
  Float,
  Break,
};

// One data-item head: the initial byte and its argument.
struct Head {
  HeadKind kind = HeadKind::Null;
  bool indefinite = false;
  // Unsigned: the value; Negative: n of −1 − n; strings, arrays, maps: the
  // length; Tag: the tag number; Simple: the simple value.
  std::uint64_t argument = 0;
  double number = 0;       // Float
  std::size_t offset = 0;  // where the head begins in the input
};

// The found item as "invalid type" messages name it: "integer `5`",
// "floating point `1.5`", "boolean `true`", "null", "undefined", "simple",
// "bytes", "string", "sequence", "map", "break", "tag".
std::string describe(const Head& head);

// A list being read: an array, or a byte string standing for one.
struct List {
  bool from_bytes = false;
  bool indefinite = false;
  bool finished = false;
  std::uint64_t remaining = 0;          // definite array: elements still due
  std::uint64_t declared = 0;           // the count the head declares (0 when indefinite)
  std::uint64_t taken = 0;              // elements handed out so far
  std::span<const std::uint8_t> bytes;  // byte-string form
  std::vector<std::uint8_t> chunks;     // a chunked byte string, joined
  std::size_t byte_index = 0;
  int current_byte = -1;  // the current element's byte in byte-string form, else −1
};

// A map being read.
struct Map {
  bool indefinite = false;
  bool finished = false;
  std::uint64_t remaining = 0;
  std::uint64_t declared = 0;
};

class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> input, std::uint32_t nesting_budget)
      : input_(input), budget_(nesting_budget) {}

  std::size_t position() const { return has_pending_ ? pending_.offset : position_; }

  // The next head (from the look-ahead slot first), and giving one back.
  DecodeResult<Head> head();
  void give_back(const Head& head);
  // The next head that is not a tag.
  DecodeResult<Head> head_after_tags();

  // One level of the nesting budget, taken on entering a container.
  DecodeResult<void> descend();
  void ascend() { ++budget_; }

  // Scalars by position. Each passes over tags first.
  DecodeResult<std::int64_t> i64();
  DecodeResult<std::uint64_t> u64();
  DecodeResult<std::uint16_t> u16();
  DecodeResult<std::uint8_t> u8();
  DecodeResult<double> f64();
  DecodeResult<bool> boolean();
  DecodeResult<std::string> text();
  // True (and consumed) when the very next head is null or undefined.
  DecodeResult<bool> null_or_undefined();
  // A key or variant name: a text (valid UTF-8) or byte string of definite
  // length at most kMaxKeyBytes; the view points into the input.
  DecodeResult<std::string_view> key();
  // Reads one whole item and drops it; it must still be well formed.
  DecodeResult<void> skip();

  // Lists: `list` opens one, `next` says whether another element follows
  // (and closes the list after the last). Elements in byte-string form are
  // read through the `element_*` readers, which take the byte; where a byte
  // cannot stand for the element, `refuse_byte` gives the error.
  DecodeResult<List> list();
  DecodeResult<bool> next(List& list);
  DecodeResult<std::int64_t> element_i64(const List& list) {
    if (list.current_byte >= 0) return list.current_byte;
    return i64();
  }
  DecodeResult<std::uint64_t> element_u64(const List& list) {
    if (list.current_byte >= 0) return static_cast<std::uint64_t>(list.current_byte);
    return u64();
  }
  DecodeResult<std::uint8_t> element_u8(const List& list) {
    if (list.current_byte >= 0) return static_cast<std::uint8_t>(list.current_byte);
    return u8();
  }
  DecodeResult<double> element_f64(const List& list) {
    if (list.current_byte >= 0) return static_cast<double>(list.current_byte);
    return f64();
  }
  // Semantic "invalid type: integer `b`, expected {due}" when the element is a byte.
  DecodeResult<void> refuse_byte(const List& list, std::string_view due) const;
  // For a fixed-length list after its `needed` elements were read: an array
  // that holds more is refused ("invalid length {count}, expected {what}"),
  // since its surplus would otherwise be read as the next items; the rest of
  // a byte string is one item already read, and is ignored.
  DecodeResult<void> finish_fixed(List& list, std::string_view what);
  // "invalid length {found}, expected {what}".
  static DecodeError invalid_length(std::uint64_t found, std::string_view what);

  DecodeResult<Map> map();
  DecodeResult<bool> next(Map& map);

  // The number of entries to reserve for a declared count: the count, capped
  // at the input bytes left (each item takes one at least) and at 1 MiB
  // worth of entries of `entry_bytes`, so a damaged count cannot force a
  // large allocation; containers grow past it as entries arrive.
  std::size_t reserve_hint(std::uint64_t declared, std::size_t entry_bytes) const;

 private:
  DecodeResult<Head> read_head();
  DecodeResult<std::span<const std::uint8_t>> take(std::uint64_t count);
  // The bytes of a byte string whose head was read (joined when chunked).
  DecodeResult<void> byte_string(const Head& head, std::span<const std::uint8_t>& out,
                                 std::vector<std::uint8_t>& joined);
  // An integer position: the value as sign and magnitude (value = −1 − n when negative).
  struct Integer {
    bool negative = false;
    unsigned __int128 n = 0;
  };
  DecodeResult<Integer> integer();
  DecodeResult<Integer> bignum(bool negative);
  DecodeResult<std::uint64_t> unsigned_integer();
  DecodeResult<void> skip_string(const Head& head);

  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
  std::uint32_t budget_;
  Head pending_{};
  bool has_pending_ = false;
};

// Formats a 128-bit magnitude in decimal (for messages).
std::string to_decimal(unsigned __int128 value);

}  // namespace quelmar::cbor
