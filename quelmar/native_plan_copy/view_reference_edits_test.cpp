// The two edits that register a new plan in the view reference table, on
// small decoded records: the dependency list stays sorted by id, the new
// pair copies its source's references, and every refusal leaves the record
// as it was.

#include "quelmar/native_plan_copy/view_reference_edits.hpp"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

using testing::TableBuilder;

// Builds one record field by hand. The edits find fields by name, so a name spelled differently
// here from the one an edit asks for shows up as a refusal.
ObjectField named(const char* name, ArchiveValue value) {
  return ObjectField{std::make_shared<const std::string>(name), std::move(value)};
}

// An element id as records store one: {m_id: {m_id: n}}.
ArchiveValue id_value(std::int64_t n) {
  // The inner object matters: the id rewrite refuses an id kept as a bare number, with "unexpected
  // ElementId shape".
  Object inner;
  inner.fields.push_back(named("m_id", av::Int{n}));
  Object outer;
  outer.fields.push_back(named("m_id", av::Obj{std::move(inner)}));
  return av::Obj{std::move(outer)};
}

// Class tags beside the table they index. They stay 0 until `schema()` fills them.
struct Schema {
  ClassTable table;
  std::uint16_t header = 0, parents = 0, referencing = 0, other = 0;
};

// The classes have names but no fields, because the records below are put together by hand and not
// decoded. The edits only need to tell the classes apart by tag. `other` stands in wherever a case
// needs a class that neither edit accepts.
Schema schema() {
  TableBuilder b;
  Schema s;
  s.header = b.add("ElementHeader", {});
  s.parents = b.add("ElementParents", {});
  s.referencing = b.add("ViewReferencing", {});
  s.other = b.add("ElementDependents", {});
  s.table = b.build();
  return s;
}

// In order: the table's own element id, the reference view and the reference sheet. Each pair must
// name the last two.
constexpr ViewReferenceCalibration kTable{23741, 98984, 958184};
// Source plan 312, its viewer 311, and the new plan. The new id is above every id in the accepted
// pair lists, so appending keeps them in order, and below the 2000000 that some cases add.
constexpr ViewReferenceRequest kRequest{312, 311, 1100000};

// Puts the header first and the parents object second, the order the edit insists on. Ids go into
// `m_deletion` just as given, so a caller that wants a sorted list must pass one.
DecodedRecord header_record(const Schema& s, const std::vector<std::int64_t>& ids) {
  av::List list;
  for (const std::int64_t id : ids) list.items.push_back(id_value(id));
  DecodedRecord r;
  r.objects.push_back({2, Object{s.header, {}}});
  r.objects.push_back({3, Object{s.parents, {named("m_deletion", list)}}});
  return r;
}

// One entry of the pair list: `first` names the plan, `second` holds the three references.
// Registering a plan changes `first` alone, so a new pair can be compared whole with the result of
// this helper.
ArchiveValue pair(std::int64_t plan, std::int64_t view, std::int64_t viewer, std::int64_t sheet) {
  Object refs;
  refs.fields.push_back(named("m_refViewId", id_value(view)));
  refs.fields.push_back(named("m_refViewerId", id_value(viewer)));
  refs.fields.push_back(named("m_refSheetId", id_value(sheet)));
  Object p;
  p.fields.push_back(named("first", id_value(plan)));
  p.fields.push_back(named("second", av::Obj{std::move(refs)}));
  return av::Obj{std::move(p)};
}

// A table element as the pair edit expects it: a single object whose `m_id` is the element id in
// `kTable`. Cases that need another table overwrite that field afterwards.
DecodedRecord pair_record(const Schema& s, std::vector<ArchiveValue> pairs) {
  DecodedRecord r;
  r.objects.push_back({2, Object{s.referencing,
                                 {named("m_id", id_value(23741)),
                                  named("m_referencingPair", av::List{std::move(pairs)})}}});
  return r;
}

// Reads the dependency list back as plain numbers. An item that is no id comes out as 0, which no
// expected list holds, so the comparison fails instead of skipping it. The record must have a
// parents object with an `m_deletion` list, because neither is checked here.
std::vector<std::int64_t> listed(const DecodedRecord& header) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& item :
       header.objects[1].object.field("m_deletion")->get_if<av::List>()->items)
    out.push_back(element_id_of_value(item).value_or(0));
  return out;
}

// Compares the objects position by position, each wrapped as a value so that the equality of
// `ArchiveValue` does the work. A differing object count settles it first, which also keeps the
// index into `b` in range.
bool same(const DecodedRecord& a, const DecodedRecord& b) {
  if (a.objects.size() != b.objects.size()) return false;
  for (std::size_t i = 0; i < a.objects.size(); ++i)
    if (!(ArchiveValue(av::Obj{a.objects[i].object}) == ArchiveValue(av::Obj{b.objects[i].object})))
      return false;
  return true;
}

// 1100000 belongs between 98984 and 2000000, so an edit that only appended would leave it last and
// fail here.
TEST(ViewReferenceEdits, TheNewPlanJoinsTheDependencyListInOrderOfIds) {
  const Schema s = schema();
  DecodedRecord header = header_record(s, {312, 98984, 2000000});
  const auto changed = add_view_dependency(s.table, header, kRequest);
  ASSERT_TRUE(changed) << changed.error();
  // The number reported is the position in `objects`, so the parents object is 1 although it was
  // built with a 3.
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{1});
  EXPECT_EQ(listed(header), (std::vector<std::int64_t>{312, 98984, 1100000, 2000000}));
}

TEST(ViewReferenceEdits, AHeaderTheEditDoesNotKnowIsRefusedUntouched) {
  const Schema s = schema();
  struct Case {
    const char* what;
    std::function<void(DecodedRecord&)> change;
    const char* refusal;
  };
  const Case cases[] = {
      {"one object", [](DecodedRecord& r) { r.objects.pop_back(); },
       "unexpected view referencing header"},
      {"a third object",
       [&](DecodedRecord& r) {
         // The object count alone decides here: the first two objects are still a valid header and
         // parents.
         r.objects.push_back({4, Object{s.other, {}}});
       },
       "unexpected view referencing header"},
      {"parents of another class", [&](DecodedRecord& r) { r.objects[1].object.tag = s.other; },
       "missing view referencing parents"},
      {"the header second", [](DecodedRecord& r) { std::swap(r.objects[0], r.objects[1]); },
       "missing view referencing parents"},
      {"no dependency list", [](DecodedRecord& r) { r.objects[1].object.fields.clear(); },
       "unexpected native ElementId list m_deletion"},
      {"a list of texts",
       [](DecodedRecord& r) {
         // The source id 312 is still listed properly, so this shows that one item of the wrong
         // type is enough to refuse the whole list.
         r.objects[1]
             .object.field("m_deletion")
             ->get_if<av::List>()
             ->items.push_back(av::Str{"312"});
       },
       "unexpected native ElementId list m_deletion"},
      {"the source plan not listed",
       [](DecodedRecord& r) {
         // Drops the first item, 312, and leaves a well-formed list holding only 98984.
         r.objects[1]
             .object.field("m_deletion")
             ->get_if<av::List>()
             ->items.erase(
                 r.objects[1].object.field("m_deletion")->get_if<av::List>()->items.begin());
       },
       "native reference floor plan is not in the view dependency list"},
      {"the source plan as a bare number",
       [](DecodedRecord& r) {
         // A bare 312 still counts as the source plan in the search, so the refusal comes later,
         // when the copied entry is to be given the new id and lacks the nested shape.
         r.objects[1].object.field("m_deletion")->get_if<av::List>()->items[0] = av::Int{312};
       },
       "unexpected ElementId shape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord header = header_record(s, {312, 98984});
    c.change(header);
    // Taken after the change, so the comparison below is with the damaged record the edit was
    // given, not with the good one it started from.
    const DecodedRecord before = header;
    const auto refused = add_view_dependency(s.table, header, kRequest);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.refusal);
    EXPECT_TRUE(same(header, before));
  }
}

TEST(ViewReferenceEdits, TheNewPairCopiesItsSourcesReferences) {
  const Schema s = schema();
  // The source pair is present once and agrees with the request, which leaves the bare 7 as the
  // only possible reason for the refusal.
  DecodedRecord record = pair_record(
      s, {pair(312, 98984, 311, 958184), av::Int{7}, pair(245424, 98984, 245423, 958184)});
  const auto changed = add_view_reference_pair(s.table, record, kTable, kRequest);
  // A bare number in the list is passed over in the search, but the append
  // could not tell whether the list stays in order past it.
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "unsupported floor plan reference relationship");

  // Without the bare number the last plan is 245424, below 1100000, so the new pair may go at the
  // end.
  record = pair_record(s, {pair(312, 98984, 311, 958184), pair(245424, 98984, 245423, 958184)});
  const auto added = add_view_reference_pair(s.table, record, kTable, kRequest);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, std::vector<std::uint64_t>{0});
  const auto& pairs = record.root()->field("m_referencingPair")->get_if<av::List>()->items;
  ASSERT_EQ(pairs.size(), 3u);
  // The viewer must be 311, taken from the source pair, and not the 245423 of the pair that
  // happened to be last before the append.
  EXPECT_TRUE(pairs[2] == pair(1100000, 98984, 311, 958184));
  // The source pair keeps its own id: the edit renames a copy.
  EXPECT_TRUE(pairs[0] == pair(312, 98984, 311, 958184));
}

TEST(ViewReferenceEdits, APairListTheEditCannotExtendIsRefusedUntouched) {
  const Schema s = schema();
  struct Case {
    const char* what;
    // A builder instead of a change to a shared record, since most cases differ in the whole pair
    // list.
    std::function<DecodedRecord()> record;
    const char* refusal;
  };
  // The inner lambda holds its own copy of `pairs`, because it runs in the loop below, long after
  // this call has returned. The schema is held by reference and outlives both.
  const auto with = [&](std::vector<ArchiveValue> pairs) {
    return [&s, pairs] { return pair_record(s, pairs); };
  };
  const Case cases[] = {
      {"two objects",
       [&] {
         DecodedRecord r = pair_record(s, {pair(312, 98984, 311, 958184)});
         r.objects.push_back({3, Object{s.other, {}}});
         return r;
       },
       "unexpected view referencing record"},
      {"another class",
       [&] {
         DecodedRecord r = pair_record(s, {pair(312, 98984, 311, 958184)});
         // The fields are all as they should be, so only the class tag can give the table away.
         r.objects[0].object.tag = s.other;
         return r;
       },
       "missing native view reference table"},
      {"another table",
       [&] {
         DecodedRecord r = pair_record(s, {pair(312, 98984, 311, 958184)});
         *r.objects[0].object.field("m_id") = id_value(23742);
         return r;
       },
       "missing native view reference table"},
      {"no pair list",
       [&] {
         // The field stays in place but holds a number, so it is the kind of its value that is
         // refused, not its absence.
         DecodedRecord r = pair_record(s, {});
         *r.objects[0].object.field("m_referencingPair") = av::Int{0};
         return r;
       },
       "missing native view reference list"},
      {"no pair of the source", with({pair(245424, 98984, 245423, 958184)}),
       "missing reference plan pair"},
      {"the source pair twice",
       with({pair(312, 98984, 311, 958184), pair(312, 98984, 311, 958184)}),
       "unsupported floor plan reference relationship"},
      {"another sheet", with({pair(312, 98984, 311, 958185)}),
       "unsupported floor plan reference relationship"},
      {"another reference view", with({pair(312, 98985, 311, 958184)}),
       "unsupported floor plan reference relationship"},
      {"another viewer", with({pair(312, 98984, 245423, 958184)}),
       "unsupported floor plan reference relationship"},
      {"a pair above the new plan",
       with({pair(312, 98984, 311, 958184), pair(2000000, 98984, 311, 958184)}),
       "unsupported floor plan reference relationship"},
      {"a pair at the new plan",
       with({pair(312, 98984, 311, 958184), pair(1100000, 98984, 311, 958184)}),
       "unsupported floor plan reference relationship"},
  };
  // The last two cases mark the bound on both sides: a pair at 2000000 and one at exactly 1100000
  // are both refused, so an append needs every listed plan to be strictly below the new one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord record = c.record();
    const DecodedRecord before = record;
    const auto refused = add_view_reference_pair(s.table, record, kTable, kRequest);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.refusal);
    EXPECT_TRUE(same(record, before));
  }
}

TEST(ViewReferenceEdits, BothEditsAimAtTheTableUnderOneLabel) {
  const auto edits = view_reference_edits(kTable, kRequest, "create native floor plan 1100000");
  // The index doubles as the expected record kind: 0 for the header part, 1 for the element part.
  // Both name the same element.
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(edits[k].element_id, 23741u);
    EXPECT_EQ(edits[k].record_kind, k);
    EXPECT_EQ(edits[k].label, "create native floor plan 1100000");
    // The table's records exist already, so neither edit asks for a new record id.
    EXPECT_FALSE(edits[k].new_record_id);
  }
  const Schema s = schema();
  DecodedRecord header = header_record(s, {312});
  // Running the stored functions shows that each sits at its right index and carries the request
  // with it. Swapped, both would refuse: the header edit wants two objects, the pair edit exactly
  // one.
  EXPECT_TRUE(edits[0].edit_fn(s.table, header));
  DecodedRecord record = pair_record(s, {pair(312, 98984, 311, 958184)});
  EXPECT_TRUE(edits[1].edit_fn(s.table, record));
}

}  // namespace
}  // namespace quelmar
