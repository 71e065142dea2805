// Writing one value into the fields of a parameter-set object: replacing a
// stored value of the same kind only, adding an entry modelled on the first
// one at its place by id, and leaving the fields untouched on refusal.

#include "quelmar/writeback/param_value_writer.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using testing::named;

// The id reader and the value writer look at field names, not at tags, so the tags used here only
// need to be consistent within the tests.
ArchiveValue obj(std::uint16_t tag, FieldList fields) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return ArchiveValue(std::move(o));
}

// Builds the nesting the id reader walks: an object whose "m_id" is an object holding an Int
// "m_id64".
ArchiveValue element_id(std::int64_t id) {
  return obj(30, {named("m_id", obj(31, {named("m_id64", av::Int{id})}))});
}

// The extra number goes into "m_flags", a field the writer does not touch by name, so it shows
// which entry an added one was copied from.
ArchiveValue entry(std::int64_t param, ArchiveValue value, std::int64_t extra = 0) {
  return obj(40, {named("m_paramId", element_id(param)), named("m_value", std::move(value)),
                  named("m_flags", av::Int{extra})});
}

FieldList set_of(std::vector<ArchiveValue> entries) {
  return {named("m_paramSet", av::List{std::move(entries)})};
}

// An entry without a readable id is listed as 0, so 0 should not be used as a real id in these
// tests. The parameter list must be the first field.
std::vector<std::int64_t> ids_of(const FieldList& fields) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& e : fields.front().value.get_if<av::List>()->items)
    out.push_back(parameter_entry_param_id(e).value_or(0));
  return out;
}

// Nothing is checked here: the index must be in range and the entry must be an object with an
// "m_value".
const ArchiveValue& value_at(const FieldList& fields, std::size_t i) {
  return *fields.front().value.get_if<av::List>()->items[i].get_if<av::Obj>()->field("m_value");
}

TEST(ParamValueWriter, ReplacesAStoredValueOfTheSameKindOnly) {
  auto fields =
      set_of({entry(-1001007, av::Int{0}), entry(12, av::Str{"a"}), entry(13, av::F64{1})});
  ASSERT_TRUE(set_parameter_value_in_set(fields, std::int64_t{1}, -1001007).has_value());
  EXPECT_EQ(value_at(fields, 0), ArchiveValue(av::Int{1}));
  ASSERT_TRUE(set_parameter_value_in_set(fields, std::string("b"), 12).has_value());
  EXPECT_EQ(value_at(fields, 1), ArchiveValue(av::Str{"b"}));
  ASSERT_TRUE(set_parameter_value_in_set(fields, 2.5, 13).has_value());
  EXPECT_EQ(value_at(fields, 2), ArchiveValue(av::F64{2.5}));

  struct Case {
    const char* name;
    ParamWriteValue value;
    std::int64_t param;
  };
  // The numbers are chosen so that a conversion would lose nothing (1.0 and 1), which shows that
  // the kind decides and not the value.
  const Case mismatches[] = {{"double on an integer", 1.0, -1001007},
                             {"integer on a double", std::int64_t{1}, 13},
                             {"text on an integer", std::string("1"), -1001007},
                             {"integer on a text", std::int64_t{1}, 12}};
  for (const Case& c : mismatches) {
    SCOPED_TRACE(c.name);
    // The copy is taken anew for each case, after the successful writes above, so a change made by
    // one refused write is not hidden by the next.
    const auto before = fields;
    auto done = set_parameter_value_in_set(fields, c.value, c.param);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), "value type differs from the stored one");
    EXPECT_TRUE(object_fields_equal(fields, before, 1));
  }
  // Neither a replacement nor a refusal may add an entry, so the three original ones remain.
  EXPECT_EQ(fields.front().value.get_if<av::List>()->items.size(), 3u);
}

TEST(ParamValueWriter, AddsAnEntryAtItsPlaceByIdInAnOrderedList) {
  // Only the first entry carries 77, so finding 77 in the added entry proves that it was copied
  // from the first and not from a neighbour.
  auto fields =
      set_of({entry(-1001007, av::Int{0}, 77), entry(-1001006, av::Int{0}), entry(7, av::Int{0})});
  ASSERT_TRUE(set_parameter_value_in_set(fields, std::int64_t{5}, -1001000).has_value());
  // The first id above -1001000 is 7, so the new entry goes in at index 2.
  EXPECT_EQ(ids_of(fields), (std::vector<std::int64_t>{-1001007, -1001006, -1001000, 7}));
  // The template is the first entry: everything but the id and value is its.
  const Object& added = *fields.front().value.get_if<av::List>()->items[2].get_if<av::Obj>();
  EXPECT_EQ(*added.field("m_value"), ArchiveValue(av::Int{5}));
  EXPECT_EQ(*added.field("m_flags"), ArchiveValue(av::Int{77}));
  EXPECT_EQ(added.tag, 40);
  EXPECT_EQ(parameter_entry_param_id(ArchiveValue(added)), -1001000);
  // Beyond every id: at the end.
  ASSERT_TRUE(set_parameter_value_in_set(fields, std::int64_t{5}, 100).has_value());
  EXPECT_EQ(ids_of(fields).back(), 100);
}

TEST(ParamValueWriter, AppendsToAListThatIsNotOrdered) {
  // The pair 7, -1001006 breaks the order. A search by id would put 8 before 9, so finding it last
  // shows that the search was skipped.
  auto fields = set_of({entry(7, av::Int{0}), entry(-1001006, av::Int{0}), entry(9, av::Int{0})});
  ASSERT_TRUE(set_parameter_value_in_set(fields, std::int64_t{5}, 8).has_value());
  EXPECT_EQ(ids_of(fields), (std::vector<std::int64_t>{7, -1001006, 9, 8}));
}

TEST(ParamValueWriter, AnEntryWithoutIdMayOnlyLeadAPair) {
  // An id the writer can replace (first "m_id") but not read (last "m_id"),
  // so that the entry without an id can serve as the template.
  ArchiveValue odd_id =
      obj(30, {named("m_id", obj(31, {named("m_id", av::Int{1})})), named("m_id", av::Int{1})});
  ArchiveValue no_id = obj(
      40, {named("m_paramId", odd_id), named("m_value", av::Int{0}), named("m_flags", av::Int{0})});
  // [none, 3, 9]: ordered, so 5 goes before 9.
  auto ordered = set_of({no_id, entry(3, av::Int{0}), entry(9, av::Int{0})});
  // Both pairs pass the order check, (none, 3) and (3, 9). The search then passes over the entry
  // without an id and stops at 9, which gives index 2.
  ASSERT_TRUE(set_parameter_value_in_set(ordered, std::int64_t{1}, 5).has_value());
  ASSERT_EQ(ids_of(ordered).size(), 4u);
  // The added entry inherits the template's odd id shape and cannot be recognised by its id. The
  // test therefore checks that 9 moved to index 3 and that index 2 holds the written value 1,
  // where the others hold 0.
  EXPECT_EQ(ids_of(ordered)[3], 9);
  EXPECT_EQ(value_at(ordered, 2), ArchiveValue(av::Int{1}));
  // [3, none, 9]: not ordered, so 5 goes last.
  auto unordered = set_of({entry(3, av::Int{0}), no_id, entry(9, av::Int{0})});
  ASSERT_TRUE(set_parameter_value_in_set(unordered, std::int64_t{1}, 5).has_value());
  // The 0 stands for the entry without an id. The template here is entry 3, whose id has the usual
  // shape, so the added 5 can be read back.
  EXPECT_EQ(ids_of(unordered), (std::vector<std::int64_t>{3, 0, 9, 5}));
}

TEST(ParamValueWriter, TheAddedValueTakesTheRequestedKind) {
  // The template holds an integer and the write is a text: the kind check guards stored values of
  // a matching entry, not the value of a new one.
  auto fields = set_of({entry(3, av::Int{0})});
  ASSERT_TRUE(set_parameter_value_in_set(fields, std::string("x"), 4).has_value());
  EXPECT_EQ(value_at(fields, 1), ArchiveValue(av::Str{"x"}));
}

TEST(ParamValueWriter, RefusalsLeaveTheFieldsUnchanged) {
  struct Case {
    const char* name;
    FieldList fields;
    std::string error;
  };
  const std::string no_template =
      "parameter not set on this element (empty set, no template to add it)";
  // All cases write the integer 1 to parameter 3. Only the entry without a value has a matching
  // id; the last two hold a bare Int 3 where an object is expected, so nothing matches and the
  // write goes on to the template, where it is refused.
  Case cases[] = {
      {"no parameter list", {named("m_other", av::List{})}, "parameter set without m_paramSet"},
      {"parameter list of another kind",
       {named("m_paramSet", av::Int{1})},
       "parameter set without m_paramSet"},
      {"matching entry without a value", set_of({obj(40, {named("m_paramId", element_id(3))})}),
       "entry without m_value"},
      {"empty set", set_of({}), no_template},
      {"template that is no object", set_of({av::Int{3}}), no_template},
      {"template id of another shape",
       set_of({obj(40, {named("m_paramId", av::Int{3}), named("m_value", av::Int{0})})}),
       "unexpected ElementId shape"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = c.fields;
    auto done = set_parameter_value_in_set(c.fields, std::int64_t{1}, 3);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), c.error);
    // The sizes must agree first, because the comparison below is given the old size.
    ASSERT_EQ(c.fields.size(), before.size());
    EXPECT_TRUE(object_fields_equal(c.fields, before, before.size()));
  }
}

TEST(ParameterEntryParamId, ReadsTheLastFieldsOfTheIdShape) {
  // Negative ids are ordinary values, and "none" is reported separately through the optional.
  EXPECT_EQ(parameter_entry_param_id(entry(-5, av::Int{0})), -5);
  // 32-bit identifiers.
  EXPECT_EQ(parameter_entry_param_id(
                obj(40, {named("m_paramId",
                               obj(30, {named("m_id", obj(31, {named("m_id", av::Int{6})}))}))})),
            6);
  // "m_id64" wins over "m_id"; the last field of a name counts.
  EXPECT_EQ(parameter_entry_param_id(
                obj(40, {named("m_paramId", element_id(1)),
                         named("m_paramId",
                               obj(30, {named("m_id", obj(31, {named("m_id64", av::Int{8}),
                                                               named("m_id", av::Int{9})}))}))})),
            8);
  // Each shape fails one level deeper than the one before: the entry is no object, then
  // "m_paramId", then the inner "m_id", and last the number itself, where a double is not
  // converted to an integer.
  EXPECT_FALSE(parameter_entry_param_id(av::Int{1}));
  EXPECT_FALSE(parameter_entry_param_id(obj(40, {named("m_paramId", av::Int{1})})));
  EXPECT_FALSE(parameter_entry_param_id(
      obj(40, {named("m_paramId", obj(30, {named("m_id", av::Int{1})}))})));
  EXPECT_FALSE(parameter_entry_param_id(obj(
      40, {named("m_paramId", obj(30, {named("m_id", obj(31, {named("m_id64", av::F64{1})}))}))})));
}

}  // namespace
}  // namespace quelmar
