// Where a plan's room fill is covered: hand-made boxes standing in a room of
// 6 × 6 m, each case the element kind, its height band and material that
// decide whether it hides the fill, checked by sampling the room every
// 100 mm for points inside the covering triangles.

#include "src/app/native_sheet/room_fill_occlusion/room_fill_occlusion.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {
namespace {

constexpr double kFt = 304.8;  // mm
constexpr std::int64_t kBox = 10;

double doubled_area(const PlanTriangle& t) {
  return (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]);
}

bool inside(const PlanTriangle& t, const PlanXY& p) {
  const auto side = [&](const PlanXY& a, const PlanXY& b) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
  };
  return side(t[0], t[1]) >= 0 && side(t[1], t[2]) >= 0 && side(t[2], t[0]) >= 0;
}

// The samples (centres of 100 mm cells of the room) the triangles cover,
// against those inside the rectangle (mm) that should be covered: the
// count of samples where the two disagree.
int disagreements(const std::vector<PlanTriangle>& covered, std::array<double, 4> expected) {
  int wrong = 0;
  for (double x = 50; x < 6000; x += 100)
    for (double y = 50; y < 6000; y += 100) {
      bool hit = false;
      for (const PlanTriangle& t : covered) hit = hit || inside(t, {x, y});
      const bool want = x > expected[0] && x < expected[2] && y > expected[1] && y < expected[3];
      wrong += hit != want;
    }
  return wrong;
}

// The room's fill as two triangles, one of each winding.
std::vector<FillTriangle> room_fill() {
  return {fill_triangle({PlanXY{0, 0}, PlanXY{6000, 0}, PlanXY{6000, 6000}}),
          fill_triangle({PlanXY{0, 0}, PlanXY{0, 6000}, PlanXY{6000, 6000}})};
}

// A closed box mesh over the plan rectangle (mm) between two heights
// (feet), or open on its +x side.
quelmar::GeometryMesh box_mesh(std::array<double, 4> plan, double z0, double z1, bool open) {
  quelmar::GeometryMesh mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.positions.push_back(static_cast<float>((i & 1 ? plan[2] : plan[0]) / kFt));
    mesh.positions.push_back(static_cast<float>((i & 2 ? plan[3] : plan[1]) / kFt));
    mesh.positions.push_back(static_cast<float>(i & 4 ? z1 : z0));
  }
  // Faces as quads of corner numbers: −z, +z, −y, +y, −x, +x.
  const std::array<std::array<std::uint32_t, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  for (std::size_t f = 0; f < (open ? 5u : 6u); ++f) {
    const auto& q = faces[f];
    mesh.indices.insert(mesh.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  }
  return mesh;
}

struct Case {
  const char* what;
  std::int64_t category;
  const char* ifc;
  const char* record_class;  // "" for none
  double z0, z1;             // feet
  double level = 0;          // feet
  std::uint8_t alpha = 255;
  bool open = false;
  bool covers = true;  // the box's footprint, or nothing
};

class RoomFillOcclusion : public ::testing::TestWithParam<Case> {};

TEST_P(RoomFillOcclusion, CoversTheFootprintOrNothing) {
  const Case& c = GetParam();
  const std::array<double, 4> plan{1000, 2000, 3000, 2300};
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes.push_back(box_mesh(plan, c.z0, c.z1, c.open));
  geometry->meshes[0].material_runs.push_back({0, 77});
  geometry->materials[77] = {200, 200, 200, c.alpha};
  geometry->element_categories[kBox] = c.category;
  if (*c.record_class) geometry->classes[kBox] = c.record_class;
  Model model;
  model.catalog.geometry = geometry;
  Element box(kBox, {MeshPlacement{0}});
  box.ifc = c.ifc;
  box.lo = {plan[0] / kFt, plan[1] / kFt, c.z0};
  box.hi = {plan[2] / kFt, plan[3] / kFt, c.z1};
  model.elements.emplace(kBox, box);

  const auto fill = room_fill();
  const auto covered = compute_room_fill_occlusion(model, c.level, {kBox}, fill);
  for (const PlanTriangle& t : covered) EXPECT_GT(doubled_area(t), 1e-4) << c.what;
  const std::array<double, 4> none{0, 0, 0, 0};
  EXPECT_EQ(disagreements(covered, c.covers ? plan : none), 0) << c.what;
  // What the plan does not draw covers nothing.
  EXPECT_TRUE(compute_room_fill_occlusion(model, c.level, {kBox + 1}, fill).empty());
}

constexpr std::int64_t kWalls = -2000011, kFurniture = -2000080, kCasework = -2001000;
constexpr std::int64_t kGenericModel = -2000151, kStairs = -2000120, kColumns = -2000100;

INSTANTIATE_TEST_SUITE_P(
    Elements, RoomFillOcclusion,
    ::testing::Values(
        Case{"wall cut by the plane", kWalls, "IFCWALLSTANDARDCASE", "Wall", 0, 10},
        Case{"wall open on one side", kWalls, "IFCWALL", "Wall", 0, 10, 0, 255, true, false},
        Case{"wall below the cut plane", kWalls, "IFCWALL", "Wall", 0, 3, 0, 255, false, false},
        Case{"column cut by the plane", kColumns, "IFCCOLUMN", "FamilyInstance", 0, 10},
        Case{"table 0.75 m high", kFurniture, "IFCFURNITURE", "FamilyInstance", 0, 2.46},
        Case{"cabinet hung above 1.2 m", kCasework, "IFCFURNITURE", "FamilyInstance", 4.5, 7, 0,
             255, false, false},
        Case{"glass table", kFurniture, "IFCFURNITURE", "FamilyInstance", 0, 2.46, 0, 128, false,
             false},
        Case{"furniture without a record class", kFurniture, "IFCFURNITURE", "", 0, 2.46},
        Case{"generic model instance", kGenericModel, "IFCBUILDINGELEMENTPROXY", "FamilyInstance",
             0, 2},
        Case{"generic model shape", kGenericModel, "IFCBUILDINGELEMENTPROXY", "DirectShape", 0, 2,
             0, 255, false, false},
        // Its first steps, below the cut plane, seen from above.
        Case{"stair going up from the level", kStairs, "IFCSTAIR", "StairsElement", 0, 3},
        Case{"stair arriving from below", kStairs, "IFCSTAIR", "StairsElement", 0, 10, 10},
        Case{"stair arriving without its class", kStairs, "IFCSTAIR", "", 0, 10, 10, 255, false,
             false},
        Case{"floor under the room", -2000032, "IFCSLAB", "Floor", -1, 0, 0, 255, false, false}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// A wall mesh whose cross-section does not close anywhere covers nothing at
// all, not even the closed piece of it met first.
TEST(RoomFillOcclusionCut, AbandonsAMeshWhoseSectionDoesNotClose) {
  quelmar::GeometryMesh mesh = box_mesh({1000, 1000, 3000, 1300}, 0, 10, false);
  const quelmar::GeometryMesh open = box_mesh({1000, 4000, 3000, 4300}, 0, 10, true);
  for (const std::uint32_t index : open.indices) mesh.indices.push_back(index + 8);
  mesh.positions.insert(mesh.positions.end(), open.positions.begin(), open.positions.end());
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes = {mesh, box_mesh({1000, 1000, 3000, 1300}, 0, 10, false)};
  Model model;
  model.catalog.geometry = geometry;
  for (const std::uint32_t index : {0u, 1u}) {
    Element wall(kBox + index, {MeshPlacement{index}});
    wall.ifc = "IFCWALL";
    wall.lo = {1000 / kFt, 1000 / kFt, 0};
    wall.hi = {3000 / kFt, 4300 / kFt, 10};
    model.elements.emplace(wall.id, wall);
  }
  const auto fill = room_fill();
  EXPECT_TRUE(compute_room_fill_occlusion(model, 0, {kBox}, fill).empty());
  // The closed piece alone covers its footprint.
  EXPECT_EQ(disagreements(compute_room_fill_occlusion(model, 0, {kBox + 1}, fill),
                          {1000, 1000, 3000, 1300}),
            0);
}

TEST(FillClipping, KeepsThePolygonOnTheFillAndDropsWhatOnlyTouchesIt) {
  const auto fill = room_fill();
  std::vector<PlanTriangle> out;
  // Half over the room: only the part on it is kept, counter-clockwise,
  // whichever way the polygon and the fill triangles run.
  const std::array<PlanXY, 4> across{PlanXY{-1000, 1000}, PlanXY{-1000, 2000}, PlanXY{1000, 2000},
                                     PlanXY{1000, 1000}};
  clip_polygon_by_fill_triangles(across, fill, out);
  double area = 0;
  for (const PlanTriangle& t : out) {
    EXPECT_GT(doubled_area(t), 0);
    area += doubled_area(t) / 2;
  }
  EXPECT_NEAR(area, 1000.0 * 1000.0, 1e-6);
  EXPECT_EQ(disagreements(out, {0, 1000, 1000, 2000}), 0);
  // A polygon that only touches the room's edge, a sliver and a segment add nothing.
  out.clear();
  const std::array<PlanXY, 3> outside{PlanXY{-500, 0}, PlanXY{0, 0}, PlanXY{0, 500}};
  const std::array<PlanXY, 3> sliver{PlanXY{100, 100}, PlanXY{5000, 100},
                                     PlanXY{5000, 100.000000001}};
  const std::array<PlanXY, 2> segment{PlanXY{100, 100}, PlanXY{200, 200}};
  clip_polygon_by_fill_triangles(outside, fill, out);
  clip_polygon_by_fill_triangles(sliver, fill, out);
  clip_polygon_by_fill_triangles(segment, fill, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace dorvek::native_sheet
