/*
 * Checks `archive_list_to_bytes` against a table of item lists, each with the bytes or the refusal
 * it must give.
 */
#include "quelmar/archive/field_values.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(ArchiveListToBytes, EveryItemASmallIntOrNothing) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    std::vector<ArchiveValue> items;
    std::optional<Bytes> expected;
  };
  // Bad items stand both last and first: the valid 72 before 256 must not come back as a one-byte
  // result.
  const Case cases[] = {
      {"empty list", {}, Bytes{}},
      {"two bytes", {av::Int{72}, av::Int{105}}, Bytes{0x48, 0x69}},
      {"both ends of the range", {av::Int{0}, av::Int{255}}, Bytes{0x00, 0xFF}},
      {"256 is out of range", {av::Int{72}, av::Int{256}}, std::nullopt},
      {"a negative value", {av::Int{-1}}, std::nullopt},
      {"a float among the items", {av::Int{1}, av::F64{2.0}}, std::nullopt},
      {"a bad first item ends the walk", {av::Null{}, av::Int{1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Compared as optionals: an empty vector differs from none, so the empty list must succeed
    // with zero bytes.
    EXPECT_EQ(archive_list_to_bytes(c.items), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quelmar
