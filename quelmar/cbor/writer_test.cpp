/*
 * Compares the writer's output with literal expected bytes, then reads doubles back through the
 * decoder and compares their bits. The tables pair a value with its encoding, and one helper runs
 * each write on a fresh buffer, so no case sees another's bytes. The round trip needs no expected
 * bytes and so can cover thousands of values.
 */
#include "quelmar/cbor/writer.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "quelmar/cbor/decoder.hpp"

namespace quelmar::cbor {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class F>
Bytes written(F&& write) {
  Bytes out;
  Writer writer(out);
  write(writer);
  return out;
}

struct IntegerCase {
  std::int64_t value;
  Bytes bytes;
};

// The cases stand at the changes of width: 23 fits the first byte, 24 needs one more. A negative
// value is stored as −1 − value, so −24 becomes 23 (0x20 + 23 = 0x37) and the minimum becomes 2^63
// − 1, which still fits.
TEST(CborWriter, IntegersTakeTheShortestArgument) {
  const IntegerCase cases[] = {
      {0, {0x00}},
      {23, {0x17}},
      {24, {0x18, 0x18}},
      {255, {0x18, 0xFF}},
      {256, {0x19, 0x01, 0x00}},
      {1000, {0x19, 0x03, 0xE8}},
      {65535, {0x19, 0xFF, 0xFF}},
      {65536, {0x1A, 0x00, 0x01, 0x00, 0x00}},
      {4294967296, {0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {-1, {0x20}},
      {-24, {0x37}},
      {-25, {0x38, 0x18}},
      {-1000, {0x39, 0x03, 0xE7}},
      {std::numeric_limits<std::int64_t>::min(),
       {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(written([&](Writer& w) { w.integer(c.value); }), c.bytes) << c.value;
  EXPECT_EQ(
      written([](Writer& w) { w.unsigned_integer(std::numeric_limits<std::uint64_t>::max()); }),
      (Bytes{0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

struct FloatCase {
  double value;
  Bytes bytes;
};

// A half has 11 significant bits and a single 24: 65504 needs 11, 65505 needs 16 and so takes a
// single, and 0.1 is exact in neither and keeps all eight bytes.
TEST(CborWriter, FloatsTakeTheNarrowestExactWidth) {
  const FloatCase cases[] = {
      {0.5, {0xF9, 0x38, 0x00}},
      {10.0, {0xF9, 0x49, 0x00}},
      {0.0, {0xF9, 0x00, 0x00}},
      {-0.0, {0xF9, 0x80, 0x00}},
      {1.5, {0xF9, 0x3E, 0x00}},
      {65504.0, {0xF9, 0x7B, 0xFF}},               // largest half
      {5.960464477539063e-8, {0xF9, 0x00, 0x01}},  // smallest half subnormal
      {6.103515625e-05, {0xF9, 0x04, 0x00}},       // smallest half normal
      {std::numeric_limits<double>::infinity(), {0xF9, 0x7C, 0x00}},
      {-std::numeric_limits<double>::infinity(), {0xF9, 0xFC, 0x00}},
      {std::numeric_limits<double>::quiet_NaN(), {0xF9, 0x7E, 0x00}},
      {65505.0, {0xFA, 0x47, 0x7F, 0xE1, 0x00}},  // one past half precision
      {100000.0, {0xFA, 0x47, 0xC3, 0x50, 0x00}},
      {2.9802322387695312e-08, {0xFA, 0x33, 0x00, 0x00, 0x00}},  // half of the smallest half
      {0.1, {0xFB, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
      {10.1, {0xFB, 0x40, 0x24, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}},
      {1e300, {0xFB, 0x7E, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(written([&](Writer& w) { w.float64(c.value); }), c.bytes) << c.value;
}

TEST(CborWriter, EveryFloatReadsBackBitForBit) {
  // The fixed seed gives the same values in every run. Random bits rarely make a number that a
  // narrower width holds exactly, hence the chosen values added after them.
  std::mt19937_64 random(20);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<double>(random()));
  // Values near the width boundaries, where a wrong rounding would show.
  for (int e = -30; e <= 20; ++e)
    for (double m : {1.0, 1.0009765625, 1.00048828125, 1.9990234375, 1.99951171875})
      values.push_back(std::ldexp(m, e)), values.push_back(-std::ldexp(m, e));
  // The one payload bit set is the lowest, which a narrower width would drop, so this value shows
  // that NaN payloads are kept.
  values.push_back(std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}));  // signalling NaN
  values.push_back(std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}));  // negative NaN
  values.push_back(std::numeric_limits<double>::denorm_min());
  for (const double value : values) {
    const Bytes bytes = written([&](Writer& w) { w.float64(value); });
    Decoder decoder(bytes, kDefaultNestingBudget);
    const auto back = decoder.f64();
    ASSERT_TRUE(back.has_value());
    // Bits are compared because a NaN is not equal to itself and −0.0 equals 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(value))
        << std::hex << std::bit_cast<std::uint64_t>(value);
  }
}

TEST(CborWriter, StringsAndContainersHaveDefiniteLengths) {
  EXPECT_EQ(written([](Writer& w) { w.text("level"); }), (Bytes{0x65, 'l', 'e', 'v', 'e', 'l'}));
  const Bytes long_text = written([](Writer& w) { w.text(std::string(24, 'a')); });
  EXPECT_EQ(Bytes(long_text.begin(), long_text.begin() + 2), (Bytes{0x78, 0x18}));
  EXPECT_EQ(long_text.size(), 26u);
  // Headers append just their own bytes: the map announces 24 entries, far fewer items follow, and
  // the writer does not object.
  EXPECT_EQ(written([](Writer& w) {
              w.map_header(24);
              w.array_header(0);
              w.boolean(false);
              w.boolean(true);
              w.null();
              w.bytes(Bytes{1, 2});
            }),
            (Bytes{0xB8, 0x18, 0x80, 0xF4, 0xF5, 0xF6, 0x42, 0x01, 0x02}));
}

}  // namespace
}  // namespace quelmar::cbor
