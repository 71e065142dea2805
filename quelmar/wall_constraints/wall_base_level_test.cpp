/*
 * Runs both base-level edits on small records built in memory and checks the rewritten values, the
 * reported positions and the refusals. The default wall sits on level 10 at 0 ft with an offset of
 * 1, and each wall refusal case changes one thing about it or about the request. The helpers read
 * objects by fixed position, so the order in which the builders add objects is part of what the
 * tests rely on.
 */
#include "quelmar/wall_constraints/wall_base_level.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/wall_constraints/wall_id_parameter.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

struct Schema {
  ClassTable table;
  std::uint16_t vwall, swall, driver, line, set, header;
};

const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.vwall = b.add("VWall", {});
    out.swall = b.add("SWall", {}, out.vwall);
    out.driver = b.add("VWallDriver", {});
    out.line = b.add("GLine", {});
    out.set = b.add("ParamValueSet", {});
    out.header = b.add("ElementParents", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

ArchiveValue id_value(std::int64_t id) {
  return obj({named("m_id", obj({named("m_id", integer(id))}))});
}
ArchiveValue entry(std::int64_t param, ArchiveValue value) {
  return obj({named("m_value", std::move(value)), named("m_paramId", id_value(param))});
}

// Elevations are 0, 3 and 6 ft, so moving from level 10 to level 15 must lower an offset by 3.
const auto kLevels = std::make_shared<const std::vector<LevelElevation>>(
    std::vector<LevelElevation>{{10, 0.0}, {15, 3.0}, {20, 6.0}});

// The defaults agree with each other: line at 0 on level 10, both offsets 1, physical base 1.
// Changing one field is enough to break a check.
struct Wall {
  double offset = 1.0, computed = 1.0, line_z = 0.0;
  std::int64_t top = 20, top_attached = 0;
};

DecodedRecord wall_record(const Wall& w) {
  B b;
  const auto root = b.reserve();
  const auto driver = b.reserve();
  const auto line = b.add(
      schema().line, {named("m_origin", point(0, 0, w.line_z)), named("m_dirVec", point(1, 0, 0)),
                      named("m_endParams", list({num(0), num(4)}))});
  // The third entry is a bystander that the edit must leave at 9.
  const auto doubles = b.add(
      schema().set, {named("m_paramSet", list({entry(kWallBaseOffsetParam, num(w.offset)),
                                               entry(kWallComputedOffsetParam, num(w.computed)),
                                               entry(-1001101, num(9))}))});
  const auto ints =
      b.add(schema().set,
            {named("m_paramSet", list({entry(kWallTopAttachedParam, integer(w.top_attached))}))});
  b.set(driver, schema().driver, {named("m_pCrv", B::ptr(line))});
  b.set(root, schema().swall,
        {named("m_assocLevelId", id_value(10)), named("m_upToLevelId", id_value(w.top)),
         named("m_locked", boolean(false)), named("m_moribund", boolean(false)),
         named("m_pCurveDriver", B::ptr(driver)), named("m_pParamValueSetDouble", B::ptr(doubles)),
         named("m_pParamValueSetInt", B::ptr(ints))});
  return b.finish();
}

// The z of 1 is the physical base, level 0 ft plus offset 1, and not the stored line's z of 0. The
// plan ends match the line's origin (0, 0), direction +x and end parameters 0 and 4.
const WallEndpoints kEnds{0, 0, 1.0, 4, 0, 1.0};

// Folds both outcomes into one string: the refusal text, or the changed positions, each followed
// by a space. An empty string is thus a success with no change.
std::string run(DecodedRecord& r, std::int64_t level, WallBaseBindingCell& cell,
                const WallEndpoints& ends = kEnds) {
  const auto out = set_wall_base_level(*kLevels, cell, 5, ends, level, schema().table, r);
  if (!out) return out.error();
  std::string positions;
  for (const auto p : *out) positions += std::to_string(p) + " ";
  return positions;
}

double number_at(const DecodedRecord& r, std::uint64_t position, std::size_t item) {
  const auto& items = r.objects[position].object.field("m_paramSet")->get_if<av::List>()->items;
  return *number_of(items[item].get_if<av::Obj>()->field("m_value"));
}

TEST(WallBaseLevel, TheBaseMovesAndTheOffsetsKeepThePhysicalBase) {
  DecodedRecord r = wall_record({});
  auto cell = std::make_shared<std::optional<WallBaseBinding>>();
  // Root, line and double set change. The base stays at 1 ft, so on the 3 ft level the offset is 1
  // − 3 = −2.
  EXPECT_EQ(run(r, 15, cell), "0 2 3 ");
  EXPECT_EQ(number_at(r, 3, 0), -2.0);
  EXPECT_EQ(number_at(r, 3, 1), -2.0);
  EXPECT_EQ(number_at(r, 3, 2), 9.0) << "the height stays";
  EXPECT_EQ(r.objects[2].object.field("m_origin")->xyz(), (std::array<double, 3>{0, 0, 3.0}));
  EXPECT_EQ(element_id_of_value(*r.objects[0].object.field("m_assocLevelId")), 15);
  ASSERT_TRUE(*cell);
  EXPECT_EQ((*cell)->old_base, 10);
  EXPECT_EQ((*cell)->top, 20);

  DecodedRecord same = wall_record({});
  EXPECT_EQ(run(same, 10, cell), "") << "the same level changes nothing";
}

TEST(WallBaseLevel, WallsItCannotMoveExactlyAreRefused) {
  struct Case {
    const char* what;
    Wall wall;
    std::int64_t level;
    WallEndpoints ends;
    std::string refusal;
  };
  // moved ends at x = 5 instead of 4; sloped has an end z of 1.5 against a start z of 1, which the
  // exact comparison refuses.
  WallEndpoints moved = kEnds;
  moved[3] = 5;
  WallEndpoints sloped = kEnds;
  sloped[5] = 1.5;
  // Each case gets the message of the first check it fails. A computed offset of 1.00001 is 1e-5
  // off, ten times the 1e-6 allowed.
  const Case cases[] = {
      {"offsets that disagree",
       {.computed = 1.00001},
       15,
       kEnds,
       "wall base constraint must keep the physical base elevation"},
      {"a requested base elevation of its own",
       {},
       15,
       sloped,
       "wall constraint requires finite horizontal endpoints"},
      {"an attached top",
       {.top_attached = 1},
       15,
       kEnds,
       "wall base constraint requires a wall without attachments"},
      {"a level the project lacks", {}, 99, kEnds, "requested wall base is not a project level"},
      {"a top level the project lacks", {.top = 77}, 15, kEnds, "wall top level is missing"},
      {"a line off its level",
       {.line_z = 0.5},
       15,
       kEnds,
       "wall driving line does not match its stored base datum"},
      {"other plan endpoints", {}, 15, moved, "wall constraint must keep both plan endpoints"},
  };
  for (const Case& c : cases) {
    DecodedRecord r = wall_record(c.wall);
    auto cell = std::make_shared<std::optional<WallBaseBinding>>();
    EXPECT_EQ(run(r, c.level, cell, c.ends), c.refusal) << c.what;
  }
}

DecodedRecord header_record(std::vector<std::int64_t> ids) {
  B b;
  const auto root = b.reserve();
  std::vector<ArchiveValue> items;
  for (const auto id : ids) items.push_back(id_value(id));
  // Added after the reserved root, so it is object 1, where header_ids looks.
  const auto parents = b.add(schema().header, {named("m_deletion", list(std::move(items)))});
  b.set(root, schema().set, {named("m_parents", B::ptr(parents))});
  return b.finish();
}

std::vector<std::int64_t> header_ids(const DecodedRecord& r) {
  std::vector<std::int64_t> out;
  for (const auto& v : r.objects[1].object.field("m_deletion")->get_if<av::List>()->items)
    out.push_back(element_id_of_value(v).value_or(0));
  return out;
}

TEST(WallBaseLevel, TheHeaderDependsOnTheNewBase) {
  // Bindings read old base, top, new base. In the first case 10 is removed from {3, 10, 20}, then
  // 15 goes in before 20. In the second, 10 stays since the top still needs it.
  struct Case {
    const char* what;
    WallBaseBinding binding;
    std::vector<std::int64_t> before, after;
  } cases[] = {
      {"the old base gives way", {10, 20, 15}, {3, 10, 20}, {3, 15, 20}},
      {"a shared base and top stays", {10, 10, 15}, {3, 10}, {3, 10, 15}},
      {"the new base at the end", {10, -1, 25}, {3, 10, 20}, {3, 20, 25}},
  };
  for (const Case& c : cases) {
    DecodedRecord r = header_record(c.before);
    const auto cell = std::make_shared<std::optional<WallBaseBinding>>(c.binding);
    ASSERT_TRUE(rebind_wall_base_level(cell, r)) << c.what;
    EXPECT_EQ(header_ids(r), c.after) << c.what;
  }
  DecodedRecord r = header_record({3, 20});
  const auto empty = std::make_shared<std::optional<WallBaseBinding>>();
  EXPECT_EQ(rebind_wall_base_level(empty, r).error(), "missing wall base binding");
  const auto binding =
      std::make_shared<std::optional<WallBaseBinding>>(WallBaseBinding{10, 20, 15});
  EXPECT_EQ(rebind_wall_base_level(binding, r).error(),
            "wall header does not reference its base level");
}

TEST(WallBaseLevel, TheCommandIsTwoEditsUnderOneLabelSharingTheirCell) {
  auto edits = wall_base_level_edits(5, 15, kEnds, kLevels);
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].label, "set wall 5 base level to 15");
  EXPECT_EQ(edits[1].label, edits[0].label);
  EXPECT_EQ(edits[0].record_kind, 1);
  EXPECT_EQ(edits[1].record_kind, 0);
  // The first call refuses before touching the record, so the same header serves again once the
  // wall edit has filled the cell.
  DecodedRecord header = header_record({10, 20});
  EXPECT_EQ(edits[1].edit_fn(schema().table, header).error(), "missing wall base binding")
      << "the header edit needs the element edit first";
  DecodedRecord wall = wall_record({});
  ASSERT_TRUE(edits[0].edit_fn(schema().table, wall));
  ASSERT_TRUE(edits[1].edit_fn(schema().table, header));
  EXPECT_EQ(header_ids(header), (std::vector<std::int64_t>{15, 20}));
}

}  // namespace
}  // namespace quelmar
