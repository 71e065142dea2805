// Random layouts of box walls joined at L, T and crossing joins, with bases
// and tops that differ inside a group: the joined solids a model gives (its
// walls told apart as plain boxes, grouped and built on the pool) are, byte
// for byte, those of the same walls given as bare records, and those of each
// connected group built alone; the plan's joins at a level likewise. A fault in telling boxes
// apart, in grouping or in what one group's build leaves behind for the next shows here.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"
#include "src/model/wall_joints/join_resolution.hpp"
#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"
#include "src/model/wall_joints/wall_join_map.hpp"

namespace dorvek {
namespace {

struct Axis {
  JoinPoint a{}, b{};
  double thickness = 0, base = 0, top = 0;
};

// Ends on a lattice of 4 ft, so that many ends meet, land on other walls'
// axes or cross them; a few diagonal walls and a few free ones off it.
// mt19937's words are the same everywhere, so every run sees these layouts.
std::vector<Axis> random_layout(std::uint32_t seed, std::size_t walls) {
  std::mt19937 rng(seed);
  const auto pick = [&](std::uint32_t n) { return rng() % n; };
  const std::uint32_t side = 4 + std::uint32_t(walls / 12);
  constexpr double kThickness[] = {0.3, 0.5, 0.66, 0.5};
  constexpr double kBase[] = {0, 0, 0, 2};
  constexpr double kTop[] = {10, 10, 12, 4};
  std::vector<Axis> out;
  while (out.size() < walls) {
    Axis w;
    const double x = 4.0 * pick(side), y = 4.0 * pick(side);
    const double run = 4.0 * (1 + pick(3));
    switch (pick(6)) {
      case 0:
      case 1: w.a = {x, y}, w.b = {x + run, y}; break;
      case 2:
      case 3: w.a = {x, y}, w.b = {x, y + run}; break;
      case 4: w.a = {x, y}, w.b = {x + run, y + run}; break;
      default: w.a = {x + 0.37, y + 1.1}, w.b = {x + run * 0.8, y - 0.6}; break;
    }
    if (pick(2) == 0) std::swap(w.a, w.b);
    w.thickness = kThickness[pick(4)];
    w.base = kBase[pick(4)];
    w.top = std::max(w.base + 1, kTop[pick(4)]);
    out.push_back(w);
  }
  return out;
}

// Every wall but each `cleaned`-th, which a join cleaned as Revit stores
// such walls (its solid runs on past its start into the wall it meets): no
// plain box, so it keeps its own mesh and parts the joins through it.
Model model_of(const std::vector<Axis>& axes, std::size_t cleaned) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  Model m;
  std::map<ElementId, Element> elements;
  ElementId id = 1;
  for (std::size_t k = 0; k < axes.size(); ++k) {
    const Axis& w = axes[k];
    const auto mesh = static_cast<std::uint32_t>(geometry->meshes.size());
    JoinPoint from = w.a;
    if (k % cleaned == cleaned - 1) {
      const double dx = w.b[0] - w.a[0], dy = w.b[1] - w.a[1], l = std::hypot(dx, dy);
      from = {w.a[0] - dx / l * w.thickness, w.a[1] - dy / l * w.thickness};
    }
    geometry->meshes.push_back(
        straight_wall_box_mesh(from, w.b, w.base, w.top - w.base, w.thickness, 7));
    Element e(id, {MeshPlacement{mesh}});
    e.ifc = "IFCWALLSTANDARDCASE";
    e.level = 1;
    e.wall_line =
        WallLine{{w.a[0], w.a[1], w.base}, {w.b[0], w.b[1], w.base}, w.top - w.base, w.thickness};
    elements.emplace(id++, std::move(e));
  }
  m.mesh_boxes = std::make_shared<std::vector<MeshBox>>(compute_mesh_boxes(geometry->meshes));
  m.base_meshes = geometry->meshes.size();
  m.catalog.geometry = geometry;
  m.levels = {{1, "Level 1", 0.0}};
  for (auto& [eid, e] : elements)
    std::tie(e.lo, e.hi) = element_bounds_from_parts(e.parts, *m.mesh_boxes);
  m.elements = std::move(elements);
  return m;
}

// The records of the plain walls of model_of(axes, cleaned).
std::vector<JoinedWall> records_of(const std::vector<Axis>& axes, std::size_t cleaned) {
  std::vector<JoinedWall> out;
  for (std::size_t k = 0; k < axes.size(); ++k) {
    if (k % cleaned == cleaned - 1) continue;
    const Axis& w = axes[k];
    auto r = plain_join_wall(ElementId(k + 1), w.a, w.b, w.thickness, w.base, w.top);
    if (!r) continue;
    r->material = 7;
    out.push_back(std::move(*r));
  }
  return out;
}

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Where two solids first differ, or empty.
std::string difference(const WallSolid& a, const WallSolid& b) {
  if (!same_bytes(a.positions, b.positions)) return "positions";
  if (!same_bytes(a.normals, b.normals)) return "normals";
  if (!same_bytes(a.indices, b.indices)) return "indices";
  if (!same_bytes(a.edges, b.edges)) return "edges";
  if (a.material != b.material) return "material";
  if (std::memcmp(&a.translation, &b.translation, sizeof a.translation) != 0) return "translation";
  if (std::memcmp(&a.bounds_min, &b.bounds_min, sizeof a.bounds_min) != 0 ||
      std::memcmp(&a.bounds_max, &b.bounds_max, sizeof a.bounds_max) != 0)
    return "bounds";
  return "";
}

void expect_same(const WallSolids& got, const WallSolids& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (const auto& [id, solid] : want) {
    const auto found = got.find(id);
    ASSERT_NE(found, got.end()) << what << " wall " << id;
    EXPECT_EQ(difference(found->second, solid), "") << what << " wall " << id;
  }
}

TEST(WallLayerSolids, RandomLayoutsGiveTheSameSolidsThroughEveryPath) {
  std::mt19937 sizes(68);
  std::size_t joined = 0;
  for (std::uint32_t layout = 0; layout < 60; ++layout) {
    const std::size_t walls = 40 + sizes() % 561;
    const std::vector<Axis> axes = random_layout(1000 + layout, walls);
    const std::string what = "layout " + std::to_string(layout) + " of " + std::to_string(walls);
    // Half the layouts have only plain walls, the others every fifth
    // cleaned at a join.
    const std::size_t cleaned = layout % 2 == 0 ? axes.size() + 1 : 5;
    const WallSolids from_model = build_wall_layer_solids(model_of(axes, cleaned), {});
    const WallSolids from_records = wall_layer_solids(records_of(axes, cleaned));
    expect_same(from_model, from_records, what + ", model against records");
    WallSolids by_group;
    for (std::vector<JoinedWall>& group : group_joined_walls(records_of(axes, cleaned)))
      for (auto& [id, solid] : wall_layer_solids(std::move(group)))
        by_group.emplace(id, std::move(solid));
    expect_same(from_records, by_group, what + ", all at once against group by group");
    // The floor plan's joins at the level take the same road: the model's
    // walls against the bare records, cut 1200 mm up, where the walls
    // standing on 2 ft join apart from those below them.
    const WallSectionRange section = floor_plan_section(0);
    const WallJoinMap plan = compute_wall_join_map(model_of(axes, cleaned), {}, section);
    const WallJoinMap plan_of_records = join_wall_records(records_of(axes, cleaned), section.high);
    ASSERT_EQ(plan.size(), plan_of_records.size()) << what;
    for (const auto& [id, wall] : plan_of_records) {
      const auto found = plan.find(id);
      ASSERT_NE(found, plan.end()) << what << " wall " << id;
      EXPECT_TRUE(same_bytes(found->second.plan_outline, wall.plan_outline)) << what << " " << id;
      EXPECT_EQ(found->second.corners, wall.corners) << what << " " << id;
      EXPECT_EQ(found->second.side_gaps, wall.side_gaps) << what << " " << id;
    }
    joined += from_model.size();
  }
  // The layouts join most of their walls: the comparison is not of empty maps.
  EXPECT_GT(joined, 5000u);
}

}  // namespace
}  // namespace dorvek
