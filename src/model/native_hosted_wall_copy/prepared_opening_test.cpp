/*
 * Runs the two checks directly on small hand-made byte vectors and models, then once more through
 * the request the commit would use. Small helpers build a wall, a catalogue and a prepared opening
 * around the same two ids. The host check is covered by a table in which each refused case departs
 * from the accepted wall in one respect, so a failure points at one condition.
 */
#include "src/model/native_hosted_wall_copy/prepared_opening.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

// Shared by the helpers and the cases; the opening's id must differ from the wall's, and `kOpening
// + 1` serves as an id nobody prepared.
constexpr ElementId kWall = 354975;
constexpr ElementId kOpening = 900001;

// Sets just the two fields the host check reads from an element; the wall has no parts.
Element wall(std::optional<ElementId> type, std::optional<ElementId> level) {
  Element element(kWall, {});
  element.type_id = type;
  element.level = level;
  return element;
}

// The catalogue exists even when no name is given, so such a case goes through the missing class
// entry and not through a missing catalogue.
std::shared_ptr<quelmar::ModelGeometry> classes(std::optional<std::string> name) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  if (name) geometry->classes[kWall] = *name;
  return geometry;
}

// The result is three bytes long while the first test's baseline has five, so a size of 3 there
// shows that the result came back and not the baseline.
PreparedNativeOpening prepared(const std::vector<std::uint8_t>& baseline) {
  return {quelmar::SharedBytes(std::vector<std::uint8_t>{9, 9, 9}), baseline.size(),
          quelmar::crc32(baseline), kWall, kOpening};
}

// Any change of the bytes since the cut, even one byte of the same length,
// refuses; the untouched bytes give the result file and the opening's id.
TEST(PreparedOpeningTest, TheResultReplacesOnlyTheBytesItWasCutFrom) {
  const std::vector<std::uint8_t> baseline{1, 2, 3, 4, 5};
  const PreparedNativeOpening opening = prepared(baseline);
  const auto passed = check_prepared_opening_baseline(opening, quelmar::SharedBytes(baseline));
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_EQ(passed->bytes.size(), 3u);
  EXPECT_EQ(passed->new_ids, std::vector<ElementId>{kOpening});
  // The first of these keeps the length of 5 and changes the last byte, so the crc must catch it.
  // The others have 4, 6 and 0 bytes and are refused by their length.
  for (const std::vector<std::uint8_t>& other :
       {std::vector<std::uint8_t>{1, 2, 3, 4, 6}, std::vector<std::uint8_t>{1, 2, 3, 4},
        std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0}, std::vector<std::uint8_t>{}}) {
    const auto refused = check_prepared_opening_baseline(opening, quelmar::SharedBytes(other));
    ASSERT_FALSE(refused) << other.size();
    EXPECT_EQ(refused.error(), kOtherBaseline);
  }
}

TEST(PreparedOpeningTest, TheHostWallMustStayTheSameWallWithExactlyTheNewOpening) {
  // The baseline bytes play no part here: the host check reads just the two ids of the opening.
  const PreparedNativeOpening opening = prepared({1});
  // An unset wall is left out of its model, an unset class out of its catalogue, and an unset
  // refusal means the check must pass.
  struct Case {
    const char* what;
    std::optional<Element> base_wall;
    std::optional<Element> reread_wall;
    std::optional<std::string> class_before, class_after;
    std::vector<ElementId> new_ids;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"the same wall", wall(7, 311), wall(7, 311), "Wall", "Wall", {kOpening}, std::nullopt},
      {"a wall of no type or level on both sides",
       wall({}, {}),
       wall({}, {}),
       {},
       {},
       {kOpening},
       std::nullopt},
      {"no wall before", {}, wall(7, 311), "Wall", "Wall", {kOpening}, kMissingOriginalWall},
      {"the wall lost", wall(7, 311), {}, "Wall", "Wall", {kOpening}, kLostHostWall},
      {"two new ids",
       wall(7, 311),
       wall(7, 311),
       "Wall",
       "Wall",
       {kOpening, kOpening + 1},
       kHostIdentityChanged},
      {"no new id", wall(7, 311), wall(7, 311), "Wall", "Wall", {}, kHostIdentityChanged},
      {"another new id",
       wall(7, 311),
       wall(7, 311),
       "Wall",
       "Wall",
       {kOpening + 1},
       kHostIdentityChanged},
      {"another base level",
       wall(7, 311),
       wall(7, 245423),
       "Wall",
       "Wall",
       {kOpening},
       kHostIdentityChanged},
      {"the level gone",
       wall(7, 311),
       wall(7, {}),
       "Wall",
       "Wall",
       {kOpening},
       kHostIdentityChanged},
      {"another type",
       wall(7, 311),
       wall(8, 311),
       "Wall",
       "Wall",
       {kOpening},
       kHostIdentityChanged},
      {"another class",
       wall(7, 311),
       wall(7, 311),
       "Wall",
       "FamilyInstance",
       {kOpening},
       kHostIdentityChanged},
      {"the class gone", wall(7, 311), wall(7, 311), "Wall", {}, {kOpening}, kHostIdentityChanged},
  };
  // Both models are built anew for each case, so nothing carries over from the one before.
  for (const Case& c : cases) {
    Model before;
    Model reread;
    // The base map is there even when it stays empty, so "no wall before" tests the failed lookup;
    // a model with no base at all is tested further down.
    auto base = std::make_shared<std::map<ElementId, Element>>();
    if (c.base_wall) (*base)[kWall] = *c.base_wall;
    before.base = base;
    // A wall only in the open model's elements, not in its base, is no
    // original wall.
    before.elements[kWall] = wall(7, 311);
    if (c.reread_wall) reread.elements[kWall] = *c.reread_wall;
    before.catalog.geometry = classes(c.class_before);
    reread.catalog.geometry = classes(c.class_after);
    const std::optional<std::string> got =
        check_prepared_opening_host(opening, before, reread, c.new_ids);
    // The expected text is turned into the returned type, so a pass and a refusal are compared in
    // one expectation, and `what` names the failing case.
    EXPECT_EQ(got, c.refusal ? std::optional<std::string>(*c.refusal) : std::nullopt) << c.what;
  }
}

// The commit runs the two checks as the addition's build and verification.
TEST(PreparedOpeningTest, TheAdditionRunsBothChecks) {
  const std::vector<std::uint8_t> baseline{4, 5, 6};
  const NativeAdditionRequest request = prepared_opening_addition(prepared(baseline));
  EXPECT_EQ(request.kind, NativeAdditionKind::ReviewOpening);
  ASSERT_TRUE(request.build(quelmar::SharedBytes(baseline)));
  // Same length as the baseline, so this refusal shows that the build also compares the checksum.
  EXPECT_FALSE(request.build(quelmar::SharedBytes(std::vector<std::uint8_t>{4, 5, 7})));
  Model before;
  // This model has no base map, so the refusal comes before the re-read model is looked at;
  // getting this text shows that `verify` reaches the host check.
  EXPECT_EQ(request.verify(before, Model{}, {kOpening}), std::string(kMissingOriginalWall));
}

}  // namespace
}  // namespace dorvek
