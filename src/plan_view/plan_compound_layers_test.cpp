// The layer lines of compound walls in a floor plan, and the seams of two
// layered walls of one type meeting at a corner.

#include "src/plan_view/plan_compound_layers.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/plan_view/plan_hit_grid.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

constexpr double kFt = 304.8;
constexpr ElementId kBrickBlock = 900, kOtherType = 901;

PlanSegment line(double x0, double y0, double x1, double y1, ElementId id) {
  return {{x0 * kFt, y0 * kFt}, {x1 * kFt, y1 * kFt}, id, 1};
}

// An L of two 1 ft walls of a two-layer type (0.25 ft brick outside, 0.75 ft
// block inside): wall 1 along x on the axis y = 0.5 from x = 0 to 9.5, wall 2
// along y on x = 9.5 from y = 0.5 to 10, joined at (9.5, 0.5) as the file
// records it. Both walls' normals point into the L, so the layer boundary
// runs 0.25 ft inside the axis: y = 0.75 and x = 9.25.
Model layered_l(ElementId second_type) {
  Model m = plan_test::boxes_model({{1, {0, 0, 0}, {9.5, 1, 10}}, {2, {9, 0.5, 0}, {10, 10, 10}}});
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  quelmar::CompoundTypeInfo type;
  type.layers = {{0.25, 1, 5, false}, {0.75, 1, 6, false}};
  type.simple_layer_stack = true;
  geometry->compound_types[kBrickBlock] = type;
  geometry->compound_types[kOtherType] = type;
  for (const ElementId id : {1, 2}) {
    const WallLine& w = *m.elements.at(id).wall_line;
    auto& info = geometry->infos[id];
    info.wall_axis = {{{w.start[0], w.start[1], 0}, {w.end[0], w.end[1], 0}}};
    // Wall 1's left is +y; wall 2's is -x, and flipped it would be +x.
    info.wall_flipped = false;
  }
  geometry->infos[1].wall_end_neighbors = {{}, {2}};
  geometry->infos[2].wall_end_neighbors = {{1}, {}};
  m.catalog.geometry = geometry;
  m.elements.at(1).type_id = kBrickBlock;
  m.elements.at(2).type_id = second_type;
  return m;
}

// The cut outlines of the two walls as Revit stores them cleaned at a butt
// joint: wall 1 runs through to x = 10, wall 2 starts on its inner face.
std::vector<std::vector<PlanSegment>> butt_outlines() {
  return {
      {line(0, 0, 10, 0, 1), line(10, 0, 10, 1, 1), line(10, 1, 0, 1, 1), line(0, 1, 0, 0, 1)},
      {line(9, 1, 10, 1, 2), line(10, 1, 10, 10, 2), line(10, 10, 9, 10, 2), line(9, 10, 9, 1, 2)}};
}

double length_of(const std::vector<PlanSegment>& lines) {
  double sum = 0;
  for (const PlanSegment& s : lines) sum += std::hypot(s.b[0] - s.a[0], s.b[1] - s.a[1]);
  return sum;
}

bool has_end(const std::vector<PlanSegment>& lines, ElementId id, double x, double y) {
  for (const PlanSegment& s : lines)
    if (s.element == id)
      for (const auto& p : {s.a, s.b})
        if (std::hypot(p[0] - x * kFt, p[1] - y * kFt) < 1e-6) return true;
  return false;
}

TEST(CompoundWallLayers, ACornerOfOneTypeReadsAsOneWallAndOfTwoTypesStaysAsDrawn) {
  struct Case {
    const char* name;
    ElementId second_type;
    bool flipped_second;
    bool corner;  // the two walls read as one
  };
  const Case cases[] = {
      {"one type", kBrickBlock, false, true},
      {"two types", kOtherType, false, false},
      // The second wall's layers laid the other way: brick inside.
      {"layers turned the other way", kBrickBlock, true, false},
  };
  for (const Case& c : cases) {
    Model m = layered_l(c.second_type);
    if (c.flipped_second) {
      auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
      geometry->infos[2].wall_flipped = true;
      m.catalog.geometry = geometry;
    }
    const std::vector<const Element*> walls{&m.elements.at(1), &m.elements.at(2)};
    auto lists = butt_outlines();
    const auto before = lists;
    const auto layers = plan_compound_wall_layers(m, walls, lists, {}, 1.0);
    for (const PlanSegment& s : layers) EXPECT_EQ(s.cut, 0) << c.name;
    if (c.corner) {
      // The seam, wall 2's foot across wall 1's inner face, is gone from
      // both: wall 1's inner face stops at x = 9, wall 2's cap is no more.
      EXPECT_EQ(lists[1].size(), 3u) << c.name;
      EXPECT_NEAR(length_of(lists[0]), (10 + 1 + 9 + 1) * kFt, 1e-6) << c.name;
      // The layer lines meet where the boundary turns the corner, inside
      // wall 1: wall 2's line runs on past its foot into wall 1, and that
      // part is wall 1's.
      EXPECT_TRUE(has_end(layers, 1, 9.25, 0.75)) << c.name;
      EXPECT_TRUE(has_end(layers, 2, 9.25, 1)) << c.name;
      EXPECT_FALSE(has_end(layers, 2, 9.25, 0.75)) << c.name;
      EXPECT_NEAR(length_of(layers), (9.25 + 9.25) * kFt, 1e-6) << c.name;
    } else {
      EXPECT_EQ(lists, before) << c.name;
      // Each wall's line runs inside its own outline only.
      EXPECT_TRUE(has_end(layers, 1, 10, 0.75)) << c.name;
      EXPECT_FALSE(has_end(layers, 1, 9.25, 0.75)) << c.name;
    }
  }
}

// At a butt joint the layer line of the butting wall turns the corner
// inside the wall it butts into, outside its own outline. A window drawn
// around either wall still holds all of that wall's lines, and a click on a
// layer line picks the wall it is drawn in.
TEST(CompoundWallLayers, WindowsAndClicksAtAButtCornerFindTheWallTheLinesLieIn) {
  const Model m = layered_l(kBrickBlock);
  const std::vector<const Element*> walls{&m.elements.at(1), &m.elements.at(2)};
  auto lists = butt_outlines();
  const auto layers = plan_compound_wall_layers(m, walls, lists, {}, 1.0);
  std::vector<PlanSegment> lines = lists[0];
  lines.insert(lines.end(), lists[1].begin(), lists[1].end());
  lines.insert(lines.end(), layers.begin(), layers.end());
  const PlanHitGrid grid = PlanHitGrid::build(lines);
  struct Window {
    const char* name;
    double x0, y0, x1, y1;  // ft, around the wall's outline
    std::set<std::int64_t> selected;
  };
  const Window windows[] = {
      {"around wall 1", 0, 0, 10, 1, {1}},
      {"around wall 2", 9, 1, 10, 10, {2}},
      {"around both", 0, 0, 10, 10, {1, 2}},
      {"wall 2 without its foot", 9, 1.1, 10, 10, {}},
  };
  for (const Window& w : windows)
    EXPECT_EQ(grid.elements_in_rect(lines, w.x0 * kFt - 1, w.y0 * kFt - 1, w.x1 * kFt + 1,
                                    w.y1 * kFt + 1, true, {}),
              w.selected)
        << w.name;
  struct Click {
    const char* name;
    double x, y;  // ft, on a layer line
    std::int64_t picked;
  };
  const Click clicks[] = {
      {"wall 1's layer line", 5, 0.75, 1},
      {"wall 2's layer line", 9.25, 5, 2},
      {"wall 2's line where it runs on into wall 1", 9.25, 0.85, 1},
  };
  for (const Click& c : clicks)
    EXPECT_EQ(grid.nearest_element(lines, c.x * kFt, c.y * kFt, 5.0, {}), c.picked) << c.name;
}

TEST(CompoundWallLayers, JoinedWallsGetTheirLinesInTheLevelPlanWhenAskedFor) {
  const Model m = layered_l(kBrickBlock);
  const auto edges = build_plan_edges(m);
  const auto plain = compute_level_wall_joins(m, *edges, 0.0, {});
  const auto layered = compute_level_wall_joins(m, *edges, 0.0, {}, true);
  ASSERT_GT(layered.size(), plain.size());
  // Everything else is drawn as before; what follows are the layer lines,
  // running on the mitred walls right into the corner where they meet.
  const std::vector<PlanSegment> head(layered.begin(), layered.begin() + plain.size());
  EXPECT_EQ(head, plain);
  const std::vector<PlanSegment> layers(layered.begin() + plain.size(), layered.end());
  EXPECT_TRUE(has_end(layers, 1, 9.25, 0.75));
  EXPECT_TRUE(has_end(layers, 2, 9.25, 0.75));
  EXPECT_NEAR(length_of(layers), (9.25 + 9.25) * kFt, 1e-6);
}

TEST(CompoundWallLayers, TheFloorPlanShowsLayersAtTheMediumAndFineDetailLevels) {
  const Model m = layered_l(kBrickBlock);
  const auto edges = build_plan_edges(m);
  const auto plain = compute_level_wall_joins(m, *edges, 0.0, {});
  const auto layered = compute_level_wall_joins(m, *edges, 0.0, {}, true);
  ASSERT_GT(layered.size(), plain.size());
  struct Case {
    DetailLevel level;
    bool layers;
  };
  for (const Case& c : {Case{DetailLevel::Coarse, false}, Case{DetailLevel::Medium, true},
                        Case{DetailLevel::Fine, true}}) {
    EXPECT_EQ(shows_wall_layers(c.level), c.layers) << int(c.level);
    EXPECT_EQ(collect_floor_plan_elements(m, *edges, 0.0, {}, c.level), c.layers ? layered : plain)
        << int(c.level);
  }
  // The plan views and their exports draw at the medium level.
  EXPECT_EQ(collect_floor_plan_elements(m, *edges, 0.0, {}), layered);
}

TEST(CompoundWallLayers, WallsWithoutALayerPlanAreLeftAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
  };
  const Case cases[] = {
      {"one layer",
       [](Model& m) {
         auto g = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
         g->compound_types[kBrickBlock].layers = {{1.0, 1, 5, false}};
         m.catalog.geometry = g;
       }},
      {"two layers of one material and function",
       [](Model& m) {
         auto g = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
         g->compound_types[kBrickBlock].layers = {{0.25, 1, 5, false}, {0.75, 1, 5, false}};
         m.catalog.geometry = g;
       }},
      {"no type", [](Model& m) { m.elements.at(1).type_id.reset(); }},
      {"the cut above the wall", [](Model& m) { m.elements.at(1).hi[2] = 0.5; }},
  };
  for (const Case& c : cases) {
    Model m = layered_l(kOtherType);
    c.change(m);
    const std::vector<const Element*> walls{&m.elements.at(1)};
    auto lists = butt_outlines();
    lists.resize(1);
    const auto before = lists;
    EXPECT_TRUE(plan_compound_wall_layers(m, walls, lists, {}, 1.0).empty()) << c.name;
    EXPECT_EQ(lists, before) << c.name;
  }
}

TEST(CompoundWallLayers, ACopyTakesTheLayersOfTheDocumentWallItCameFrom) {
  Model m;
  m.journal = {edit::Copy{1, 5, 0, 0}, edit::Rename{}, edit::CopyWall{7, {}, {}, {}},
               edit::Copy{-1, 5, 0, 0}, edit::Copy{-3, 0, 5, 0}};
  const auto sources = wall_copy_sources(m);
  EXPECT_EQ(sources,
            (std::unordered_map<ElementId, ElementId>{{-1, 1}, {-2, 7}, {-3, 1}, {-4, 1}}));
}

}  // namespace
}  // namespace dorvek
