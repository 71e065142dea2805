// Where fields lie in an object of fixed strides: the places the layouts of
// planes, edges and faces read their fields at without stepping are those
// stepping through the same object's fields finds, whatever items its one
// counted list holds.

#include "quelmar/archive/fixed_field_bytes.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/record_decoder.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

FieldStride fixed(std::uint32_t bytes) { return {bytes, false, false}; }
FieldStride counted(std::uint32_t item) { return {item, true, false}; }
FieldStride owning() { return {0, false, true}; }

// An object of `strides` whose counted fields hold `items` each, zero bytes
// but for the counts.
std::vector<std::uint8_t> object_of(const std::vector<FieldStride>& strides, std::uint32_t items) {
  std::vector<std::uint8_t> out;
  for (const FieldStride& s : strides) {
    if (!s.counted) {
      out.resize(out.size() + s.bytes, 0);
      continue;
    }
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(items >> (8 * k)));
    out.resize(out.size() + std::size_t{items} * s.bytes, 0);
  }
  return out;
}

TEST(FixedFieldPlaces, AreWhereSteppingFindsTheFields) {
  struct Case {
    const char* name;
    std::vector<FieldStride> strides;
    std::optional<std::size_t> counted;
    bool placed;
  };
  const std::vector<Case> cases{
      {"fixed fields alone (a plane)",
       {fixed(32), fixed(1), fixed(24), fixed(24), fixed(24)},
       {},
       true},
      {"none", {}, {}, true},
      {"a counted list first", {counted(32), fixed(8), fixed(4)}, 0, true},
      {"a counted list between (an edge)",
       {fixed(16), fixed(8), fixed(8), fixed(8), counted(32), fixed(64), fixed(1)},
       4,
       true},
      {"a counted list last", {fixed(8), fixed(2), counted(3)}, 2, true},
      {"a counted list not named", {fixed(8), counted(32), fixed(4)}, {}, false},
      {"a second counted list", {counted(32), fixed(8), counted(4)}, 0, false},
      {"the named field not counted", {fixed(8), fixed(4)}, 1, false},
      {"an owning pointer", {fixed(8), owning(), fixed(4)}, {}, false},
      {"an owning pointer named as the list", {fixed(8), owning(), fixed(4)}, 1, false},
  };
  for (const Case& c : cases) {
    const std::optional<FixedFieldPlaces> places = fixed_field_places(c.strides, c.counted);
    ASSERT_EQ(places.has_value(), c.placed) << c.name;
    if (!places) continue;
    ASSERT_EQ(places->at.size(), c.strides.size()) << c.name;
    for (const std::uint32_t items : {0u, 1u, 3u}) {
      const std::string at = std::string(c.name) + ", " + std::to_string(items) + " items";
      const std::vector<std::uint8_t> object = object_of(c.strides, items);
      std::uint64_t list_bytes = 0;
      if (c.counted) list_bytes = std::uint64_t{items} * c.strides[*c.counted].bytes;
      EXPECT_EQ(places->bytes + list_bytes, object.size()) << at;
      std::vector<std::uint64_t> stepped;
      ASSERT_TRUE(step_field_strides(c.strides, object, [&](std::size_t, const FieldPlace& p) {
        stepped.push_back(p.at);
      })) << at;
      for (std::size_t i = 0; i < c.strides.size(); ++i) {
        // Stepping puts a counted list at its first item, past its count.
        const std::uint64_t count_bytes = i == c.counted ? 4 : 0;
        const std::uint64_t moved = c.counted && i > *c.counted ? list_bytes : 0;
        EXPECT_EQ(places->at[i] + moved + count_bytes, stepped[i]) << at << ", field " << i;
      }
    }
  }
}

// A size is given only for what the decoder reads without refusing: objects
// nested past its depth, counted from the depth of the object the field is
// in, and a fixed count past its pre-sizing of items of no bytes, which any
// bytes would hold by size, have none.
TEST(FixedFieldBytes, NoneWhereTheDecoderMayRefuse) {
  TableBuilder b;
  // A chain of `links` embedded objects, each the next one's only field,
  // the innermost holding one 32-bit integer.
  const auto chain = [&b](int links) {
    std::uint16_t inner = b.add("Link", {field("m_value", type_word(4))});
    for (int i = 1; i < links; ++i)
      inner = b.add("Link", {field("m_next", type_word(14), {}, inner)});
    return field("m_chain", type_word(14), {}, inner);
  };
  const std::uint16_t empty = b.add("Nothing", {});
  struct Case {
    const char* name;
    FieldDef field;
    int depth;
    std::optional<std::uint64_t> bytes;
  };
  const std::vector<Case> cases{
      {"a chain reaching the deepest depth read", chain(kMaxEmbeddedDepth), 0, 4},
      {"a chain one past it", chain(kMaxEmbeddedDepth + 1), 0, std::nullopt},
      {"a chain reaching the deepest depth from depth 4", chain(kMaxEmbeddedDepth - 4), 4, 4},
      {"a chain one past it from depth 4", chain(kMaxEmbeddedDepth - 3), 4, std::nullopt},
      {"a fixed count of empty objects at the pre-sizing limit",
       field("m_many", type_word(14, 0, 1), kMaxListPresize, empty), 0, 0},
      {"a fixed count of empty objects past it",
       field("m_many", type_word(14, 0, 1), kMaxListPresize + 1, empty), 0, std::nullopt},
      {"a fixed count of integers past it",
       field("m_many", type_word(4, 0, 1), kMaxListPresize + 1), 0,
       std::uint64_t{4} * (kMaxListPresize + 1)},
  };
  const ClassTable table = b.build();
  for (const Case& c : cases) {
    EXPECT_EQ(fixed_field_bytes(table, c.field, c.depth), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace quelmar
