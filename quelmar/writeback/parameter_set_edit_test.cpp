// Parameter-set archives on records built with our encoder and read with
// our decoder, shaped like Revit's (value sets of embedded entries, element
// ids as ElementId → Identifier): creating a value set, writing into an
// existing one, re-encoding a record that gained objects, and every refusal.

#include "quelmar/writeback/parameter_set_edit.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/record_patch.hpp"

namespace quelmar {
namespace {

using testing::Bytes;
using testing::field;
using testing::named;
using testing::type_word;

constexpr std::uint32_t kList = 5;
constexpr std::uint32_t kText = 6;

// Ways the class table can differ from Revit's, each meeting one refusal.
enum class Quirk {
  None,
  NoDoubleSet,          // no class ParamValueSetDouble
  TwoFieldSet,          // ParamValueSetAString has a second field
  OtherCollection,      // ParamValueSetAString's field is not m_paramSet
  EntryWithoutClass,    // ParamValueSetAString's m_paramSet holds plain integers
  EntryExtraField,      // ParamValueAString has a field the writer does not know
  EntryIdWithoutClass,  // ParamValueAString's m_paramId names no class
  DeepElementId,        // ElementId nests four classes deep
  TwoFieldElementId,    // ElementId has two fields
  OddElementIdField,    // ElementId's one field is not m_id or m_id64
};

// Holds a class table and makes values, objects and bodies that fit it. The constructor adds a
// class before those that name its tag, from the id classes through entries and sets up to the
// root class. A quirk changes one spot, so that a test meets the refusal it is after.
struct ParamSchema {
  ClassTable table;
  std::uint16_t identifier = 0, element_id = 0;
  std::uint16_t entry_text = 0, entry_int = 0;
  std::uint16_t set_text = 0, set_int = 0;
  std::uint16_t leaf = 0, element = 0;

  explicit ParamSchema(Quirk q = Quirk::None) {
    testing::TableBuilder b;
    identifier = b.add("Identifier", {field("m_id", type_word(4))});
    element_id = b.add("ElementId", {field("m_id", type_word(14), {}, identifier)});
    // The quirks of element ids apply to the text entries' ids only.
    std::uint16_t text_id = element_id;
    if (q == Quirk::DeepElementId) {
      // The chain is TextElementId, Id2, Id3, Identifier at depths 0 to 3, and
      // new_element_id_object refuses at depth 3, one class beyond what it accepts.
      const auto d3 = b.add("Id3", {field("m_id", type_word(14), {}, identifier)});
      const auto d2 = b.add("Id2", {field("m_id", type_word(14), {}, d3)});
      text_id = b.add("TextElementId", {field("m_id", type_word(14), {}, d2)});
    } else if (q == Quirk::TwoFieldElementId) {
      // A plausible first field does not help here, because the number of fields is checked before
      // any name.
      text_id = b.add("TextElementId", {field("m_id", type_word(14), {}, identifier),
                                        field("m_more", type_word(4))});
    } else if (q == Quirk::OddElementIdField) {
      // The nesting is the normal one and just the name differs, so the name check is what refuses
      // it.
      text_id = b.add("TextElementId", {field("m_value", type_word(14), {}, identifier)});
    }
    std::vector<FieldDef> text_fields = {q == Quirk::EntryIdWithoutClass
                                             ? field("m_paramId", type_word(4))
                                             : field("m_paramId", type_word(14), {}, text_id),
                                         field("m_value", type_word(8, 0, kText))};
    // The field comes last, so "m_paramId" and "m_value" have already been built when the unknown
    // name is met.
    if (q == Quirk::EntryExtraField) text_fields.push_back(field("m_extra", type_word(4)));
    entry_text = b.add("ParamValueAString", std::move(text_fields));
    entry_int = b.add("ParamValueInt", {field("m_paramId", type_word(14), {}, element_id),
                                        field("m_value", type_word(4))});
    // Here "m_value" stands before "m_paramId", the reverse of the two other entry classes.
    const auto entry_double =
        b.add("ParamValueDouble",
              {field("m_value", type_word(7)), field("m_paramId", type_word(14), {}, element_id)});
    std::vector<FieldDef> set_fields;
    if (q == Quirk::EntryWithoutClass) {
      // A list of plain integers names no class, so the set itself can be created but there is
      // nothing to build its first entry from.
      set_fields.push_back(field("m_paramSet", type_word(4, 0, kList)));
    } else {
      set_fields.push_back(field(q == Quirk::OtherCollection ? "m_items" : "m_paramSet",
                                 type_word(14, 0, kList), {}, entry_text));
    }
    if (q == Quirk::TwoFieldSet) set_fields.push_back(field("m_count", type_word(4)));
    set_text = b.add("ParamValueSetAString", std::move(set_fields));
    set_int =
        b.add("ParamValueSetInt", {field("m_paramSet", type_word(14, 0, kList), {}, entry_int)});
    // Zero stands for the absent class; the root's field is then declared without a class
    // reference.
    std::uint16_t set_double = 0;
    if (q != Quirk::NoDoubleSet)
      set_double = b.add("ParamValueSetDouble",
                         {field("m_paramSet", type_word(14, 0, kList), {}, entry_double)});
    // Leaf points to itself through "m_next", so its tag has to be known before the class is
    // added.
    leaf = b.next_tag();
    leaf =
        b.add("Leaf", {field("m_value", type_word(4)), field("m_next", type_word(0, 1), {}, leaf)});
    // The field "m_pOther" precedes the set pointers on purpose for the ownership checks: when it
    // is filled, a set's place among the root's pointers is not simply 0. The weak references come
    // last, after the owning pointers.
    element =
        b.add("Elem", {field("m_id", type_word(14), {}, element_id),
                       field("m_pOther", type_word(0, 1), {}, leaf),
                       field("m_pParamValueSetAString", type_word(0, 1), {}, set_text),
                       field("m_pParamValueSetInt", type_word(0, 1), {}, set_int),
                       field("m_pParamValueSetDouble", type_word(0, 1), {},
                             set_double ? std::optional<std::uint16_t>(set_double) : std::nullopt),
                       field("m_refs", type_word(0, 3, kList))});
    table = b.build();
  }

  // Mirrors the shape new_element_id_object has to produce, ElementId over Identifier, so that the
  // two can be compared directly.
  ArchiveValue id_value(std::int64_t id) const {
    Object inner{identifier, {named("m_id", av::Int{id})}};
    Object outer{element_id, {named("m_id", ArchiveValue(std::move(inner)))}};
    return ArchiveValue(std::move(outer));
  }
  Object int_entry(std::int64_t param, std::int64_t value) const {
    return Object{entry_int,
                  {named("m_paramId", id_value(param)), named("m_value", av::Int{value})}};
  }
  // The pointer to the set of doubles is null in every root made here, so an edit of that field
  // has to go through creating the set.
  Object root(ArchiveValue other, ArchiveValue text_set, ArchiveValue int_set,
              std::vector<ArchiveValue> refs = {}) const {
    return Object{
        element,
        {named("m_id", id_value(42)), named("m_pOther", std::move(other)),
         named("m_pParamValueSetAString", std::move(text_set)),
         named("m_pParamValueSetInt", std::move(int_set)),
         named("m_pParamValueSetDouble", av::Null{}), named("m_refs", av::List{std::move(refs)})}};
  }
  Object leaf_of(std::int64_t value, ArchiveValue next) const {
    return Object{leaf, {named("m_value", av::Int{value}), named("m_next", std::move(next))}};
  }
  Object int_set_of(std::vector<Object> entries) const {
    av::List items;
    for (Object& e : entries) items.items.emplace_back(std::move(e));
    return Object{set_int, {named("m_paramSet", std::move(items))}};
  }

  // Objects in the order the decoder reads them, after the root's tag.
  Bytes body(const std::vector<Object>& objects) const {
    // Leaves room for the root's tag, which is taken from the first object; the list must
    // therefore not be empty.
    Bytes out(2);
    store_u16le(out.data(), objects.front().tag);
    const OverrideLengths none;
    for (const Object& o : objects) {
      // The encoder appends to `out`, so the objects end up one behind the other in the order
      // given.
      EncodeContext ctx{table, none, out};
      auto done = encode_object(ctx, o);
      EXPECT_TRUE(done.has_value()) << done.error();
    }
    return out;
  }
  // The root's tag is read back from the first two bytes and decoding starts behind them, the
  // counterpart of what `body` writes.
  DecodedRecord decode(const Bytes& body) const {
    return decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
  }

  // Root 2 → other leaf 3 → leaf 5, and the integer set 4 with one entry;
  // no text set yet.
  Bytes stored() const {
    // The list is in breadth-first order: the root's own pointers 3 and 4 come before leaf 5,
    // which hangs on leaf 3. Positions 0 to 3 thus carry the indices 2 to 5, and the integer set
    // is at position 2.
    return body({root(av::Ptr{3, leaf}, av::Null{}, av::Ptr{4, set_int}, {av::Ref{3}}),
                 leaf_of(7, av::Ptr{5, leaf}), int_set_of({int_entry(-1001007, 1)}),
                 leaf_of(8, av::Null{})});
  }
};

// Uses element id 42, the same that `root` stores in its "m_id".
ParameterWrite text_write(std::int64_t param, std::string text) {
  return {ParamWriteValue(std::move(text)), 42, param};
}

// Gives the first object of that class, or null. The pointer leads into r.objects and is good only
// as long as that vector does not grow.
const ObjectEntry* object_with_tag(const DecodedRecord& r, std::uint16_t tag) {
  for (const ObjectEntry& e : r.objects)
    if (e.object.tag == tag) return &e;
  return nullptr;
}

TEST(ParameterSetEdit, CreatesTheValueSetOfANullField) {
  const ParamSchema s;
  DecodedRecord r = s.decode(s.stored());
  ASSERT_TRUE(r.complete());
  ASSERT_EQ(r.objects.size(), 4u);
  auto changed = parameter_set_archive_edit(s.table, r, "m_pParamValueSetAString",
                                            text_write(-1001203, "A-7"));
  ASSERT_TRUE(changed.has_value()) << changed.error();
  ASSERT_EQ(r.objects.size(), 5u);
  // The set is appended behind positions 0 to 3, whatever its place among the root's pointers.
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{4});
  EXPECT_EQ(r.objects[4].index, std::optional<std::uint32_t>(6));  // highest (5) + 1
  EXPECT_EQ(*r.objects[0].object.field("m_pParamValueSetAString"),
            ArchiveValue(av::Ptr{6, s.set_text}));
  EXPECT_EQ(r.slot_position(6), std::optional<std::uint64_t>(4));
  // Owned after m_pOther's leaf, before the integer set.
  EXPECT_EQ(r.children[0], (std::vector<std::uint64_t>{1, 4, 2}));
  // This lookup goes by counting pointers, so it would name another object if the new target had
  // not been inserted between those of the leaf and the integer set.
  EXPECT_EQ(r.field_pointer_targets(0, "m_pParamValueSetAString"), std::vector<std::uint64_t>{4});
  const auto& entries = r.objects[4].object.field("m_paramSet")->get_if<av::List>()->items;
  ASSERT_EQ(entries.size(), 1u);
  // The id is read through both nested id classes, which shows that the entry built from the
  // schema has the shape the reader expects.
  EXPECT_EQ(parameter_entry_param_id(entries[0]), -1001203);
  EXPECT_EQ(*entries[0].get_if<av::Obj>()->field("m_value"), ArchiveValue(av::Str{"A-7"}));
  EXPECT_EQ(entries[0].get_if<av::Obj>()->tag, s.entry_text);

  // The whole body written anew reads back with the set in the root's
  // pointer order and every other object as it was.
  auto body = reencode_parameter_archive(s.table, r);
  ASSERT_TRUE(body.has_value()) << body.error();
  DecodedRecord back = s.decode(*body);
  ASSERT_TRUE(back.complete());
  ASSERT_EQ(back.objects.size(), 5u);
  EXPECT_EQ(back.end, body->size());
  const ObjectEntry* set = object_with_tag(back, s.set_text);
  ASSERT_NE(set, nullptr);
  // The walk meets the pointers in field order: the leaf keeps 3, the new set goes from 6 to 4,
  // the integer set from 4 to 5 and the last leaf from 5 to 6.
  EXPECT_EQ(set->index, std::optional<std::uint32_t>(4));
  EXPECT_TRUE(object_fields_equal(set->object.fields, r.objects[4].object.fields, 1));
  // The weak reference still names the first leaf, whose number happens to be the same before and
  // after.
  EXPECT_EQ(*back.objects[0].object.field("m_refs"), ArchiveValue(av::List{{av::Ref{3}}}));

  // A second text parameter finds the set through its pointer and adds an
  // entry; nothing is appended to the record this time.
  auto again = parameter_set_archive_edit(s.table, back, "m_pParamValueSetAString",
                                          text_write(-1001000, "B"));
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(back.objects.size(), 5u);
  // Nothing was appended, so `set` still points into back.objects and its distance from the start
  // is the position the edit must report.
  EXPECT_EQ(*again,
            std::vector<std::uint64_t>{static_cast<std::uint64_t>(set - back.objects.data())});
  const auto& two = set->object.field("m_paramSet")->get_if<av::List>()->items;
  ASSERT_EQ(two.size(), 2u);
  // The second entry goes behind the first, so the existing one keeps its place.
  EXPECT_EQ(parameter_entry_param_id(two[1]), -1001000);
}

// Record patching hands a record that gained objects to the whole-record
// rewrite; a record that only changed values keeps its other bytes.
TEST(ParameterSetEdit, RecordPatchingRewritesARecordThatGainedObjects) {
  const ParamSchema s;
  const Bytes stored = s.stored();
  const RecordSpan span{42, 0, stored.size(), 0};
  RecordEdit create;
  create.label = "create";
  create.edit_fn = [](const ClassTable& t, DecodedRecord& r) {
    return parameter_set_archive_edit(t, r, "m_pParamValueSetAString", text_write(-1001203, "A-7"));
  };
  // The edit itself does nothing but change the record; that it comes back as a full body with
  // five objects is the work of the patching function.
  auto body = apply_object_edits_to_record(s.table, stored, span, {&create});
  ASSERT_TRUE(body.has_value()) << body.error();
  const DecodedRecord back = s.decode(*body);
  ASSERT_TRUE(back.complete());
  EXPECT_EQ(back.objects.size(), 5u);
  const ObjectEntry* set = object_with_tag(back, s.set_text);
  ASSERT_NE(set, nullptr);
  const auto& entries = set->object.field("m_paramSet")->get_if<av::List>()->items;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(*entries[0].get_if<av::Obj>()->field("m_value"), ArchiveValue(av::Str{"A-7"}));

  RecordEdit change;
  change.label = "change";
  // Parameter -1001007 is already in the stored set with the value 1, so this replaces a value and
  // adds neither an entry nor an object.
  change.edit_fn = [](const ClassTable& t, DecodedRecord& r) {
    return parameter_set_archive_edit(t, r, "m_pParamValueSetInt",
                                      {ParamWriteValue(std::int64_t{-3}), 42, -1001007});
  };
  auto changed = apply_object_edits_to_record(s.table, stored, span, {&change});
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // One integer takes the place of another in a field of fixed width. The length must stay the
  // same, which also makes the comparison by offset below meaningful.
  ASSERT_EQ(changed->size(), stored.size());
  const DecodedRecord d = s.decode(stored);
  // Only the integer set's bytes differ.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Position 2 is the integer set, and its span includes the start but not the end.
    const bool inside = i >= d.spans[2].start && i < d.spans[2].end;
    if (!inside) {
      EXPECT_EQ((*changed)[i], stored[i]) << "byte " << i;
    }
  }
}

TEST(ParameterSetEdit, RecordPatchingRefusesAnEditThatRemovesObjects) {
  const ParamSchema s;
  const Bytes stored = s.stored();
  RecordEdit drop;
  drop.label = "drop";
  drop.edit_fn = [](const ClassTable&, DecodedRecord& r) {
    // The edit reports success and no changed positions, so the refusal can come only from the
    // patching function noticing that an object is gone.
    r.objects.pop_back();
    return NumbersOrRefusal(std::vector<std::uint64_t>{});
  };
  auto body = apply_object_edits_to_record(s.table, stored, {42, 0, stored.size(), 0}, {&drop});
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error(), "an edit removed objects from its record");
}

TEST(ParameterSetEdit, WritesIntoAnExistingSet) {
  const ParamSchema s;
  DecodedRecord r = s.decode(s.stored());
  // The stored value is 1 already. Writing the same value is accepted, and the set's position is
  // reported as for a real change.
  const ParameterWrite w{ParamWriteValue(std::int64_t{1}), 42, -1001007};
  auto changed = parameter_set_archive_edit(s.table, r, "m_pParamValueSetInt", w);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{2});
  EXPECT_EQ(r.objects.size(), 4u);
  // The field is named directly instead of through value_set_field_of, so a floating value can
  // reach a set of integers and meet the type check there.
  const ParameterWrite twice{ParamWriteValue(2.0), 42, -1001007};
  auto refused = parameter_set_archive_edit(s.table, r, "m_pParamValueSetInt", twice);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "value type differs from the stored one");
}

TEST(ParameterSetEdit, AnIntegerTooWideForItsFieldIsRefusedNotCut) {
  const ParamSchema s;
  // The first parameter exists in the stored set and has its value replaced; the second does not
  // and gets a new entry. Both ways have to end in the same refusal.
  for (const std::int64_t param : {std::int64_t{-1001007}, std::int64_t{-1001006}}) {
    SCOPED_TRACE(param);
    DecodedRecord r = s.decode(s.stored());
    const ParameterWrite w{ParamWriteValue(std::int64_t{1} << 40), 42, param};
    // The edit accepts the value, because in memory an integer has 64 bits. The width of the field
    // comes into play when the record is encoded, and 1 shifted by 40 is the 1099511627776 in the
    // message.
    ASSERT_TRUE(parameter_set_archive_edit(s.table, r, "m_pParamValueSetInt", w).has_value());
    auto body = reencode_parameter_archive(s.table, r);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error(),
              "m_value: integer 1099511627776 out of range for a signed 32-bit field");
  }
}

TEST(ParameterSetEdit, Refusals) {
  struct Case {
    const char* name;
    Quirk quirk;
    std::string field;
    std::string error;
  };
  // The first row stops at the search for the field and the next three while the set is being
  // created. The others pass creation and stop while the first entry is built.
  const Case cases[] = {
      {"no such field on the root", Quirk::None, "m_pParamValueSetTime",
       "element has no m_pParamValueSetTime"},
      {"no value-set class", Quirk::NoDoubleSet, "m_pParamValueSetDouble",
       "missing native class ParamValueSetDouble"},
      {"value set of two fields", Quirk::TwoFieldSet, "m_pParamValueSetAString",
       "unknown parameter set layout"},
      {"value set of another collection", Quirk::OtherCollection, "m_pParamValueSetAString",
       "unknown parameter collection"},
      {"entries without a class", Quirk::EntryWithoutClass, "m_pParamValueSetAString",
       "missing parameter entry class"},
      {"entry with an unknown field", Quirk::EntryExtraField, "m_pParamValueSetAString",
       "unknown parameter field m_extra"},
      {"entry id without a class", Quirk::EntryIdWithoutClass, "m_pParamValueSetAString",
       "missing parameter ID class"},
      {"element id nested too deep", Quirk::DeepElementId, "m_pParamValueSetAString",
       "unknown ElementId nesting"},
      {"element id of two fields", Quirk::TwoFieldElementId, "m_pParamValueSetAString",
       "unknown ElementId storage"},
      {"element id of an odd field", Quirk::OddElementIdField, "m_pParamValueSetAString",
       "unknown ElementId field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamSchema s(c.quirk);
    DecodedRecord r = s.decode(s.stored());
    ASSERT_TRUE(r.complete());
    // A copy, since the edit works on the record in place and the root is compared with its
    // earlier state below.
    const Object root = r.objects[0].object;
    // Text is written even to the field for doubles; the missing class is noticed before the value
    // plays a part.
    auto changed = parameter_set_archive_edit(s.table, r, c.field, text_write(-1001203, "x"));
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error(), c.error);
    // Refusals of the creation checks leave the record as it was.
    if (c.quirk == Quirk::TwoFieldSet || c.quirk == Quirk::OtherCollection ||
        c.quirk == Quirk::NoDoubleSet || c.quirk == Quirk::None) {
      // The other quirks are left out because they are refused after creation, when the new set is
      // already part of the record.
      EXPECT_EQ(r.objects.size(), 4u);
      EXPECT_EQ(ArchiveValue(r.objects[0].object), ArchiveValue(root));
    }
  }
}

// These records are put together by hand, without slots, ownership lists or pointer targets, to
// reach states that the stored body does not have.
TEST(ParameterSetEdit, RefusalsOfTheRecordShape) {
  const ParamSchema s;
  // Takes the record by reference so that a case can look at it after the refusal. An edit that
  // goes through unexpectedly shows up as "accepted" in the failed comparison.
  const auto refusal = [&](DecodedRecord& r) {
    auto changed =
        parameter_set_archive_edit(s.table, r, "m_pParamValueSetAString", text_write(1, "x"));
    return changed ? std::string("accepted") : changed.error();
  };
  {
    // A pointer whose target was never decoded.
    DecodedRecord r;
    // The field does hold a pointer, but pointer_targets is empty, so the set's position cannot be
    // found.
    r.objects.push_back({2u, s.root(av::Null{}, av::Ptr{3, s.set_text}, av::Null{})});
    EXPECT_EQ(refusal(r), "unresolved parameter set");
  }
  {
    DecodedRecord r;
    // An integer is neither a pointer to follow nor a null to fill, so the edit does not touch it.
    r.objects.push_back({2u, s.root(av::Null{}, av::Int{3}, av::Null{})});
    EXPECT_EQ(refusal(r), "unsupported parameter set pointer");
  }
  {
    // One owning pointer before the field, but no ownership list for it.
    DecodedRecord r;
    // The pointer in "m_pOther" makes one owned object before the field, while the empty table
    // accounts for none; 0 is less than 1, so the set has no valid place.
    r.objects.push_back({2u, s.root(av::Ptr{3, s.leaf}, av::Null{}, av::Null{})});
    r.objects.push_back({3u, s.leaf_of(1, av::Null{})});
    EXPECT_EQ(refusal(r), "incomplete root ownership table");
    // The check runs before anything is written, so no set was appended.
    EXPECT_EQ(r.objects.size(), 2u);
  }
  {
    DecodedRecord r;
    r.objects.push_back({2u, s.root(av::Null{}, av::Null{}, av::Null{})});
    // The next index would be 0xFFFFFFFF, which is reserved for objects written without an index.
    r.objects.push_back({0xFFFFFFFEu, s.leaf_of(1, av::Null{})});
    EXPECT_EQ(refusal(r), "too many object references");
  }
  {
    DecodedRecord r;
    EXPECT_EQ(refusal(r), "record has no objects");
  }
}

TEST(ParameterSetEdit, ReencodingNumbersObjectsBreadthFirstAboveTheRoot) {
  const ParamSchema s;
  // Stored out of order and with sparse indices: the walk decides.
  DecodedRecord r;
  // The root's fields are numbered first: 30 becomes 3 and 10 becomes 4, and then the weak
  // reference to 20 takes 5 before leaf 30 and its pointer are visited. No ownership lists are
  // needed, as each pointer finds its object by index.
  r.objects.push_back({2u, s.root(av::Ptr{30, s.leaf}, av::Null{}, av::Ptr{10, s.set_int},
                                  {av::Ref{0}, av::Ref{2}, av::Ref{30}, av::Ref{20}})});
  r.objects.push_back({20u, s.leaf_of(8, av::Null{})});
  r.objects.push_back({10u, s.int_set_of({s.int_entry(5, 1)})});
  r.objects.push_back({30u, s.leaf_of(7, av::Ptr{20, s.leaf})});
  auto body = reencode_parameter_archive(s.table, r);
  ASSERT_TRUE(body.has_value()) << body.error();
  const DecodedRecord back = s.decode(*body);
  ASSERT_TRUE(back.complete());
  ASSERT_EQ(back.objects.size(), 4u);
  EXPECT_EQ(back.objects[1].index, std::optional<std::uint32_t>(3));
  // The value tells the two leaves apart: 7 is the one stored last with index 30, now written
  // directly after the root.
  EXPECT_EQ(back.objects[1].object.field("m_value")->get_if<av::Int>()->value, 7);
  EXPECT_EQ(back.objects[2].index, std::optional<std::uint32_t>(4));
  EXPECT_EQ(back.objects[2].object.tag, s.set_int);
  EXPECT_EQ(back.objects[3].index, std::optional<std::uint32_t>(5));
  // The leaf's own pointer follows the number that the root's weak reference had already given to
  // index 20.
  EXPECT_EQ(*back.objects[1].object.field("m_next"), ArchiveValue(av::Ptr{5, s.leaf}));
  // Indices up to the root's keep their numbers.
  EXPECT_EQ(*back.objects[0].object.field("m_refs"),
            ArchiveValue(av::List{{av::Ref{0}, av::Ref{2}, av::Ref{3}, av::Ref{5}}}));
}

TEST(ParameterSetEdit, ReencodingKeepsObjectsWithoutIndexInTheirOwnersOrder) {
  const ParamSchema s;
  DecodedRecord r;
  r.objects.push_back({2u, s.root(av::Ptr{0xFFFFFFFF, s.leaf}, av::Null{}, av::Null{})});
  r.objects.push_back({std::nullopt, s.leaf_of(1, av::Ptr{0xFFFFFFFF, s.leaf})});
  r.objects.push_back({std::nullopt, s.leaf_of(2, av::Null{})});
  // With 0xFFFFFFFF in both pointers, these lists are the one link between owner and owned: the
  // root owns position 1, which owns position 2.
  r.children = {{1}, {2}, {}};
  auto body = reencode_parameter_archive(s.table, r);
  ASSERT_TRUE(body.has_value()) << body.error();
  const DecodedRecord back = s.decode(*body);
  ASSERT_TRUE(back.complete());
  ASSERT_EQ(back.objects.size(), 3u);
  EXPECT_EQ(back.objects[2].object.field("m_value")->get_if<av::Int>()->value, 2);
  // Objects without an index do not receive one from the renumbering.
  EXPECT_FALSE(back.objects[1].index);
  // The stored body is given back unchanged.
  auto same = reencode_parameter_archive(s.table, back);
  ASSERT_TRUE(same.has_value()) << same.error();
  EXPECT_EQ(*same, *body);
}

TEST(ParameterSetEdit, ReencodingRefusals) {
  const ParamSchema s;
  struct Case {
    const char* name;
    DecodedRecord record;
    // Compared from its start, because the decoder adds its own position and message behind the
    // fixed text.
    std::string error;  // a prefix
  };
  std::vector<Case> cases;
  {
    DecodedRecord r;
    r.objects.push_back({2u, s.root(av::Ptr{3, s.leaf}, av::Null{}, av::Null{})});
    r.objects.push_back({3u, s.leaf_of(1, av::Null{})});
    // The object is complete and has an index of its own, but the walk from the root does not come
    // past it, so the count at the end is one short.
    r.objects.push_back({40u, s.leaf_of(2, av::Null{})});
    cases.push_back({"an object no pointer reaches", std::move(r),
                     "unreferenced object in edited parameter archive"});
  }
  {
    DecodedRecord r;
    // The pointer owns its target, so the walk needs the object itself and cannot get by with
    // giving index 50 a number.
    r.objects.push_back({2u, s.root(av::Ptr{50, s.leaf}, av::Null{}, av::Null{})});
    cases.push_back({"a pointer to an index no object has", std::move(r), "missing owned object"});
  }
  {
    DecodedRecord r;
    r.objects.push_back({2u, s.root(av::Ptr{0xFFFFFFFF, s.leaf}, av::Null{}, av::Null{})});
    // The root's list does name this object, but it carries an index. The search for an unindexed
    // one passes over it and reaches the end of the list.
    r.objects.push_back({3u, s.leaf_of(1, av::Null{})});
    r.children = {{1}, {}};
    cases.push_back(
        {"an unindexed pointer without an unindexed object", std::move(r), "missing owned object"});
  }
  {
    DecodedRecord r;
    // A weak reference needs no object during the walk and is simply renumbered from 77 to 3. The
    // problem surfaces when the finished body is decoded again.
    r.objects.push_back({2u, s.root(av::Null{}, av::Null{}, av::Null{}, {av::Ref{77}})});
    cases.push_back(
        {"a reference to an object never written", std::move(r), "edited parameter archive at "});
  }
  {
    DecodedRecord r;
    // The flag alone is enough for the refusal; the root behind it is well formed.
    r.stopped_at_blob = true;
    r.objects.push_back({2u, s.root(av::Null{}, av::Null{}, av::Null{})});
    cases.push_back({"a record decoded only up to a blob", std::move(r),
                     "cannot add a parameter set to a partially decoded record"});
  }
  {
    DecodedRecord r;
    // The refusal has to come before the numbering, which counts from 0 up to this index.
    r.root_index = 0xFFFFFFFF;
    r.objects.push_back({0xFFFFFFFFu, s.root(av::Null{}, av::Null{}, av::Null{})});
    cases.push_back(
        {"a root index no decoder accepts", std::move(r), "root index 4294967295 too large"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = reencode_parameter_archive(s.table, c.record);
    ASSERT_FALSE(body.has_value());
    EXPECT_TRUE(body.error().starts_with(c.error)) << body.error();
  }
}

TEST(RemapArchiveIndices, RewritesPointersAndReferencesDeep) {
  // The map swaps 3 and 4, so an index that was looked up twice would return to its old number and
  // be noticed.
  const std::map<std::uint32_t, std::uint32_t> map{{3, 4}, {4, 3}};
  ArchiveValue v = av::List{{av::Ptr{3, 20}, av::Ref{4}, av::Ref{0xFFFFFFFF}, av::Int{3},
                             ArchiveValue(Object{20, {named("p", av::Ptr{4, 21})}})}};
  ASSERT_TRUE(remap_archive_indices(v, map).has_value());
  const auto& items = v.get_if<av::List>()->items;
  EXPECT_EQ(items[0], ArchiveValue(av::Ptr{4, 20}));
  EXPECT_EQ(items[1], ArchiveValue(av::Ref{3}));
  EXPECT_EQ(items[2], ArchiveValue(av::Ref{0xFFFFFFFF}));
  // A plain integer equal to a mapped index is just a number and stays as it is.
  EXPECT_EQ(items[3], ArchiveValue(av::Int{3}));
  EXPECT_EQ(*items[4].get_if<av::Obj>()->field("p"), ArchiveValue(av::Ptr{3, 21}));
  ArchiveValue unknown = av::Ref{9};
  auto done = remap_archive_indices(unknown, map);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "unresolved reference");
}

TEST(NewElementIdObject, BuildsNestedIdentifiers) {
  const ParamSchema s;
  auto id = new_element_id_object(s.table, s.element_id, -1001203, 0);
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(ArchiveValue(*id), s.id_value(-1001203));
  // Neither the small tag 5 nor the large 9000 has a class in this table, and both must end in the
  // same refusal.
  auto missing = new_element_id_object(s.table, 5, 1, 0);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "missing ElementId definition");
  auto beyond = new_element_id_object(s.table, 9000, 1, 0);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error(), "missing ElementId definition");
  // An entry whose class is missing has its own text, given before any of its fields, the id among
  // them, is looked at.
  auto entry = new_parameter_entry(s.table, 11, text_write(1, "x"));
  ASSERT_FALSE(entry.has_value());
  EXPECT_EQ(entry.error(), "missing parameter class");
}

// One value per alternative of the variant, which guards the link between its order and the field
// names.
TEST(ValueSetField, FollowsTheValueKind) {
  EXPECT_EQ(value_set_field_of(ParamWriteValue(std::string("a"))), "m_pParamValueSetAString");
  EXPECT_EQ(value_set_field_of(ParamWriteValue(std::int64_t{1})), "m_pParamValueSetInt");
  EXPECT_EQ(value_set_field_of(ParamWriteValue(1.5)), "m_pParamValueSetDouble");
}

}  // namespace
}  // namespace quelmar
