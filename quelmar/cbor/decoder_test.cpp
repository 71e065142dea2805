/*
 * Checks the decoder by feeding it short hand-written byte sequences and comparing what comes
 * back, value or error, as text. Most checks are rows of one table: a row's input goes into a new
 * decoder, its reader takes one item or list, and the rendered result must equal the expected
 * string in full. Because errors render through `display()`, the exact wording and offsets of
 * messages are pinned along with the values. Behaviour that needs several calls on one decoder, or
 * that concerns no read at all, has its own test after the table.
 */
#include "quelmar/cbor/decoder.hpp"

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quelmar::cbor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds long inputs from a head and a repeated body. `Bytes(16, 0)` in parentheses is sixteen
// zero bytes, while braces would make a vector of the two elements 16 and 0.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The length sits in the low five bits of the initial byte, so this holds only for texts of at
// most 23 bytes: "hello" becomes 0x65 and five bytes. From 24 on those bits announce a separate
// length field, which is why the rows with 4096 and 5000 byte keys spell out a 0x79 head
// themselves.
Bytes text_item(std::string_view text) {
  Bytes out{static_cast<std::uint8_t>(0x60 + text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Renders a result for comparison with a row's expected string. The error is tested first because
// a failed result has no value to dereference, and void is split off because it has nothing to
// format. Strings are quoted, so an empty text would still show as a pair of quotes.
template <class T>
std::string shown(const DecodeResult<T>& result) {
  if (!result) return result.error().display();
  if constexpr (std::is_same_v<T, void>) {
    return "ok";
  } else if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, std::string>) {
    return fmt::format("\"{}\"", *result);
  } else {
    return fmt::format("{}", *result);
  }
}

using Read = std::function<std::string(Decoder&)>;
// These readers take one item and don't look at what is left in the input, so a row says nothing
// about trailing bytes.
const Read kI64 = [](Decoder& d) { return shown(d.i64()); };
const Read kU64 = [](Decoder& d) { return shown(d.u64()); };
const Read kU16 = [](Decoder& d) { return shown(d.u16()); };
const Read kU8 = [](Decoder& d) { return shown(d.u8()); };
const Read kF64 = [](Decoder& d) { return shown(d.f64()); };
const Read kBool = [](Decoder& d) { return shown(d.boolean()); };
const Read kText = [](Decoder& d) { return shown(d.text()); };
const Read kKey = [](Decoder& d) { return shown(d.key()); };
const Read kSkip = [](Decoder& d) { return shown(d.skip()); };
// A list of ids, shown as "[1,2]".
const Read kIdList = [](Decoder& d) {
  auto list = d.list();
  if (!list) return list.error().display();
  std::string out = "[";
  for (;;) {
    // `next` comes before each element: it detects the end of the list, and for a byte string the
    // element reader relies on the current byte it leaves in the list. The same loop therefore
    // gives "[1,2]" for 9F 01 02 FF and for 42 01 02.
    auto more = d.next(*list);
    if (!more) return more.error().display();
    if (!*more) break;
    auto id = d.element_i64(*list);
    if (!id) return id.error().display();
    // The output starts as "[", so a size above 1 means an element is already there and a comma is
    // due.
    out += (out.size() > 1 ? "," : "") + std::to_string(*id);
  }
  return out + "]";
};
// A pair of ids, refusing surplus elements.
const Read kIdPair = [](Decoder& d) {
  auto list = d.list();
  if (!list) return list.error().display();
  std::string out = "(";
  for (int i = 0; i < 2; ++i) {
    auto more = d.next(*list);
    if (!more) return more.error().display();
    // Here `i` equals the number of elements already read: for 81 01 the second round ends at `i`
    // = 1, giving "invalid length 1".
    if (!*more) return Decoder::invalid_length(i, "a tuple of size 2").display();
    auto id = d.element_i64(*list);
    if (!id) return id.error().display();
    out += (i ? "," : "") + std::to_string(*id);
  }
  // Called right after the second element, without another `next`. It must accept 9F 01 02 FF,
  // where only the break is left, and still count all the elements of 9F 01 02 03 04 FF to report
  // 4.
  if (auto ok = d.finish_fixed(*list, "a tuple of size 2"); !ok) return ok.error().display();
  return out + ")";
};

struct Case {
  const char* behaviour;
  Bytes input;
  Read read;
  std::string expected;
};

// For errors without an offset; rows whose error carries one write the string out, as in
// `Semantic(Some(1), ...)`. The message is inserted unescaped, so it suits only messages free of
// quotes, backslashes and control characters.
std::string sem(std::string_view message) { return fmt::format("Semantic(None, \"{}\")", message); }

// One more than the largest signed 64-bit value, so it is the smallest unsigned integer that `i64`
// must refuse.
const Bytes kNine{0x1B, 0x80, 0, 0, 0, 0, 0, 0, 0};  // 2^63

// Rows often come in pairs around a limit: 65535 passes as u16 and 65536 does not; 255 nested
// arrays fit the budget of 256 and 300 do not. Offsets in `Syntax(n)` name the head of the
// offending item, so a bad chunk inside a text that starts at 0 gives 1.
TEST(CborDecoder, ReadsEachPositionOrGivesItsMessage) {
  // Some rows worked through: C3 41 00 is a negative bignum with n = 0, so −1 − 0 = −1. C2 5F 41
  // 01 41 02 FF joins its chunks to 0x0102, which is 258. In 7F 61 C3 61 A9 FF the joined bytes
  // would form a valid character, but each chunk has to be valid UTF-8 by itself, so the row
  // expects an error.
  const Case cases[] = {
      {"negative integer", {0x20}, kI64, "-1"},
      {"64-bit minimum",
       {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       kI64,
       "-9223372036854775808"},
      {"2^63 is past a signed id", kNine, kI64, sem("integer too large")},
      {"-2^63-1 is past a signed id",
       {0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0},
       kI64,
       sem("integer too large")},
      {"tags before an integer are passed over", {0xC1, 0xD8, 0x40, 0x05}, kI64, "5"},
      {"positive bignum", {0xC2, 0x42, 0x01, 0x00}, kI64, "256"},
      {"negative bignum", {0xC3, 0x41, 0x00}, kI64, "-1"},
      {"chunked bignum", {0xC2, 0x5F, 0x41, 0x01, 0x41, 0x02, 0xFF}, kI64, "258"},
      {"leading zeros of a bignum do not count", Bytes{0xC2, 0x51} + Bytes(16, 0) + Bytes{0x07},
       kI64, "7"},
      {"bignum of 17 significant bytes", Bytes{0xC2, 0x51, 0x01} + Bytes(16, 0), kI64,
       sem("bigint too large")},
      {"bignum of 9 bytes is past 64 bits", Bytes{0xC2, 0x49, 0x01} + Bytes(8, 0), kU64,
       sem("integer too large")},
      {"a tag after a bignum tag",
       {0xC2, 0xC2, 0x41, 0x01},
       kI64,
       sem("invalid type: tag, expected bytes")},
      {"an integer after a bignum tag",
       {0xC2, 0x01},
       kI64,
       sem("invalid type: integer `1`, expected bytes")},
      {"float where an integer is due",
       {0xF9, 0x3E, 0x00},
       kI64,
       sem("invalid type: floating point `1.5`, expected integer")},
      {"text where an integer is due", text_item("hello"), kI64,
       sem("invalid type: string, expected integer")},
      {"boolean where an integer is due",
       {0xF5},
       kI64,
       sem("invalid type: boolean `true`, expected integer")},
      {"break where an integer is due", {0xFF}, kI64, sem("invalid type: break, expected integer")},
      {"reserved additional information", {0x1C}, kI64, "Syntax(0)"},
      {"indefinite integer", {0x1F}, kI64, "Syntax(0)"},
      {"indefinite tag", {0xDF}, kI64, "Syntax(0)"},
      {"empty input",
       {},
       kI64,
       "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {"argument cut off",
       {0x19, 0x01},
       kI64,
       "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {"negative in an unsigned position", {0x20}, kU64, sem("unexpected negative integer")},
      {"negative bignum in an unsigned position",
       {0xC3, 0x41, 0x00},
       kU64,
       sem("unexpected negative integer")},
      {"largest unsigned",
       {0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       kU64,
       "18446744073709551615"},
      {"largest class tag", {0x19, 0xFF, 0xFF}, kU16, "65535"},
      {"class tag past 16 bits",
       {0x1A, 0x00, 0x01, 0x00, 0x00},
       kU16,
       sem("invalid value: integer `65536`, expected u16")},
      {"colour byte past 8 bits",
       {0x19, 0x01, 0x00},
       kU8,
       sem("invalid value: integer `256`, expected u8")},
      {"integer where a float is due",
       {0x03},
       kF64,
       sem("invalid type: integer `3`, expected float")},
      {"negative integer where a float is due",
       {0x22},
       kF64,
       sem("invalid type: integer `-3`, expected float")},
      {"half float", {0xF9, 0x42, 0x00}, kF64, "3"},
      {"single float behind a tag", {0xC1, 0xFA, 0x3F, 0xC0, 0x00, 0x00}, kF64, "1.5"},
      {"false", {0xF4}, kBool, "false"},
      {"true behind a tag", {0xC1, 0xF5}, kBool, "true"},
      {"integer where a bool is due", {0x00}, kBool, "Semantic(Some(0), \"expected bool\")"},
      {"null behind a tag where a bool is due",
       {0xC1, 0xF6},
       kBool,
       "Semantic(Some(1), \"expected bool\")"},
      {"chunked text", {0x7F, 0x61, 'a', 0x62, 'b', 'c', 0xFF}, kText, "\"abc\""},
      {"a character split over two chunks",
       {0x7F, 0x61, 0xC3, 0x61, 0xA9, 0xFF},
       kText,
       "Syntax(1)"},
      {"a byte chunk inside text", {0x7F, 0x41, 'a', 0xFF}, kText, "Syntax(1)"},
      {"text that is not UTF-8", {0x62, 0xFF, 0xFE}, kText, "Syntax(0)"},
      {"surrogate in text", {0x63, 0xED, 0xA0, 0x80}, kText, "Syntax(0)"},
      {"text cut off",
       {0x64, 'a', 'b'},
       kText,
       "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {"bytes where text is due", {0x41, 'a'}, kText, sem("invalid type: bytes, expected string")},
      {"array where text is due", {0x80}, kText, sem("invalid type: sequence, expected string")},
      {"text key", text_item("names"), kKey, "\"names\""},
      {"byte-string key", {0x42, 'i', 'd'}, kKey, "\"id\""},
      {"key of 4096 bytes", Bytes{0x79, 0x10, 0x00} + Bytes(4096, 'k'), kKey,
       "\"" + std::string(4096, 'k') + "\""},
      {"key of 5000 bytes", Bytes{0x79, 0x13, 0x88} + Bytes(5000, 'k'), kKey,
       sem("invalid type: string, expected str or bytes")},
      {"chunked key",
       {0x7F, 0x61, 'a', 0xFF},
       kKey,
       sem("invalid type: string, expected str or bytes")},
      {"integer key", {0x01}, kKey, sem("invalid type: integer `1`, expected str or bytes")},
      {"key that is not UTF-8", {0xC1, 0x61, 0xFF}, kKey, "Syntax(1)"},
      {"skip a nested map", {0xA2, 0x01, 0x9F, 0x01, 0xFF, 0x61, 'x', 0xBF, 0xFF}, kSkip, "ok"},
      {"skip a bignum", {0xC3, 0x41, 0x00}, kSkip, "ok"},
      {"skip a large bignum", Bytes{0xC2, 0x51, 0x01} + Bytes(16, 0), kSkip,
       sem("bigint too large")},
      {"skip an unknown simple value",
       {0xF8, 0x63},
       kSkip,
       sem("invalid type: simple, expected known simple value")},
      {"one-byte simple value below 32", {0xF8, 0x10}, kSkip, "Syntax(0)"},
      {"skip a break", {0xFF}, kSkip, sem("invalid type: break, expected non-break")},
      {"break inside a definite array",
       {0x82, 0x01, 0xFF},
       kSkip,
       sem("invalid type: break, expected non-break")},
      {"skip text that is not UTF-8", {0x81, 0x61, 0xFF}, kSkip, "Syntax(1)"},
      {"arrays nested 300 deep", Bytes(300, 0x81) + Bytes{0x00}, kSkip, "RecursionLimitExceeded"},
      {"tags nested 300 deep", Bytes(300, 0xC1) + Bytes{0x00}, kSkip, "RecursionLimitExceeded"},
      {"arrays nested 255 deep", Bytes(255, 0x81) + Bytes{0x00}, kSkip, "ok"},
      {"list of ids", {0x82, 0x01, 0x20}, kIdList, "[1,-1]"},
      {"indefinite list of ids", {0x9F, 0x01, 0x02, 0xFF}, kIdList, "[1,2]"},
      {"byte string as a list", {0x42, 0x01, 0x02}, kIdList, "[1,2]"},
      {"chunked byte string as a list", {0x5F, 0x41, 0x01, 0x41, 0x02, 0xFF}, kIdList, "[1,2]"},
      {"map where a list is due", {0xA0}, kIdList, sem("invalid type: map, expected array")},
      {"pair", {0x82, 0x01, 0x02}, kIdPair, "(1,2)"},
      {"pair from a longer byte string", {0x43, 0x01, 0x02, 0x03}, kIdPair, "(1,2)"},
      {"pair of one", {0x81, 0x01}, kIdPair, sem("invalid length 1, expected a tuple of size 2")},
      {"pair of three",
       {0x83, 0x01, 0x02, 0x03},
       kIdPair,
       sem("invalid length 3, expected a tuple of size 2")},
      {"indefinite pair of four",
       {0x9F, 0x01, 0x02, 0x03, 0x04, 0xFF},
       kIdPair,
       sem("invalid length 4, expected a tuple of size 2")},
      {"indefinite pair", {0x9F, 0x01, 0x02, 0xFF}, kIdPair, "(1,2)"},
  };
  for (const auto& c : cases) {
    // A decoder keeps its position, look-ahead head and remaining budget between calls, so each
    // row needs its own. It only views the bytes, which stay alive in `cases`.
    Decoder decoder(c.input, kDefaultNestingBudget);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the behaviour
    // text tells which row failed.
    EXPECT_EQ(c.read(decoder), c.expected) << c.behaviour;
  }
}

TEST(CborDecoder, ByteElementsRefuseWhereABytesCannotStand) {
  const Bytes input{0x42, 0x07, 0x08};
  Decoder decoder(input, kDefaultNestingBudget);
  auto list = decoder.list();
  ASSERT_TRUE(list.has_value());
  // Makes 0x07 the current byte, which the message then quotes as integer `7`.
  ASSERT_TRUE(decoder.next(*list).value());
  EXPECT_EQ(shown(decoder.refuse_byte(*list, "a string")),
            sem("invalid type: integer `7`, expected a string"));
}

TEST(CborDecoder, LookAheadGivesTheSameHeadBack) {
  const Bytes input{0x9F, 0x05, 0xFF, 0x06};
  Decoder decoder(input, kDefaultNestingBudget);
  auto list = decoder.list();
  ASSERT_TRUE(list.has_value());
  ASSERT_TRUE(decoder.next(*list).value());
  // To see whether a break follows, `next` has to look at the head at offset 1. The position must
  // still be 1 afterwards, as the 5 has not been consumed.
  EXPECT_EQ(decoder.position(), 1u);
  EXPECT_EQ(decoder.i64().value(), 5);
  // This call consumes the break, so the following read yields the 6 behind the list.
  EXPECT_FALSE(decoder.next(*list).value());
  EXPECT_EQ(decoder.i64().value(), 6);
}

TEST(CborDecoder, SemanticMessagesAreEscapedInTheirTextForm) {
  EXPECT_EQ(DecodeError::semantic("missing field `a\"b\\c\n`").display(),
            "Semantic(None, \"missing field `a\\\"b\\\\c\\n`\")");
  EXPECT_EQ(DecodeError::semantic("x\x01").display(), "Semantic(None, \"x\\u{1}\")");
}

TEST(CborDecoder, ReserveHintIsCappedByTheInputAndOneMebibyte) {
  // One MiB of input keeps the input cap at 1048576, above the 131072 entries that 1 MiB of 8-byte
  // entries allows, so the second check meets the entry cap and not the input cap.
  const Bytes input(1 << 20, 0);
  EXPECT_EQ(Decoder(input, kDefaultNestingBudget).reserve_hint(10, 8), 10u);
  EXPECT_EQ(Decoder(input, kDefaultNestingBudget).reserve_hint(std::uint64_t{1} << 40, 8),
            (std::size_t{1} << 20) / 8);
  // The temporary input lives until the end of the full expression, long enough for the decoder's
  // view of it.
  EXPECT_EQ(Decoder(Bytes(5, 0), kDefaultNestingBudget).reserve_hint(std::uint64_t{1} << 40, 1),
            5u);
}

}  // namespace
}  // namespace quelmar::cbor
