// A click on a curtain wall's panel selects the curtain wall, as in Revit:
// the 3D view's ray meets the panel's triangles as the wall's own, the
// plan's lines through the panels are the wall's, no panel is an element to
// pick alone, and the palette then shows the curtain wall (Walls (1), its
// type, its level and its length) rather than a panel.

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/selection_pick.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/palette_header.hpp"
#include "src/i18n/language.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_hit_grid.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/view3d/picking.hpp"

namespace dorvek {
namespace {

const ParamRow* find_row(const ParamGroups& groups, std::int64_t id) {
  for (const auto& [group, rows] : groups)
    for (const ParamRow& row : rows)
      if (row.id == id) return &row;
  return nullptr;
}

// The first triangle of a placed element with a usable normal: its centre
// and unit normal, world coordinates.
bool first_triangle(const quelmar::ModelGeometry& g, std::int64_t id, glm::vec3& centre,
                    glm::vec3& normal) {
  for (const quelmar::MeshInstance& part : g.instances.at(id)) {
    const quelmar::GeometryMesh& mesh = g.meshes.at(part.mesh_index);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      glm::vec3 p[3];
      for (int k = 0; k < 3; ++k) {
        const std::size_t v = mesh.indices[t + k];
        const auto w = part.transform.apply_point(
            {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]});
        p[k] = glm::vec3(w[0], w[1], w[2]);
      }
      const glm::vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
      if (glm::length(n) < 1e-4f) continue;
      centre = (p[0] + p[1] + p[2]) / 3.0f;  // world feet
      normal = glm::normalize(n);
      return true;
    }
  }
  return false;
}

TEST(CurtainWallPickTest, APanelPicksItsCurtainWallWhosePaletteShowsTheWall) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::Russian);
  const std::string name = "2024_02-03_OfficeLayout.rvt";
  LoadProgress progress;
  const LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& m = loaded->model;
  const quelmar::ModelGeometry& g = *m.catalog.geometry;
  const CurtainWallMembers curtain = curtain_wall_members(g);
  ASSERT_EQ(curtain.size(), 6U);
  const auto scene = scene_for_model(m);
  View3dState state = new_view3d_state_for_model(*scene);
  // The slots the scene build gives every element it draws.
  std::uint32_t slot = 0;
  for (const auto& [id, element] : scene->elements) state.element_slots[id] = ++slot;
  for (const auto& [wall, members] : curtain) {
    SCOPED_TRACE(wall);
    // No panel is a scene element of its own: only the wall can be met.
    for (const ElementId member : members) EXPECT_FALSE(scene->elements.contains(member));
    glm::vec3 centre, normal;
    ASSERT_TRUE(first_triangle(g, members.front(), centre, normal));
    // From 50 ft off the panel straight at it: the ray meets the curtain wall
    // at the panel (its near face, one panel's thickness at most before the
    // triangle), and nothing else there.
    const glm::vec3 at = state.to_scene(std::array<double, 3>{centre.x, centre.y, centre.z});
    const std::vector<RayHit> hits =
        ray_hits_in_scene(state, *scene, {}, at + 50.0f * normal, -normal, std::nullopt);
    const RayHit* at_panel = nullptr;
    for (const RayHit& hit : hits)
      if (hit.t > 49.0f && hit.t < 50.01f) {
        EXPECT_EQ(hit.id, wall) << "met at the panel";
        if (hit.id == wall) at_panel = &hit;
      }
    ASSERT_NE(at_panel, nullptr);

    // On the plan of its level the wall's cut lines are its panels' and
    // mullions', and a click at one of them picks the wall.
    const Element& e = *m.element(wall);
    ASSERT_TRUE(e.level);
    double elevation = 0;
    for (const Level& level : m.levels)
      if (level.id == *e.level) elevation = level.elevation;
    const std::vector<PlanSegment> plan =
        collect_floor_plan_elements(m, PlanEdgeCache{}, elevation, {});
    const PlanSegment* line = nullptr;
    for (const PlanSegment& segment : plan) {
      EXPECT_FALSE(std::count(members.begin(), members.end(), segment.element))
          << "a plan line of member " << segment.element;
      if (segment.element == wall && !line) line = &segment;
    }
    ASSERT_NE(line, nullptr) << "the curtain wall draws nothing on its plan";
    const PlanHitGrid grid = PlanHitGrid::build(plan);
    const std::vector<std::int64_t> near = grid.items_near(plan, (line->a[0] + line->b[0]) / 2,
                                                           (line->a[1] + line->b[1]) / 2, 1.0, {});
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(near.front(), wall);

    std::set<std::int64_t> selection;
    EXPECT_TRUE(apply_selection_pick(selection, {at_panel->id}, {}));
    EXPECT_EQ(selection, std::set<std::int64_t>{wall});

    // The palette: the wall's scope and type lines, and its own rows.
    const std::vector<ElementId> one{wall};
    const PaletteHeader header =
        palette_header(m, one, category_map(m, selection), std::nullopt, {}, false);
    EXPECT_EQ(header.scope, "Стены (1)");
    EXPECT_EQ(header.family, "Навесная стена");
    ASSERT_TRUE(e.type_id);
    EXPECT_EQ(header.type, g.names.at(*e.type_id));
    const ParamGroups rows = collect_element_params(e, m, wall_constraint_context(e, m));
    const ParamRow* base = find_row(rows, kWallBaseConstraintParam);
    ASSERT_NE(base, nullptr);
    const auto* level = std::get_if<ParamValue::Id>(&base->value.value);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->value, g.infos.at(wall).level.value_or(-1));
    const ParamRow* length = find_row(rows, kCurveElemLengthParam);
    ASSERT_NE(length, nullptr);
    const auto* feet = std::get_if<ParamValue::Double>(&length->value.value);
    ASSERT_NE(feet, nullptr);
    EXPECT_GT(feet->value, 1.0);
  }
}

}  // namespace
}  // namespace dorvek
