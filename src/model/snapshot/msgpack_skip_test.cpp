#include "src/model/snapshot/msgpack_skip.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/snapshot/python_msgpack.hpp"

namespace dorvek::snapshot {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Every marker family in each of its widths, packed by python3-msgpack,
// which nobody here wrote: a value must be passed exactly, to its last
// byte, and no prefix of it may pass.
TEST(MsgpackSkip, PassesEveryKindOfValueExactlyAndNoPrefixOfIt) {
  const std::string packed = testing::python_on({}, R"(import msgpack
p = lambda v, **k: print(msgpack.packb(v, use_bin_type=True, **k).hex())
for v in [None, True, False, 0, 127, -1, -32, 128, 255, 256, 65535, 65536, 2**32, 2**64 - 1,
          -33, -128, -129, -32768, -32769, -2**31, -2**31 - 1, -2**63, 1.5,
          "", "a" * 31, "a" * 32, "a" * 256, "a" * 65536,
          b"", b"x" * 256, b"x" * 65536,
          [], [1] * 15, [1] * 16, [1] * 65536, {}, {i: i for i in range(15)},
          {i: i for i in range(16)}, {i: [i] for i in range(65536)},
          [[[[{"k": [1, 2.5, {"x": b"y"}, msgpack.ExtType(3, b"abc")]}]]]]]:
    p(v)
p(1.5, use_single_float=True)
for n in [1, 2, 4, 8, 16, 3, 256, 65536]:
    p(msgpack.ExtType(5, b"e" * n))
)");
  std::istringstream lines(packed);
  std::size_t values = 0;
  for (std::string hex; std::getline(lines, hex);) {
    const Bytes value = from_hex(hex);
    ASSERT_FALSE(value.empty()) << packed;
    ++values;
    Bytes padded = value;
    padded.insert(padded.end(), {0xC0, 0xC0});  // what follows is not its
    std::size_t at = 0;
    EXPECT_TRUE(skip_msgpack_value(padded, at)) << hex.substr(0, 40);
    EXPECT_EQ(at, value.size()) << hex.substr(0, 40);
    // Every prefix of a small value; a few of a large one.
    const std::vector<std::size_t> cuts =
        value.size() < 600 ? [&] {
          std::vector<std::size_t> all;
          for (std::size_t n = 0; n < value.size(); ++n) all.push_back(n);
          return all;
        }()
                           : std::vector<std::size_t>{0, 1, 2, 3, 5, 9, value.size() / 2,
                                                      value.size() - 1};
    for (const std::size_t n : cuts) {
      std::size_t from = 0;
      EXPECT_FALSE(skip_msgpack_value(std::span(value).first(n), from))
          << hex.substr(0, 40) << " cut to " << n;
      EXPECT_EQ(from, 0u);
    }
  }
  EXPECT_EQ(values, 49u);
}

TEST(MsgpackSkip, RefusesTheMarkerMessagePackDoesNotHaveAndHugeCountsWithoutBytes) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"0xC1 alone", {0xC1}},
      {"0xC1 inside an array", {0x92, 0x01, 0xC1}},
      {"an array of 2^32 - 1 values and none given", {0xDD, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"a map of 2^32 - 1 pairs and one value", {0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"a str32 longer than the input", {0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}},
      {"an ext32 without its type", {0xC9, 0x00, 0x00, 0x00, 0x00}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    std::size_t at = 0;
    EXPECT_FALSE(skip_msgpack_value(c.bytes, at)) << c.what;
  }
  // A value starting past the end of the bytes.
  const Bytes one{0x01};
  std::size_t past = 1;
  EXPECT_FALSE(skip_msgpack_value(one, past));
  // The offset is where the value starts, not always 0.
  const Bytes two{0x05, 0x92, 0xA1, 0x61, 0xC3, 0x07};
  std::size_t at = 1;
  EXPECT_TRUE(skip_msgpack_value(two, at));
  EXPECT_EQ(at, 5u);
}

}  // namespace
}  // namespace dorvek::snapshot
