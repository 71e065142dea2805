// Stored parameter values and parameter definitions: which items count,
// how each value is taken, and the defaults of a definition.

#include "quelmar/grep_mesh/parameter_records.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using testing::boolean;
using testing::integer;
using testing::list;
using testing::named;
using testing::num;
using testing::obj;
using testing::RecordBuilder;
using testing::text;

ArchiveValue id(std::int64_t value) { return obj({named("m_id", integer(value))}); }

// Both readers begin at object 0, so the root is reserved before the target is added. Passing
// another pointer name gives a record in which they find nothing.
DecodedRecord with_target(std::string_view pointer, FieldList fields) {
  RecordBuilder b;
  const auto root = b.reserve();
  const auto target = b.add(13, std::move(fields));
  b.set(root, 12, {named(std::string(pointer), RecordBuilder::ptr(target))});
  return b.finish();
}

TEST(TypeParams, ItemsAndTheirValues) {
  const auto params = read_type_params(with_target(
      "m_pParams",
      {named("m_params",
             list({obj({named("m_paramId", id(-5)), named("m_str", text("A")),
                        named("m_elemId", id(-1)), named("m_value", integer(3)),
                        named("m_int", integer(7)), named("m_oExpression", ArchiveValue{})}),
                   integer(4),                       // not an object: skipped
                   obj({named("m_value", num(1))}),  // no parameter id: skipped
                   obj({named("m_paramId", id(9)), named("m_elemId", id(12)),
                        named("m_str", text("")), named("m_oExpression", obj({}))})}))}));
  ASSERT_TRUE(params);
  // Four items are stored and two survive, in their stored order.
  ASSERT_EQ(params->size(), 2u);
  const auto& [first_id, first] = (*params)[0];
  EXPECT_EQ(first_id, -5);
  // The stored element id -1 reads as none, the integer 3 is widened to 3.0, and the null
  // expression leaves the formula flag false.
  EXPECT_EQ(first, (TypeParamRaw{false, "A", std::nullopt, 3.0, 7}));
  const auto& [second_id, second] = (*params)[1];
  EXPECT_EQ(second_id, 9);
  // The empty text reads as none and an expression object, even one without fields, sets the
  // formula flag. The item has no `m_value` or `m_int`, so both numbers are 0.
  EXPECT_EQ(second, (TypeParamRaw{true, std::nullopt, 12, 0.0, 0}));
}

TEST(TypeParams, NothingUsableGivesNoEntryAtAll) {
  // Three ways to end with nothing: `m_params` is not a list, its only item has no parameter id,
  // or the root has no `m_pParams`.
  EXPECT_FALSE(read_type_params(with_target("m_pParams", {named("m_params", integer(1))})));
  EXPECT_FALSE(read_type_params(
      with_target("m_pParams", {named("m_params", list({obj({named("m_value", num(1))})}))})));
  EXPECT_FALSE(read_type_params(with_target("m_other", {})));
}

TEST(ParamDef, CaptionFlagsAndSpec) {
  // Both flags are stored as the opposite of their defaults, so the check fails if either is not
  // read. The stored caption also has to win over the current name "old".
  const auto full = read_param_def(
      with_target("m_pParamDef",
                  {named("m_caption", text("Width")),
                   named("m_specTypeId", obj({named("m_typeId", text("autodesk.spec:length"))})),
                   named("m_groupElemId", id(-5000)),
                   named("m_typeId", obj({named("m_typeId", text("revit.param"))})),
                   named("m_description", text("d")), named("m_readOnly", boolean(true)),
                   named("m_userVisible", boolean(false))}),
      "old");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->meta, (ParamDefMeta{"Width", -5000, "autodesk.spec:length", "revit.param", "d",
                                      true, false}));
  EXPECT_EQ(full->name, "Width");
  EXPECT_EQ(full->spec_type_id, "autodesk.spec:length");
  const auto bare =
      read_param_def(with_target("m_pParamDef", {named("m_caption", text(""))}), "Old");
  ASSERT_TRUE(bare);
  // An empty caption is treated like a missing one: the current name fills the caption, while
  // `name` stays absent. The other members show their defaults.
  EXPECT_EQ(bare->meta, (ParamDefMeta{"Old", -1, "", "", "", false, true}));
  EXPECT_FALSE(bare->name);
  EXPECT_FALSE(bare->spec_type_id);  // a definition entry but no spec entry
  // A definition object with no fields is still a definition; with no current name either, its
  // caption is empty.
  const auto nameless = read_param_def(with_target("m_pParamDef", {}), std::nullopt);
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->meta.caption, "");
}

}  // namespace
}  // namespace quelmar
