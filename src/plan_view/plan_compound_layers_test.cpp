// The layer lines of compound walls in a floor plan, and the seams of two
// layered walls of one type meeting at a corner.

#include "src/plan_view/plan_compound_layers.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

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
  geometry->infos[1].set_wall_end_neighbors({{}, {2}});
  geometry->infos[2].set_wall_end_neighbors({{1}, {}});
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
// A row of the L above, 30 ft apart, enough walls for the layer pass to
// share them out over the pool; every third L's second wall of the other
// type, so that its corner stays as drawn. Each wall's cut outline is the
// one butt_outlines() gives, moved with its L.
struct CornerRow {
  Model model;
  std::vector<const Element*> walls;
  std::vector<std::vector<PlanSegment>> lists;
};

CornerRow corner_row(int corners) {
  std::vector<plan_test::BoxElement> boxes;
  for (int i = 0; i < corners; ++i) {
    const double dx = 30.0 * i;
    boxes.push_back({2 * i + 1, {dx, 0, 0}, {dx + 9.5, 1, 10}});
    boxes.push_back({2 * i + 2, {dx + 9, 0.5, 0}, {dx + 10, 10, 10}});
  }
  CornerRow row{plan_test::boxes_model(boxes), {}, {}};
  Model& m = row.model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  quelmar::CompoundTypeInfo type;
  type.layers = {{0.25, 1, 5, false}, {0.75, 1, 6, false}};
  type.simple_layer_stack = true;
  geometry->compound_types[kBrickBlock] = type;
  geometry->compound_types[kOtherType] = type;
  for (int i = 0; i < corners; ++i) {
    const ElementId first = 2 * i + 1, second = 2 * i + 2;
    for (const ElementId id : {first, second}) {
      const WallLine& w = *m.elements.at(id).wall_line;
      auto& info = geometry->infos[id];
      info.wall_axis = {{{w.start[0], w.start[1], 0}, {w.end[0], w.end[1], 0}}};
      info.wall_flipped = false;
    }
    geometry->infos[first].set_wall_end_neighbors({{}, {second}});
    geometry->infos[second].set_wall_end_neighbors({{first}, {}});
    m.elements.at(first).type_id = kBrickBlock;
    m.elements.at(second).type_id = i % 3 == 2 ? kOtherType : kBrickBlock;
    for (auto outline : butt_outlines()) {
      for (PlanSegment& s : outline) {
        s.a[0] += 30 * i * kFt;
        s.b[0] += 30 * i * kFt;
        s.element = s.element == 1 ? first : second;
      }
      row.lists.push_back(std::move(outline));
    }
  }
  m.catalog.geometry = geometry;
  for (const auto& [id, e] : m.elements) row.walls.push_back(&e);
  return row;
}

// Each wall's plan and lines are made on the pool: on one thread or eight,
// and with the walls handed over in any order, every corner reads as the
// lone L does, and the lines come in the order of the walls given.
TEST(CompoundWallLayers, ManyCornersGiveTheSameLinesOnAnyNumberOfThreadsAndInAnyOrder) {
  constexpr int kCorners = 150;
  const CornerRow row = corner_row(kCorners);
  const auto drawn_on = [&](int threads, bool reversed) {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, threads);
    std::vector<const Element*> walls = row.walls;
    auto lists = row.lists;
    if (reversed) {
      std::reverse(walls.begin(), walls.end());
      std::reverse(lists.begin(), lists.end());
    }
    auto layers = plan_compound_wall_layers(row.model, walls, lists, {}, 1.0);
    if (reversed) std::reverse(lists.begin(), lists.end());
    return std::pair{std::move(layers), std::move(lists)};
  };
  const auto [one, one_lists] = drawn_on(1, false);
  const auto [many, many_lists] = drawn_on(8, false);
  EXPECT_EQ(one, many);
  EXPECT_EQ(one_lists, many_lists);
  // Walls given backwards give their lines backwards, wall by wall (a part
  // one wall draws for the other comes with the wall that draws it).
  const auto [back, back_lists] = drawn_on(8, true);
  EXPECT_EQ(back_lists, one_lists);
  const auto by_wall = [](const std::vector<PlanSegment>& lines) {
    std::map<ElementId, std::vector<PlanSegment>> out;
    for (const PlanSegment& s : lines) out[s.element].push_back(s);
    for (auto& [id, list] : out)
      std::sort(list.begin(), list.end(), [](const PlanSegment& x, const PlanSegment& y) {
        return std::tie(x.a, x.b) < std::tie(y.a, y.b);
      });
    return out;
  };
  EXPECT_EQ(by_wall(back), by_wall(one));
  ASSERT_FALSE(back.empty());
  EXPECT_GT(back.front().element, back.back().element);
  const auto lines = by_wall(one);
  for (int i = 0; i < kCorners; ++i) {
    const ElementId first = 2 * i + 1, second = 2 * i + 2;
    const double dx = 30.0 * i;
    const bool corner = i % 3 != 2;
    ASSERT_TRUE(lines.contains(first) && lines.contains(second)) << i;
    // At a corner wall 1's line stops where it meets wall 2's, and wall 2's
    // runs on into wall 1; otherwise each runs to its own outline's end.
    EXPECT_EQ(has_end(lines.at(first), first, dx + 9.25, 0.75), corner) << i;
    EXPECT_EQ(has_end(lines.at(first), first, dx + 10, 0.75), !corner) << i;
    EXPECT_NEAR(length_of(lines.at(first)) + length_of(lines.at(second)),
                (corner ? 9.25 + 9.25 : 10 + 9) * kFt, 1e-6)
        << i;
    EXPECT_EQ(one_lists[2 * i + 1].size(), corner ? 3u : 4u) << i;
  }
}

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
