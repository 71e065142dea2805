/*
 * Builds small wall records by hand, runs set_wall_id_parameter on them and checks both the
 * reported outcome and the ids left in the record. The helper records hold the root at position 0
 * and the parameter set at position 1, which is why a successful change reads "1".
 */
#include "quelmar/wall_constraints/wall_id_parameter.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// The changed position, or "refused: <text>".
std::string outcome(DecodedRecord& r, std::int64_t param, std::int64_t id) {
  const auto result = set_wall_id_parameter(r, param, id);
  if (!result) return "refused: " + result.error();
  return *result ? std::to_string(**result) : "unchanged";
}

ArchiveValue id_value(std::int64_t id) {
  return obj({named("m_id", obj({named("m_id", integer(id))}))});
}

// Without a value the entry has no m_value field at all, which is what leads to the malformed
// level parameter refusal.
ArchiveValue entry(std::int64_t param, std::optional<std::int64_t> value) {
  FieldList fields{named("m_paramId", id_value(param))};
  if (value) fields.push_back(named("m_value", id_value(*value)));
  return obj(std::move(fields));
}

// The index counts every item of the list, and the item there must be an object, since neither
// lookup is checked for null.
std::optional<std::int64_t> entry_value(const DecodedRecord& r, std::size_t index) {
  const auto& items = r.objects[1].object.field("m_paramSet")->get_if<av::List>()->items;
  const ArchiveValue* v = items[index].get_if<av::Obj>()->field("m_value");
  return v ? element_id_of_value(*v) : std::nullopt;
}

DecodedRecord wall(std::vector<ArchiveValue> entries) {
  B b;
  // The root is reserved first to take position 0, but filled last because it needs the pointer to
  // the set.
  const auto root = b.reserve();
  const auto set = b.add(20, {named("m_paramSet", list(std::move(entries)))});
  b.set(root, 21, {named("m_pParamValueSetElementId", B::ptr(set))});
  return b.finish();
}

TEST(WallIdParameter, EveryEntryOfTheParameterMovesToTheNewLevel) {
  // The bare integer at index 2 shows that an item that is no object is skipped and does not stop
  // the later entry at index 3 from changing.
  DecodedRecord r = wall({entry(kWallBaseConstraintParam, 30), entry(kWallHeightTypeParam, 31),
                          integer(7), entry(kWallBaseConstraintParam, 30)});
  EXPECT_EQ(outcome(r, kWallBaseConstraintParam, 40), "1");
  EXPECT_EQ(entry_value(r, 0), 40);
  EXPECT_EQ(entry_value(r, 1), 31);
  EXPECT_EQ(entry_value(r, 3), 40);
  EXPECT_EQ(outcome(r, -1, 40), "unchanged") << "no such entry";
}

TEST(WallIdParameter, MissingSetsAreNoChangeAndMalformedOnesRefuse) {
  B plain;
  plain.add(21, {});
  DecodedRecord no_set = plain.finish();
  EXPECT_EQ(outcome(no_set, kWallBaseConstraintParam, 1), "unchanged");

  B no_list;
  const auto root = no_list.reserve();
  const auto set = no_list.add(20, {named("m_paramSet", integer(0))});
  no_list.set(root, 21, {named("m_pParamValueSetElementId", B::ptr(set))});
  DecodedRecord bad_set = no_list.finish();
  EXPECT_EQ(outcome(bad_set, kWallBaseConstraintParam, 1),
            "refused: malformed wall ElementId parameter set");

  DecodedRecord r =
      wall({entry(kWallBaseConstraintParam, 30), entry(kWallBaseConstraintParam, {})});
  EXPECT_EQ(outcome(r, kWallBaseConstraintParam, 40), "refused: malformed wall level parameter");
  EXPECT_EQ(entry_value(r, 0), 40) << "the entry before the error stays changed";

  // The value here is a plain integer instead of the nested m_id objects, so the error comes from
  // the id replacement.
  DecodedRecord odd = wall({obj(
      {named("m_paramId", id_value(kWallBaseConstraintParam)), named("m_value", integer(30))})});
  EXPECT_EQ(outcome(odd, kWallBaseConstraintParam, 40), "refused: unexpected ElementId shape");
}

}  // namespace
}  // namespace quelmar
