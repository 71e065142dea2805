#include "quelmar/native_records/native_grids.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

// Stands in for the grid writers' plane reading: the plane's origin gives
// the start, its x vector the end; an empty origin is no grid plane.
std::optional<GridLine> fake_line(std::string_view name, const Object& plane) {
  // Both fields are dereferenced unchecked, so the plane has to carry them; the fixture's "Plane"
  // class declares both.
  const auto origin = plane.field("m_origin")->collect_numbers();
  const auto x = plane.field("m_xVec")->collect_numbers();
  if (origin.size() != 3 || x.size() != 3) return std::nullopt;
  // The fixture's origin {0, 0, -1} and x vector {10, 0, 30} give a line from (0, 0) to (10, 0)
  // with -1 and 30 as its last two numbers.
  return GridLine{std::string(name), {origin[0], origin[1]}, {x[0], x[1]}, origin[2], x[2]};
}

bool fake_plain(const Object& root) { return root.field("m_plain")->get_if<av::Bool>()->value; }

struct GridFixture {
  NativeSchema s = native_schema();
  std::unordered_set<std::uint64_t> live;
  std::vector<FixtureRecord> records;

  // The root is followed by its plane and then, if asked for, its face. This order must match
  // owns(1) and owns(2) below, which number the owned objects by position. Without a face tag
  // "m_pFace" is null and no face is written.
  void grid(std::int64_t id, const std::string& name, std::int64_t type, bool plain = false,
            std::optional<std::int64_t> face_tag = {}, bool plane_ok = true, bool cut = false) {
    std::vector<Object> objects;
    objects.push_back(make_object(
        s.table, s.grid,
        {{"m_id", av::Int{id}},
         {"m_famId", av::Int{-1}},
         {"m_text", av::Str{name}},
         {"m_attrId", av::Int{type}},
         {"m_pSurface", owns(1, s.plane)},
         {"m_plain", av::Bool{plain}},
         {"m_pFace", face_tag ? ArchiveValue(owns(2, s.face)) : ArchiveValue(av::Null{})}}));
    objects.push_back(make_object(s.table, s.plane,
                                  {{"m_origin", plane_ok ? f64_list({0, 0, -1}) : f64_list({})},
                                   {"m_xVec", f64_list({10, 0, 30})}}));
    if (face_tag) {
      Object info = make_object(s.table, s.ginfo, {{"m_tag", av::Int{*face_tag}}});
      objects.push_back(make_object(s.table, s.face, {{"m_GInfo", info}}));
    }
    Bytes body = record_body(s.table, objects);
    if (cut) body.resize(body.size() - 5);  // the plane's last number is lost
    records.push_back({static_cast<std::uint64_t>(id), std::move(body)});
    // Every grid starts out live; a test that wants a dead one erases its id afterwards.
    live.insert(static_cast<std::uint64_t>(id));
  }

  // The run is encoded anew from the stored records with 4-byte ids, which is why the context says
  // 4. A null `types` asks for no type information.
  GridRecordOutputs read(std::span<const std::string_view> classes, GridTypeInfo* types) {
    GridRecordOutputs out;
    GridRecordContext ctx{4, s.table, classes, live, fake_line, fake_plain, out, types};
    visit_grid_records(ctx, tagged_run(records));
    return out;
  }
};

TEST(GridRecords, ListsGridsInScanOrderWithDuplicateNamesAndAPrototype) {
  GridFixture f;
  f.grid(10, "A", 500);
  // Grid 10 is not plain, so this one becomes the prototype; its face tag of zero also puts it in
  // face_tag_zero_grids.
  f.grid(11, "A", 500, /*plain=*/true, /*face_tag=*/0);
  f.grid(12, "B", 501, /*plain=*/true, /*face_tag=*/3);
  // The empty origin makes fake_line return nothing. The grid is then not listed, yet its name
  // counts as seen and it does not count as incomplete.
  f.grid(13, "C", 501, false, {}, /*plane_ok=*/false);
  f.grid(14, "D", 501);
  f.live.erase(14);  // not in the element table: not read at all
  const GridRecordOutputs out = f.read(kGridClasses, nullptr);
  ASSERT_EQ(out.grids.size(), 3u);
  EXPECT_EQ(out.grids[0].id, 10);
  EXPECT_EQ(out.grids[1].id, 11);
  EXPECT_EQ(out.grids[2].id, 12);
  EXPECT_EQ(out.grids[2].line, (GridLine{"B", {0, 0}, {10, 0}, -1, 30}));
  EXPECT_EQ(out.duplicate_names, (std::unordered_set<std::string>{"A"}));
  // "D" is missing because the record of a grid that is not live does not even contribute its
  // name.
  EXPECT_EQ(out.seen_names, (std::unordered_set<std::string>{"A", "B", "C"}));
  EXPECT_EQ(out.face_tag_zero_grids, (std::set<std::int64_t>{11}));
  // The first plain grid with a type, in scan order.
  EXPECT_EQ(out.prototype, (std::pair<std::int64_t, std::int64_t>{11, 500}));
  EXPECT_EQ(out.incomplete_grids, 0u);
}

TEST(GridRecords, AGridThatDoesNotDecodeWhollyIsCountedNotListed) {
  GridFixture f;
  // Plain, typed and with face tag zero, this grid would be both prototype and zero-tag grid if it
  // decoded; the last two checks prove that a damaged record supplies neither.
  f.grid(20, "K", 500, /*plain=*/true, /*face_tag=*/0, true, /*cut=*/true);
  f.grid(21, "L", 500);
  const GridRecordOutputs out = f.read(kGridClasses, nullptr);
  ASSERT_EQ(out.grids.size(), 1u);
  EXPECT_EQ(out.grids[0].id, 21);
  EXPECT_EQ(out.incomplete_grids, 1u);
  // Its name still blocks a new grid of that name.
  EXPECT_TRUE(out.seen_names.contains("K"));
  EXPECT_FALSE(out.prototype);
  EXPECT_TRUE(out.face_tag_zero_grids.empty());
}

TEST(GridRecords, GridTypesAreListedWithoutDecodingUnlessTypeInformationIsWanted) {
  GridFixture f;
  const auto type_record = [&](std::int64_t id, std::int64_t family, bool end1, bool end2) {
    f.records.push_back(
        {static_cast<std::uint64_t>(id),
         record_body(f.s.table, {make_object(f.s.table, f.s.grid_attributes,
                                             {{"m_id", av::Int{id}},
                                              {"m_familyTagId", av::Int{family}},
                                              {"m_bubbleAtEnd1", av::Bool{end1}},
                                              {"m_bubbleAtEnd2", av::Bool{end2}}})})});
    f.live.insert(static_cast<std::uint64_t>(id));
  };
  type_record(500, 77, true, true);
  type_record(501, 0, true, false);
  // A type record that does not decode is still a grid type.
  f.records.push_back({502, Bytes{static_cast<std::uint8_t>(f.s.grid_attributes), 0, 1}});
  f.live.insert(502);
  f.grid(30, "A", 500);

  const GridRecordOutputs plain = f.read(kGridClasses, nullptr);
  EXPECT_EQ(plain.grid_type_ids, (std::set<std::int64_t>{500, 501, 502}));

  GridTypeInfo types;
  const GridRecordOutputs with_types = f.read(kGridClassesWithExtents, &types);
  EXPECT_EQ(with_types.grid_type_ids, (std::set<std::int64_t>{500, 501, 502}));
  // End 1 sets the low byte and end 2 the high byte: both ends give 1 + 256 = 257, end 1 alone
  // gives 1. Type 502 has no entry, as its record cannot be decoded.
  EXPECT_EQ(types.bubble_ends, (std::map<std::int64_t, std::uint16_t>{{500, 257}, {501, 1}}));
  // Type 501 has family tag 0 and gets no entry.
  EXPECT_EQ(types.family_tag_ids, (std::map<std::int64_t, std::int64_t>{{500, 77}}));
  // The pair holds the grid's id first and its type's id second.
  EXPECT_EQ(types.type_of_grid_name.at("A"), (std::pair<std::int64_t, std::int64_t>{30, 500}));
}

TEST(GridRecords, ViewExtentsKeepOverridesWithAnyOfTheLowFourBitsSet) {
  GridFixture f;
  // `k` picks the owned object that holds the overrides for `datum`, counted by its place after
  // the root in the record.
  const auto pair = [&](std::int64_t datum, std::uint32_t k) {
    return make_object(f.s.table, f.s.id_pair,
                       {{"first", av::Int{datum}}, {"second", owns(k, f.s.datum_plane_rec)}});
  };
  av::List extents;
  extents.items = {pair(10, 1), pair(11, 2)};
  const Object root =
      make_object(f.s.table, f.s.extent,
                  {{"m_id", av::Int{600}}, {"m_dbViewId", av::Int{42}}, {"m_idExtents", extents}});
  const Object stored =
      make_object(f.s.table, f.s.datum_plane_rec, {{"m_endBubbleOverrides", av::Int{0x31}}});
  const Object ignored =
      make_object(f.s.table, f.s.datum_plane_rec, {{"m_endBubbleOverrides", av::Int{0x30}}});
  // The order matters: datum 10 owns the first object after the root and datum 11 the second.
  f.records.push_back({600, record_body(f.s.table, {root, stored, ignored})});
  f.live.insert(600);
  GridTypeInfo types;
  f.read(kGridClassesWithExtents, &types);
  // The outer key is the view, the inner one the datum. 0x31 has bit 0 set and is kept whole, high
  // bits included; 0x30 has none of the low four bits, so datum 11 is absent.
  EXPECT_EQ(types.bubble_overrides,
            (std::map<std::int64_t, std::map<std::int64_t, std::int64_t>>{{42, {{10, 0x31}}}}));
}

}  // namespace
}  // namespace quelmar
