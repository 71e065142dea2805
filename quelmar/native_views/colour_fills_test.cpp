/*
 * Builds small records in memory and runs the room, colour fill, material and fill pattern readers
 * over them. The fixture tests put encoded bodies into a batch and send them through the visitors,
 * so the filters and the decoder take part. The material and fill pattern tests, and the broken
 * room in the colour fill test, skip the encoding and hand a ready DecodedRecord to the reader. In
 * those records an object's pointers lead to positions in the object list, so the order in which
 * objects are added matters.
 */
#include "quelmar/native_views/colour_fills.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_views/materials.hpp"
#include "quelmar/native_views/native_sheet_test_support.hpp"
#include "quelmar/native_views/rooms.hpp"

namespace quelmar::native_sheet {
namespace {

using namespace testing;

// Runs each test with 4-byte and 8-byte ids. The collections are members that the context refers
// to, so several visits within one test add to the same results, while each test starts with empty
// ones.
class RoomPasses : public ::testing::TestWithParam<unsigned> {
 protected:
  SheetSchema s = sheet_schema();
  unsigned width = GetParam();
  FileIdSet file_ids{1, 2, 3, 4, 5, 6, 7};
  IdSet rooms{1, 2, 3, 4};
  IdSet schemes_wanted;
  std::map<std::int64_t, ColourFillScheme> schemes;
  std::map<std::int64_t, RoomFillData> fill_rooms;
  std::map<std::int64_t, IdSet> legends_by_view;
  IdSet solid_patterns;
  bool incomplete_rooms = false;

  void visit_colour_fill(const Bytes& batch) {
    // The fill pattern tag is unset and schemes_wanted stays empty, so through this helper just
    // rooms and legends can produce results.
    ColourFillContext context{width,
                              s.table.tag_of("RoomElem"),
                              s.table.tag_of("ColorFillLegend"),
                              std::nullopt,
                              s.table.tag_of("ColorFillSchema"),
                              schemes_wanted,
                              file_ids,
                              s.table,
                              schemes,
                              fill_rooms,
                              legends_by_view,
                              solid_patterns,
                              incomplete_rooms};
    visit_colour_fill_records(context, batch);
  }
  // The defaults give a living project room. Level 30 and circuit 45 are the values that the tests
  // look for in the readings.
  Bytes room(std::int64_t id, std::int64_t fam = -1, bool moribund = false) {
    return body_of(s.table, element_of(s.table, s.room, id,
                                       {{"m_famId", int_value(fam)},
                                        {"m_moribund", av::Bool{moribund}},
                                        {"m_levelId", int_value(30)},
                                        {"m_cachedCircuitId", int_value(45)}}));
  }
  Bytes legend(std::int64_t id, std::int64_t category, std::int64_t view) {
    return body_of(s.table, element_of(s.table, s.legend, id,
                                       {{"m_idSchemeCategory", int_value(category)},
                                        {"m_ownerDBViewId", int_value(view)}}));
  }
};

TEST_P(RoomPasses, RoomLevelsOfProjectRoomsOnly) {
  RoomLevels room_levels;
  RoomPlanReadings topology;
  std::optional<UnitsSettings> units;
  RoomPlanContext context{width, s.table, rooms, file_ids, units, topology, room_levels};
  // Room 4 is wanted and its id is known to the file, so the failed decode is what has to keep it
  // out of the levels.
  Bytes broken = room(4);
  broken.resize(broken.size() - 3);  // decodes with an error
  visit_room_plan_records(context,
                          batch_of({{1, room(1)},
                                    {2, room(2, 17)},  // a family's own room
                                    {5, room(5)},      // not a wanted room
                                    {4, broken},
                                    {6, body_of(s.table, element_of(s.table, s.units, 6))}},
                                   width));
  // Room 1 alone is left: room 2 has family id 17 instead of -1, id 5 is not in rooms, and record
  // 4 is cut short.
  EXPECT_EQ(room_levels, (RoomLevels{{1, {30, 45}}}));
  // Id 6 is not in rooms either, so the units record must be read without regard to the wanted
  // rooms.
  EXPECT_TRUE(units.has_value());

  RoomLevels fill_levels;
  RoomPlanReadings boundaries;
  RoomFillContext fill{width, s.table, rooms, file_ids, boundaries, fill_levels};
  visit_room_fill_records(fill, batch_of({{1, room(1)}, {2, room(2, 17)}}, width));
  EXPECT_EQ(fill_levels, (RoomLevels{{1, {30, 45}}}));
}

TEST_P(RoomPasses, MoribundRoomIsIgnoredWhileABrokenOneFlagsIncompleteData) {
  // This room decodes completely, so the moribund mark alone must keep it out, and without raising
  // the flag.
  visit_colour_fill(batch_of({{1, room(1, -1, true)}}, width));
  EXPECT_FALSE(incomplete_rooms);
  EXPECT_TRUE(fill_rooms.empty());
  visit_colour_fill(batch_of({{3, room(3)}}, width));
  DecodedRecord broken = record_of({{element_of(s.table, s.room, 2), {}}});
  // The error is set by hand and the record goes straight to read_colour_fill_record, so the
  // outcome does not depend on how the decoder fails.
  broken.error = quelmar::DecodeError{30, "eof reading 4 bytes"};
  visit_colour_fill(batch_of({}, width));
  ColourFillContext context{width,           s.table.tag_of("RoomElem"),
                            std::nullopt,    std::nullopt,
                            std::nullopt,    schemes_wanted,
                            file_ids,        s.table,
                            schemes,         fill_rooms,
                            legends_by_view, solid_patterns,
                            incomplete_rooms};
  read_colour_fill_record(context, 2, s.room, broken);
  EXPECT_TRUE(incomplete_rooms);
  // The broken room 2 raises the flag but adds no entry; room 3 from the earlier batch remains.
  ASSERT_EQ(fill_rooms.size(), 1u);
  EXPECT_EQ(fill_rooms.at(3).level_id, 30);
  EXPECT_EQ(fill_rooms.at(3).circuit_id, 45);
}

TEST_P(RoomPasses, OnlyRoomLegendsOfPlacedViews) {
  // Legend 5 is filed under view 70. Legend 6 fails on its category, and legend 7 because its view
  // id -1 is not above 0.
  visit_colour_fill(batch_of({{5, legend(5, kRoomsCategoryId, 70)},
                              {6, legend(6, -2003200, 70)},  // an area legend
                              {7, legend(7, kRoomsCategoryId, -1)}},
                             width));
  EXPECT_EQ(legends_by_view, (std::map<std::int64_t, IdSet>{{70, {5}}}));
}

INSTANTIATE_TEST_SUITE_P(IdWidths, RoomPasses, ::testing::Values(4u, 8u));

// A material record: root at 0, the material object at 1.
DecodedRecord material(ArchiveValue pattern, ArchiveValue colour, ArchiveValue background) {
  // The {1} after the root's fields is where its one pointer leads: the object at position 1.
  return record_of({{plain(12, {named("m_id", int_value(1)), named("m_pMaterial", ptr())}), {1}},
                    {plain(13, {named("m_cutPatternId", std::move(pattern)),
                                named("m_cutPatternColor", std::move(colour)),
                                named("m_cutBackgroundPatternId", std::move(background))}),
                     {}}});
}

TEST(ReadMaterialCutPattern, PatternColourAndBackground) {
  struct Case {
    const char* behaviour;
    DecodedRecord record;
    std::optional<MaterialCutPattern> want;
  };
  // The stored colour has red in its low byte, so 0x0000FF becomes 0xFFFF0000: red moves up to
  // bits 16 to 23 and alpha is set to FF. 0x1000000 is the first value that no longer fits in 24
  // bits and must give no pattern.
  const Case cases[] = {
      {"red in the low byte becomes ARGB",
       material(int_value(21), int_value(0x0000FF), int_value(-1)),
       MaterialCutPattern{21, 0xFFFF0000u}},
      {"blue in the high byte", material(int_value(21), int_value(0xFF0000), av::Null{}),
       MaterialCutPattern{21, 0xFF0000FFu}},
      {"no cut pattern", material(int_value(-1), int_value(0), int_value(-1)), std::nullopt},
      {"colour above 24 bits", material(int_value(21), int_value(0x1000000), int_value(-1)),
       std::nullopt},
      {"colour not an integer", material(int_value(21), av::F64{3}, int_value(-1)), std::nullopt},
      {"a cut background pattern", material(int_value(21), int_value(0), int_value(1)),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_material_cut_pattern(c.record), c.want) << c.behaviour;
}

// A fill pattern record: root at 0, the pattern at 1, its grids after it.
DecodedRecord fill_pattern(std::size_t grids, std::int64_t target) {
  std::vector<ArchiveValue> grid_ptrs(grids, ptr());
  std::vector<std::uint64_t> grid_positions;
  // Grid i sits at position 2 + i, after the root and the pattern; two grids give positions 2 and
  // 3.
  for (std::size_t i = 0; i < grids; ++i) grid_positions.push_back(2 + i);
  std::vector<RecordObject> objects{
      {plain(12, {named("m_id", int_value(1)), named("m_famId", int_value(-1)),
                  named("m_pFillPattern", ptr())}),
       {1}},
      {plain(13, {named("m_gridsArr", list(grid_ptrs)), named("m_name", av::Str{"Hatch"}),
                  named("m_fpOrientation", int_value(0)), named("m_fpTarget", int_value(target))}),
       grid_positions}};
  // The grids must be appended last and in this order to land on the positions computed above.
  for (std::size_t i = 0; i < grids; ++i)
    objects.push_back(
        {plain(14,
               {named("m_angle", av::F64{0.5}), named("m_origin", list({av::F64{0}, av::F64{0}})),
                named("m_deltas", list({av::F64{0}, av::F64{0.01}})), named("m_segs", list({}))}),
         {}});
  return record_of(std::move(objects));
}

TEST(ReadFillPattern, GridsOfThePattern) {
  const auto solid = read_fill_pattern(fill_pattern(0, 0));
  // A pattern without grids must still be read as a pattern, not as a failure.
  ASSERT_TRUE(solid.has_value());
  EXPECT_TRUE(solid->grids.empty());
  const auto hatch = read_fill_pattern(fill_pattern(2, 1));
  ASSERT_TRUE(hatch.has_value());
  EXPECT_EQ(hatch->name, "Hatch");
  EXPECT_EQ(hatch->target, 1);
  ASSERT_EQ(hatch->grids.size(), 2u);
  EXPECT_EQ(hatch->grids[0].deltas, (std::array{0.0, 0.01}));
}

}  // namespace
}  // namespace quelmar::native_sheet
