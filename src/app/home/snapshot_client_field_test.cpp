/*
 * Compares the exact MessagePack bytes of the field for an absent, a short and a long text, with
 * field names on or off.
 */
#include "src/app/home/snapshot_client_field.hpp"

#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

std::vector<std::uint8_t> written(quelmar::MsgpackFieldNames names,
                                  std::optional<std::string_view> client) {
  std::vector<std::uint8_t> out;
  quelmar::MsgpackWriter writer(out, names);
  write_client_field(writer, client);
  return out;
}

TEST(WriteClientFieldTest, KeyOnlyWithFieldNamesThenNilOrTheText) {
  using N = quelmar::MsgpackFieldNames;
  // A fixstr header is 0xA0 plus the length: "client" has 6 bytes, hence 0xA6, and so does
  // "dorvek" below.
  const std::vector<std::uint8_t> key{0xA6, 'c', 'l', 'i', 'e', 'n', 't'};
  std::vector<std::uint8_t> expected = key;
  expected.push_back(0xC0);
  EXPECT_EQ(written(N::On, std::nullopt), expected);
  EXPECT_EQ(written(N::Off, std::nullopt), std::vector<std::uint8_t>{0xC0});
  expected = key;
  expected.insert(expected.end(), {0xA6, 'd', 'o', 'r', 'v', 'e', 'k'});
  EXPECT_EQ(written(N::On, "dorvek"), expected);
  // Past 31 bytes the string takes the str8 header.
  const std::string long_name(40, 'x');
  const auto out = written(N::Off, long_name);
  // Two header bytes, 0xD9 and the length, then the 40 bytes of text.
  ASSERT_EQ(out.size(), 42u);
  EXPECT_EQ(out[0], 0xD9);
  EXPECT_EQ(out[1], 40);
}

}  // namespace
}  // namespace dorvek
