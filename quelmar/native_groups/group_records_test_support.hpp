#pragma once

// The records the group edits take apart, built by hand for their tests:
// one class table naming every class the edits look for (with the fields
// our encoder needs to write the records), and the shapes both the
// placement and the ungrouping edits work on, a member's cell list and a
// header with its deletion dependants. A record is either put together as
// the decoder gives one or written with our encoder and decoded again.

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"

namespace quelmar::testing {

// A pointer to an object without an archive index of its own.
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;
// The container code of a list field.
inline constexpr std::uint32_t kListField = 5;

struct GroupRecordSchema {
  ClassTable table;
  std::uint16_t membership = 0, array = 0, list = 0, instance = 0, info = 0, wall = 0, floor = 0,
                header = 0, parents = 0, group = 0, plane = 0, assoc = 0, outline = 0,
                wall_curtain_grid = 0;

  GroupRecordSchema() {
    TableBuilder b;
    // Real files declare the group id on the base class.
    const std::uint16_t base = b.add("GroupMembership", {field("m_groupId", type_word(4))});
    membership = b.add("ElementGroupMembership", {}, base);
    array = b.add("BaseArrayMembership", {field("m_arrayId", type_word(4))});
    list = b.add("CellList", {field("m_cells", type_word(0, 1, kListField), {}, membership)});
    const std::vector<FieldDef> element = {field("m_id", type_word(4)),
                                           field("m_famId", type_word(4)),
                                           field("m_cellList", type_word(0, 1), {}, list)};
    wall = b.add("SWall", element);
    floor = b.add("Floor", element);
    instance = b.add("FamilyInstance", {});
    info = b.add("InstanceInfo", {});
    parents = b.add("ElementParents", {field("m_deletion", type_word(4, 0, kListField))});
    header = b.add("ElementHeader",
                   {field("m_id", type_word(4)), field("m_parents", type_word(0, 1), {}, parents)});
    group = b.add("ElementGroup", {field("m_id", type_word(4)), field("m_famId", type_word(4)),
                                   field("m_locked", type_word(1)),
                                   field("m_deletedIndices", type_word(4, 0, kListField)),
                                   field("m_removedIndices", type_word(4, 0, kListField)),
                                   field("m_excludedIndices", type_word(4, 0, kListField)),
                                   field("m_gInstRefIds", type_word(4, 0, kListField))});
    plane = b.add("Plane", {});
    assoc = b.add("GroupAssocMembership", {});
    outline = b.add("Outline", {});
    // A curtain wall's grid is of a class derived from CurtainGrid.
    wall_curtain_grid = b.add("WallCurtainGrid", {}, b.add("CurtainGrid", {}));
    table = b.build();
  }

  // `objects` as the decoder gives them, each owning the objects `targets`
  // names.
  static DecodedRecord assembled(std::vector<Object> objects, std::vector<PositionList> targets) {
    DecodedRecord r;
    for (Object& o : objects) r.objects.push_back({std::nullopt, std::move(o)});
    targets.resize(r.objects.size());
    r.children = targets;
    r.pointer_targets = std::move(targets);
    return r;
  }

  // `objects` written with our encoder (the first as the root) and decoded
  // again.
  DecodedRecord encoded(const std::vector<Object>& objects) const {
    std::vector<std::uint8_t> out(2);
    store_u16le(out.data(), objects.front().tag);
    const OverrideLengths none;
    for (const Object& o : objects) {
      EncodeContext ctx{table, none, out};
      auto done = encode_object(ctx, o);
      EXPECT_TRUE(done.has_value()) << done.error();
    }
    return decode_record(table, none, out, 2, load_u16le(out.data()), kElementRootIndex);
  }

  // A member's cell list: a pointer to each of `cells` in turn, each cell
  // without an archive index of its own.
  Object cell_list(const std::vector<Object>& cells) const {
    av::List pointers;
    for (const Object& c : cells) pointers.items.emplace_back(av::Ptr{kNoIndex, c.tag});
    return Object{list, {named("m_cells", std::move(pointers))}};
  }
  Object membership_of(ArchiveValue group_id) const {
    return Object{membership, {named("m_groupId", std::move(group_id))}};
  }

  // A header record's objects: the header with id `own_id`, and the
  // dependants list it points to.
  std::vector<Object> header_objects(ArchiveValue own_id, av::List dependants) const {
    return {
        Object{header, {named("m_id", std::move(own_id)), named("m_parents", av::Ptr{3, parents})}},
        Object{parents, {named("m_deletion", std::move(dependants))}}};
  }
};

}  // namespace quelmar::testing
