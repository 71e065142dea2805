/*
 * Checks the font name comparison and then the table lookups on a small table built by hand,
 * resolving the same name with no override, with one that reverses both defaults and with one that
 * changes neither.
 */
#include "quelmar/partitions/name_lookups.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The span borrows the characters, so they must outlive it; the string literals passed here do.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(NameLookups, ArialInAnyCase) {
  for (const char* name : {"Arial", "arial", "ARIAL", "aRiAl"}) {
    EXPECT_TRUE(is_arial_font_name(bytes_of(name))) << name;
  }
  EXPECT_FALSE(is_arial_font_name(bytes_of("Arian")));
  EXPECT_FALSE(is_arial_font_name(bytes_of("Arial ")));
}

TEST(NameLookups, FlagsFromDefaultsAndOverrides) {
  NamedOverrideTable t;
  t.names["Walls"] = {7, 70};
  t.names["Orphan"] = {8, 80};  // no defaults
  t.defaults[70] = {.property_b = 1, .property_a = 0};
  t.values[7] = 1234;
  // Reverses both defaults, so a lookup that ignored the word would give 256 instead of 1.
  t.overrides[500][7] = 0b0110;  // A on, B off
  EXPECT_EQ(lookup_named_value(t, "Walls"), 1234u);
  EXPECT_EQ(lookup_named_value(t, "Orphan"), std::nullopt);
  // The name is known but its secondary id 80 has no defaults, which is enough for no result.
  EXPECT_EQ(resolve_named_flags(t, "Orphan", 500), std::nullopt);
  EXPECT_EQ(resolve_named_flags(t, "Missing", 500), std::nullopt);
  // No override for the context: the defaults.
  EXPECT_EQ(resolve_named_flags(t, "Walls", 1), (std::pair<std::uint64_t, std::uint16_t>{7, 256}));
  EXPECT_EQ(resolve_named_flags(t, "Walls", 500), (std::pair<std::uint64_t, std::uint16_t>{7, 1}));
  t.overrides[600][7] = 0b1111;  // fields 3: defaults stay
  EXPECT_EQ(resolve_named_flags(t, "Walls", 600),
            (std::pair<std::uint64_t, std::uint16_t>{7, 256}));
}

}  // namespace
}  // namespace quelmar
