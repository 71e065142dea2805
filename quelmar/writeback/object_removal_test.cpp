// Objects taken out of records built with our encoder: a cell the element
// no longer lists leaves the record, which is written again whole and reads
// back with every other object as it was; removals that would leave a
// pointer to nothing, drop an object others may name or lose data are
// refused, and a record edit that loses objects without saying so too.

#include "quelmar/writeback/object_removal.hpp"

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
constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

// An element (index 2) with a cell list (index 3) of three cells written
// without an index of their own (values 10, 20, 30) and a note (index 4,
// value 99). The decoder meets them as root 0, list 1, note 2, cells 3-5.
struct CellSchema {
  ClassTable table;
  std::uint16_t cell = 0, list = 0, element = 0;

  CellSchema() {
    testing::TableBuilder b;
    cell = b.add("Cell", {field("m_value", type_word(4))});
    list = b.add("CellList", {field("m_cells", type_word(0, 1, kList), {}, cell)});
    element =
        b.add("Elem", {field("m_id", type_word(4)), field("m_cellList", type_word(0, 1), {}, list),
                       field("m_note", type_word(0, 1), {}, cell)});
    table = b.build();
  }

  Object cell_of(std::int64_t value) const {
    return Object{cell, {named("m_value", av::Int{value})}};
  }

  Bytes stored() const {
    const std::vector<Object> objects = {
        Object{element,
               {named("m_id", av::Int{42}), named("m_cellList", av::Ptr{3, list}),
                named("m_note", av::Ptr{4, cell})}},
        Object{list,
               {named("m_cells", av::List{{av::Ptr{kNoIndex, cell}, av::Ptr{kNoIndex, cell},
                                           av::Ptr{kNoIndex, cell}}})}},
        cell_of(99),
        cell_of(10),
        cell_of(20),
        cell_of(30)};
    Bytes out(2);
    store_u16le(out.data(), element);
    const OverrideLengths none;
    for (const Object& o : objects) {
      EncodeContext ctx{table, none, out};
      auto done = encode_object(ctx, o);
      EXPECT_TRUE(done.has_value()) << done.error();
    }
    return out;
  }
  DecodedRecord decode(const Bytes& body) const {
    return decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
  }
};

std::vector<std::int64_t> values_of(const DecodedRecord& r) {
  std::vector<std::int64_t> out;
  for (const ObjectEntry& e : r.objects)
    if (const ArchiveValue* v = e.object.field("m_value"))
      out.push_back(v->get_if<av::Int>()->value);
  return out;
}

void drop_cell_pointer(DecodedRecord& r, std::size_t item) {
  auto& cells = r.objects[1].object.fields[0].value.get_if<av::List>()->items;
  cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(item));
}

TEST(ObjectRemoval, ACellLeavesItsRecordAndEverythingElseReadsBack) {
  const CellSchema s;
  const Bytes stored = s.stored();
  const DecodedRecord before = s.decode(stored);
  ASSERT_TRUE(before.complete());
  ASSERT_EQ(values_of(before), (std::vector<std::int64_t>{99, 10, 20, 30}));
  RecordEdit drop;
  drop.label = "drop cell 20";
  drop.removes_objects = true;
  drop.edit_fn = [](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
    drop_cell_pointer(r, 1);
    if (auto removed = remove_record_object(r, 4); !removed)
      return std::unexpected(removed.error());
    return std::vector<std::uint64_t>{1};
  };
  auto body = apply_object_edits_to_record(s.table, stored, {42, 0, stored.size(), 0}, {&drop});
  ASSERT_TRUE(body.has_value()) << body.error();
  const DecodedRecord back = s.decode(*body);
  ASSERT_TRUE(back.complete());
  EXPECT_EQ(values_of(back), (std::vector<std::int64_t>{99, 10, 30}));
  EXPECT_EQ(back.objects[1].object.fields[0].value.get_if<av::List>()->items.size(), 2u);
  EXPECT_EQ(back.objects[0].object, before.objects[0].object);
  EXPECT_EQ(back.objects[2].index, std::optional<std::uint32_t>(4));

  // The same edit without saying it removes objects loses data: refused.
  drop.removes_objects = false;
  auto refused = apply_object_edits_to_record(s.table, stored, {42, 0, stored.size(), 0}, {&drop});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "an edit removed objects from its record");
}

TEST(ObjectRemoval, Refusals) {
  const CellSchema s;
  const Bytes stored = s.stored();
  struct Case {
    const char* what;
    std::uint64_t position;
    const char* refusal;
  };
  const Case cases[] = {
      {"the root", 0, "cannot remove the root object"},
      {"beyond the record", 6, "removed object out of range"},
      {"an object that owns others", 1, "a removed object may not own objects"},
      {"an object with an index", 2, "a removed object may not have an archive index"},
      {"a cell its list still points to", 4, "a pointer still leads to the removed object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord r = s.decode(stored);
    ASSERT_TRUE(r.complete());
    const DecodedRecord kept = r;
    auto removed = remove_record_object(r, c.position);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), c.refusal);
    EXPECT_EQ(values_of(r), values_of(kept));
    EXPECT_EQ(r.pointer_targets, kept.pointer_targets);
  }
  // A record whose decoding stopped early keeps its objects.
  DecodedRecord partial = s.decode(stored);
  partial.stopped_at_blob = true;
  drop_cell_pointer(partial, 1);
  auto removed = remove_record_object(partial, 4);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error(), "a record decoded only in part keeps its objects");
}

}  // namespace
}  // namespace quelmar
