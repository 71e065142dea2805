// Where fields lie in an object of fixed strides: the places the layouts of
// planes, edges and faces read their fields at without stepping are those
// stepping through the same object's fields finds, whatever items its one
// counted list holds.

#include "quelmar/archive/fixed_field_bytes.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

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

}  // namespace
}  // namespace quelmar
