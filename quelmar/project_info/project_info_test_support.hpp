/*
 * Builds test records from the bottom up. schema() registers the classes and returns their tags
 * with the finished table, so it comes first; the value shorthands and element_fields then fill
 * objects, and the *_body builders lay those out and pass them to body_of for encoding. run_of and
 * partition_of wrap finished bodies for tests that read a run or a whole partition stream.
 * Pointers are plain numbers that must match each object's position in its vector, so adding,
 * dropping or moving an object means renumbering the pointers to those after it.
 */
#pragma once

// Fixtures of the project information and model group tests: a small class
// table with the classes those readers name, element records built as
// objects and encoded with the archive encoder, and runs and files (the
// partition fixtures' CFB writer) that hold them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar::project_info_testing {

using quelmar::testing::Bytes;
using quelmar::testing::field;
using quelmar::testing::named;
using quelmar::testing::type_word;

inline constexpr std::uint32_t kI32 = type_word(4);
inline constexpr std::uint32_t kText = type_word(8);
inline constexpr std::uint32_t kBool = type_word(1);
inline constexpr std::uint32_t kOwned = type_word(0, 1);
// An owned list holds ptr() values, and the objects they point to stand separately in the record.
// An embedded list holds the objects themselves, which therefore take no index.
inline constexpr std::uint32_t kOwnedList = type_word(0, 1, 5);
inline constexpr std::uint32_t kEmbeddedList = type_word(14, 0, 5);

// Class tags as the table builder hands them out. They stay 0 until schema() sets them, and
// member_body relies on 0 meaning that no tag was given.
struct Schema {
  ClassTable table;
  std::uint16_t param_entry = 0, param_set = 0, project_info = 0;
  std::uint16_t cell_list = 0, assoc = 0, membership = 0, array_membership = 0;
  std::uint16_t pair = 0, pair_set = 0, helper = 0, symbol = 0;
  std::uint16_t group = 0, group_type = 0, wall = 0;
};

// `id_width` 4 gives "Identifier" an "m_id" (32-bit ids), 8 an "m_id64".
inline Schema schema(unsigned id_width = 4) {
  quelmar::testing::TableBuilder b;
  Schema s;
  // The tag is not kept because no builder here makes an object of this class; only the name of
  // its field matters. Any width other than 4 gives "m_id64".
  b.add("Identifier", {field(id_width == 4 ? "m_id" : "m_id64", kI32)});
  // Registered before the set class, whose embedded list field needs this tag. The pair and pair
  // set below follow the same order.
  s.param_entry = b.add("ParamEntry", {field("m_paramId", kI32), field("m_value", kText)});
  s.param_set =
      b.add("ParamValueSetAString", {field("m_paramSet", kEmbeddedList, {}, s.param_entry)});
  s.project_info = b.add("ProjectInfo", {field("m_id", kI32), field("m_famId", kI32),
                                         field("m_pParamValueSetAString", kOwnedList)});
  s.cell_list = b.add("CellList", {field("m_cells", kOwnedList)});
  s.assoc = b.add("GroupAssocMembership", {field("m_groupId", kI32)});
  s.membership = b.add("ElementGroupMembership", {field("m_groupId", kI32)});
  s.array_membership = b.add("BaseArrayMembership", {field("m_arrayId", kI32)});
  s.pair = b.add("ElementIdPlusIndex", {field("m_elementId", kI32), field("m_index", kI32)});
  s.pair_set = b.add("ElementIdIndexPairSet", {field("m_data", kEmbeddedList, {}, s.pair)});
  s.helper = b.add("ElementGroupGroupHelper", {field("m_pElemIdsPairSet", kOwned)});
  s.symbol = b.add("SymbolInfo", {field("m_name", kText)});
  // The base class of groups, group types and walls, kept local because no record here has it as
  // its root. element_fields fills these seven fields in the same order.
  const std::uint16_t element =
      b.add("Element", {field("m_id", kI32), field("m_famId", kI32), field("m_ownerDBViewId", kI32),
                        field("m_attachedParentId", kI32), field("m_moribund", kBool),
                        field("m_cellList", kOwned), field("m_assocLevelId", kI32)});
  s.group = b.add("ElementGroup", {}, element);
  s.group_type = b.add("ElementGroupType",
                       {field("m_symbolInfo", kOwned), field("m_bArrayGroupType", kBool),
                        field("m_definingGroupInstId", kI32)},
                       element);
  s.wall = b.add("VWall", {}, element);
  // Built last, so that the table holds every class added above.
  s.table = b.build();
  return s;
}

inline ArchiveValue eid(std::int64_t v) { return av::Int{v}; }
inline ArchiveValue text(std::string v) { return av::Str{std::move(v)}; }
inline ArchiveValue flag(bool v) { return av::Bool{v}; }
inline ArchiveValue ptr(std::uint32_t index, std::uint16_t tag) {
  // Index 0 gives a null pointer and the tag is ignored. Both branches are spelled as ArchiveValue
  // because Null and Ptr are different types and the conditional needs a common one.
  return index == 0 ? ArchiveValue(av::Null{}) : ArchiveValue(av::Ptr{index, tag});
}
inline ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

// A record body (class tag, then every object) from its objects in archive
// order: the root (index 2) first, owned objects numbered from 3 on in the
// order the decoder meets their pointers.
inline Bytes body_of(const ClassTable& table, std::vector<Object> objects) {
  DecodedRecord record;
  for (Object& o : objects) record.objects.push_back({std::nullopt, std::move(o)});
  const OverrideLengths none;
  auto body = encode_record_body(table, none, record);
  // A failed encoding marks the test as failed but does not stop it: the caller goes on with an
  // empty body.
  EXPECT_TRUE(body.has_value()) << (body ? "" : body.error());
  return body ? std::move(*body) : Bytes{};
}

// The ProjectInfo record: (parameter id, value) entries per parameter set.
inline Bytes project_info_body(
    const Schema& s, std::int64_t id, std::int64_t fam_id,
    const std::vector<std::vector<std::pair<std::int64_t, ArchiveValue>>>& sets) {
  std::vector<ArchiveValue> pointers;
  // Slot 0 is held for the root, whose pointer list is known only after the loop. With no sets the
  // record is the root alone, with an empty list.
  std::vector<Object> objects(1);
  for (std::size_t k = 0; k < sets.size(); ++k) {
    // Set k goes to vector position k + 1, and position 0 has index 2, so its index is 3 + k: two
    // sets get pointers 3 and 4.
    pointers.push_back(ptr(static_cast<std::uint32_t>(3 + k), s.param_set));
    std::vector<ArchiveValue> entries;
    for (const auto& [param, value] : sets[k])
      entries.push_back(
          Object{s.param_entry, {named("m_paramId", eid(param)), named("m_value", value)}});
    objects.push_back(Object{s.param_set, {named("m_paramSet", list(std::move(entries)))}});
  }
  objects[0] = Object{s.project_info,
                      {named("m_id", eid(id)), named("m_famId", eid(fam_id)),
                       named("m_pParamValueSetAString", list(std::move(pointers)))}};
  return body_of(s.table, std::move(objects));
}

// The root fields every element shares; `cells` is the CellList index or 0;
// `family` is -1 in a project and the document's family in a family.
inline FieldList element_fields(const Schema& s, std::int64_t element_id, std::uint32_t cells,
                                std::int64_t level = -1, bool moribund = false,
                                std::int64_t view = -1, std::int64_t family = -1) {
  // A `cells` of 0 turns into a null "m_cellList" through ptr(). The attached parent is -1 in
  // every element.
  return {named("m_id", eid(element_id)),      named("m_famId", eid(family)),
          named("m_ownerDBViewId", eid(view)), named("m_attachedParentId", eid(-1)),
          named("m_moribund", flag(moribund)), named("m_cellList", ptr(cells, s.cell_list)),
          named("m_assocLevelId", eid(level))};
}

// A member element that names `group` (0: no membership cell at all).
inline Bytes member_body(const Schema& s, std::int64_t element_id, std::int64_t group,
                         std::uint16_t tag = 0, std::int64_t family = -1) {
  // The root gets the shared element fields and nothing more, so a tag passed in should name a
  // class without further fields of its own, such as s.group.
  const std::uint16_t root_tag = tag ? tag : s.wall;
  if (group == 0)
    return body_of(s.table,
                   {Object{root_tag, element_fields(s, element_id, 0, -1, false, -1, family)}});
  // Positions give the indices: root 2, cell list 3, membership 4. The pointers 3 and 4 below
  // depend on this order.
  return body_of(s.table,
                 {Object{root_tag, element_fields(s, element_id, 3, -1, false, -1, family)},
                  Object{s.cell_list, {named("m_cells", list({ptr(4, s.membership)}))}},
                  Object{s.membership, {named("m_groupId", eid(group))}}});
}

struct GroupSpec {
  std::int64_t id = 0;
  std::int64_t type_id = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> members;  // (element id, index)
  // Absence is nullopt here, not 0 as in member_body: a parent of 0 would still add a membership
  // cell.
  std::optional<std::int64_t> parent;                          // the group this one is nested in
  std::int64_t level = -1;
  // Adds an array membership cell, whose array id is always 1.
  bool in_array = false;
  bool moribund = false;
  std::int64_t family = -1;  // "m_famId"
};

// Covers the common fields; in_array, moribund and family keep their defaults and are set on the
// result when a test needs them.
inline GroupSpec group_spec(std::int64_t id, std::int64_t type_id,
                            std::vector<std::pair<std::int64_t, std::int64_t>> members,
                            std::optional<std::int64_t> parent = std::nullopt,
                            std::int64_t level = -1) {
  GroupSpec g;
  g.id = id;
  g.type_id = type_id;
  g.members = std::move(members);
  g.parent = parent;
  g.level = level;
  return g;
}

// An "ElementGroup" record: CellList (3) -> assoc (4), helper (5), and when
// asked membership and array cells; helper -> pair set.
inline Bytes group_body(const Schema& s, const GroupSpec& g) {
  std::vector<ArchiveValue> cells{ptr(4, s.assoc), ptr(5, s.helper)};
  // The first index after the fixed objects 2 to 5. Each optional cell takes the next one and puts
  // its object in `tail` at the same moment, which keeps pointers and positions in step.
  std::uint32_t next = 6;
  std::vector<Object> tail;
  if (g.parent) {
    cells.push_back(ptr(next++, s.membership));
    tail.push_back(Object{s.membership, {named("m_groupId", eid(*g.parent))}});
  }
  if (g.in_array) {
    cells.push_back(ptr(next++, s.array_membership));
    tail.push_back(Object{s.array_membership, {named("m_arrayId", eid(1))}});
  }
  std::vector<ArchiveValue> pairs;
  // Members keep their given order, and duplicates are not dropped.
  for (const auto& [member, index] : g.members)
    pairs.push_back(
        Object{s.pair, {named("m_elementId", eid(member)), named("m_index", eid(index))}});
  // By now `next` is the index after the last optional cell, so the helper can point to the pair
  // set: 6 for a plain group, 7 with a parent or an array cell, 8 with both.
  std::vector<Object> objects{
      Object{s.group, element_fields(s, g.id, 3, g.level, g.moribund, -1, g.family)},
      Object{s.cell_list, {named("m_cells", list(std::move(cells)))}},
      Object{s.assoc, {named("m_groupId", eid(g.type_id))}},
      Object{s.helper, {named("m_pElemIdsPairSet", ptr(next, s.pair_set))}}};
  for (Object& o : tail) objects.push_back(std::move(o));
  // Goes last because the decoder meets all the cell list's pointers before the one inside the
  // helper.
  objects.push_back(Object{s.pair_set, {named("m_data", list(std::move(pairs)))}});
  return body_of(s.table, std::move(objects));
}

inline Bytes group_type_body(const Schema& s, std::int64_t type_id, std::string name,
                             bool array = false, std::int64_t defining = -1, bool moribund = false,
                             std::int64_t family = -1) {
  FieldList fields = element_fields(s, type_id, 0, -1, moribund, -1, family);
  // The cell list pointer is null here, so the symbol is the first owned object and takes index 3.
  fields.push_back(named("m_symbolInfo", ptr(3, s.symbol)));
  fields.push_back(named("m_bArrayGroupType", flag(array)));
  fields.push_back(named("m_definingGroupInstId", eid(defining)));
  return body_of(s.table, {Object{s.group_type, std::move(fields)},
                           Object{s.symbol, {named("m_name", text(std::move(name)))}}});
}

using quelmar::partitions_testing::RecordSpec;

// The width should be the one given to schema(), so that the record framing agrees with the ids
// the class table describes; both default to 4.
inline Bytes run_of(const std::vector<RecordSpec>& records, unsigned id_width = 4) {
  return quelmar::partitions_testing::record_run(records, id_width, false);
}

// A partition stream payload holding one element frame with `records`.
inline Bytes partition_of(const std::vector<RecordSpec>& records, unsigned id_width = 4) {
  quelmar::partitions_testing::FrameSpec frame;
  // The run goes in as the frame's inflated bytes; the other frame settings keep their defaults.
  frame.inflated = run_of(records, id_width);
  const std::vector<quelmar::partitions_testing::FrameSpec> frames{frame};
  return quelmar::partitions_testing::build_partition(frames).payload;
}

}  // namespace quelmar::project_info_testing
