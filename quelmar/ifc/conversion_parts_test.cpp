// The small producers of the conversion: chord walls, the project record,
// global objects, marked boxes, mesh boxes, storeys and the element-table
// filter.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/arc_wall_record/arc_wall_record.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/pool_test_support.hpp"
#include "quelmar/ifc/arc_wall_chord.hpp"
#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/element_boxes.hpp"
#include "quelmar/ifc/element_info_list.hpp"
#include "quelmar/ifc/global_objects.hpp"
#include "quelmar/ifc/latest_increment_floors.hpp"
#include "quelmar/ifc/project_record.hpp"
#include "quelmar/ifc/project_storeys.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(Bytes& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_f64(Bytes& b, double v) { put_u64(b, std::bit_cast<std::uint64_t>(v)); }

TEST(ArcWallChord, MakesAStraightWallFromStartToEnd) {
  const BuildingElement wall =
      make_arc_wall_chord_element("Partitions/5", 40, {{0, 0, 0, 10, 0, 12}});
  EXPECT_EQ(wall.ifc_type, "IFCWALL");
  EXPECT_EQ(wall.name, "ArcWall-Partitions/5-40");
  EXPECT_EQ(wall.location_feet, (Point3{5, 0, 0}));
  EXPECT_EQ(wall.rotation_radians, 0.0);
  EXPECT_EQ(wall.extrusion, (Extrusion{10, 2.0 / 3.0, 12, std::nullopt}));
  EXPECT_FALSE(wall.type_guid);

  EXPECT_EQ(make_arc_wall_chord_element("s", 1, {{0, 0, 3, 0, 4, 3}}).extrusion->height_feet, 10);
  EXPECT_EQ(make_arc_wall_chord_element("s", 1, {{0, 0, 3, 0, 4, 3.05}}).extrusion->height_feet,
            10);
  EXPECT_NEAR(*make_arc_wall_chord_element("s", 1, {{0, 0, 0, 0, 4, 1}}).rotation_radians,
              std::numbers::pi / 2, 1e-12);
  for (const ArcWallChord& bad :
       {ArcWallChord{{0, 0, 0, 0.005, 0, 1}}, ArcWallChord{{0, 0, 0, NAN, 0, 1}},
        ArcWallChord{{0, 0, 0, INFINITY, 0, 1}}}) {
    const BuildingElement e = make_arc_wall_chord_element("s", 7, bad);
    EXPECT_EQ(e.ifc_type, "IFCWALL");
    EXPECT_EQ(e.name, "ArcWall-s-7");
    EXPECT_FALSE(e.location_feet || e.rotation_radians || e.extrusion);
  }
}

// A decoded record's wall takes the chord from the record's first six
// numbers alone and its name from the key the caller gives.
TEST(ArcWallChord, MakesTheWallOfADecodedRecord) {
  ArcWallRecord record;
  record.extra = {1, 2, 3, 4, 5, 6};
  record.ends = {0, 0, 0, 10, 0, 12};
  const BuildingElement wall = arc_wall_record_to_ifc_wall("Partitions/5", "3-120", record);
  EXPECT_EQ(wall.ifc_type, "IFCWALL");
  EXPECT_EQ(wall.name, "ArcWall-Partitions/5-3-120");
  EXPECT_EQ(wall.location_feet, (Point3{5, 0, 0}));
  EXPECT_EQ(wall.rotation_radians, 0.0);
  EXPECT_EQ(wall.extrusion, (Extrusion{10, 2.0 / 3.0, 12, std::nullopt}));

  record.ends = {0, 0, 2, 0, 4, 2};  // no rise: the default height
  EXPECT_EQ(arc_wall_record_to_ifc_wall("s", "1", record).extrusion->height_feet, 10);
  record.ends = {0, 0, 0, 0.005, 0, 1};  // too short in plan
  const BuildingElement short_wall = arc_wall_record_to_ifc_wall("s", "1", record);
  EXPECT_EQ(short_wall.name, "ArcWall-s-1");
  EXPECT_FALSE(short_wall.location_feet || short_wall.rotation_radians || short_wall.extrusion);
}

TEST(ProjectRecord, NamesTheProjectWithoutTheRecordedPath) {
  BasicFileInfo info;
  info.version = 2024;
  info.path = "C:\\Users\\jane.doe\\Documents\\House.rvt";
  // No PartAtom title: the file's own stem, else the stem of the recorded path, never the path.
  EXPECT_EQ(make_project_record(std::nullopt, info, "Tower").project_name, "Tower");
  const ProjectRecord record = make_project_record(std::nullopt, info, std::nullopt);
  EXPECT_EQ(record.project_name, "House");
  EXPECT_EQ(record.project.name, "House");
  EXPECT_FALSE(record.project.long_name);
  EXPECT_EQ(record.description,
            "Revit 2024 export; ArcWall standard decoder skipped: Revit 2024 is outside supported "
            "versions [2023]");

  PartAtom atom;
  atom.title = "Office";
  atom.id = "abc";
  atom.categories = {{"23.30.10.00", std::nullopt}, {"Walls", std::nullopt}, {"1.5", "x"}};
  info.version = 2023;
  const ProjectRecord titled = make_project_record(atom, info, "Tower");
  EXPECT_EQ(titled.project_name, "Office");
  EXPECT_EQ(titled.project.long_name, "Office");
  EXPECT_EQ(titled.description, "Revit 2023 export; id=abc");
  ASSERT_EQ(titled.classifications.size(), 1u);
  EXPECT_EQ(
      titled.classifications[0].items,
      (std::vector<ClassificationItem>{{"23.30.10.00", std::nullopt}, {"1.5", std::nullopt}}));

  const ProjectRecord nothing = make_project_record(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(nothing.project, Project{});
  EXPECT_TRUE(nothing.classifications.empty());

  EXPECT_EQ(file_stem("/srv/models/a.b.rvt"), "a.b");
  EXPECT_EQ(file_stem("C:\\x\\Plain"), "Plain");
  EXPECT_EQ(file_stem("dir/"), std::nullopt);
}

TEST(GlobalObjects, TypesByClassNameAndNamesById) {
  EXPECT_EQ(ifc_class_for_global_class("Level"), "IFCBUILDINGSTOREY");
  EXPECT_EQ(ifc_class_for_global_class("MechanicalEquipment"), "IFCFLOWCONTROLLER");
  EXPECT_EQ(ifc_class_for_global_class("level"), "IFCBUILDINGELEMENTPROXY");
  std::vector<GlobalRecord> records(3);
  records[0] = {"Level", {}, 311, 0, 0, 90};
  records[1] = {"Topography", {}, std::nullopt, 0, 0, 80};
  records[2] = {"Wall", {}, 5, 0, 0, 79};  // below the score a global object needs
  const auto elements = global_object_elements(records);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].ifc_type, "IFCBUILDINGSTOREY");
  EXPECT_EQ(elements[0].name, "Level-311");
  EXPECT_EQ(elements[0].type_guid, "311");
  EXPECT_EQ(elements[1].name, "Topography-unnamed");
  EXPECT_FALSE(elements[1].type_guid);
}

Bytes marked_record(std::uint64_t id, const BoundingBox& box, std::uint32_t trailer) {
  Bytes body(48, 0);  // a body of more than 55 bytes
  body.insert(body.end(), kMarkedBoxPrefix.begin(), kMarkedBoxPrefix.end());
  for (double v : {box.x0, box.y0, box.z0, box.x1, box.y1, box.z1}) put_f64(body, v);
  Bytes out;
  put_u64(out, id);
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, trailer);
  return out;
}

TEST(MarkedBoxes, SplitsPlainRecordsAndTakesEachNewIdOnce) {
  Bytes block = marked_record(11, {0, 0, 0, 2, 4, 3}, 104);
  const Bytes again = marked_record(11, {5, 5, 5, 6, 6, 6}, 104);
  block.insert(block.end(), again.begin(), again.end());
  const Bytes next = marked_record(12, {1, 1, 1, 2, 2, 2}, 0x7FFFFFFF);  // trailer not skipped
  block.insert(block.end(), next.begin(), next.end());
  const Bytes unreached = marked_record(13, {1, 1, 1, 2, 2, 2}, 0);
  block.insert(block.end(), unreached.begin(), unreached.end());

  OrderedIdSet seen;
  const auto found = scan_marked_boxes(block, 101, seen);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "Element-11");
  EXPECT_EQ(found[0].location_feet, (Point3{1, 2, 0}));
  EXPECT_EQ(found[1].name, "Element-12");
  EXPECT_EQ(seen.in_order(), (std::vector<std::int64_t>{11, 12}));  // 13 read as the trailer's id
  EXPECT_TRUE(scan_marked_boxes(block, 103, seen).empty());
  OrderedIdSet fresh;
  EXPECT_TRUE(scan_marked_boxes(marked_record(0, {0, 0, 0, 1, 1, 1}, 0), 101, fresh).empty());
  EXPECT_TRUE(
      scan_marked_boxes(marked_record(100'000'000, {0, 0, 0, 1, 1, 1}, 0), 101, fresh).empty());
  Bytes cut = marked_record(14, {0, 0, 0, 1, 1, 1}, 0);
  cut.resize(cut.size() - 10);  // the body runs past the block
  EXPECT_TRUE(scan_marked_boxes(cut, 101, fresh).empty());
}

TEST(MeshBoxes, PlacesEveryMeshCornerAndSkipsWhatIsNotThere) {
  ModelGeometry g;
  GeometryMesh cube;
  cube.positions = {0, 0, 0, 1, 2, 3, NAN, 0, 0};
  g.meshes.push_back(cube);
  Transform moved;
  moved.origin = {10, 0, 5};
  Transform turned;  // a quarter turn in plan
  turned.basis_x = {0, 1, 0};
  turned.basis_y = {-1, 0, 0};
  g.instances[6] = {{4, moved}};              // no box, before the boxes
  g.instances[7] = {{0, moved}, {5, moved}};  // the second names no mesh
  g.instances[8] = {{0, turned}};
  g.instances[9] = {{3, moved}};
  const auto boxes = element_mesh_boxes(g);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (std::pair<std::int64_t, BoundingBox>{7, {10, 0, 5, 11, 2, 8}}));
  EXPECT_EQ(boxes[1], (std::pair<std::int64_t, BoundingBox>{8, {-2, 0, 0, 0, 1, 3}}));

  BuildingElement e;
  e.rotation_radians = 1;
  place_on_box(e, {0, 0, 0, 4, 0, 2});
  EXPECT_EQ(e.location_feet, (Point3{2, 0.005, 0}));
  EXPECT_EQ(e.extrusion, (Extrusion{4, 0.01, 2, std::nullopt}));
  EXPECT_FALSE(e.rotation_radians);
}

// A vertex with any coordinate that is not a number or infinite is no
// part of its mesh's box; a mesh of no other gives its element no box.
TEST(MeshBoxes, LeaveOutEveryVertexWithACoordinateNotFinite) {
  struct Case {
    const char* name;
    std::vector<float> positions;
    std::optional<BoundingBox> box;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {"x not a number", {1, 2, 3, NAN, 9, 9}, BoundingBox{1, 2, 3, 1, 2, 3}},
      {"y infinite", {1, 2, 3, 9, inf, 9}, BoundingBox{1, 2, 3, 1, 2, 3}},
      {"z below every number", {1, 2, 3, -9, -9, -inf}, BoundingBox{1, 2, 3, 1, 2, 3}},
      {"negative and zero", {-0.5F, 0, -0.0F, 0.25F, -4, 2}, BoundingBox{-0.5, -4, 0, 0.25, 0, 2}},
      {"no vertex finite", {NAN, 0, 0, 0, inf, 0}, std::nullopt},
      {"a coordinate short of a vertex", {1, 2, 3, 4, 5}, BoundingBox{1, 2, 3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    ModelGeometry g;
    GeometryMesh mesh;
    mesh.positions = c.positions;
    g.meshes.push_back(mesh);
    g.instances[4] = {{0, Transform::identity()}};
    const auto boxes = element_mesh_boxes(g);
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.name;
    if (c.box) {
      EXPECT_EQ(boxes[0].second, *c.box) << c.name;
    }
  }
}

// The meshes' own boxes handed on are the boxes of their floats, and only
// where every vertex counted: a box that left one out, or a mesh no element
// places (whose box the elements' walk never takes), is handed as none, so
// that the receiver takes the box its own way.
TEST(MeshBoxes, HandOnEachPlacedMeshsOwnBoxOnlyWhereEveryCoordinateIsFinite) {
  using Box = std::array<float, 6>;
  struct Case {
    const char* name;
    std::vector<float> positions;
    int placings;
    std::optional<Box> box;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {"placed once", {1, 2, 3, -4, 5, 0.5F}, 1, Box{-4, 2, 0.5F, 1, 5, 3}},
      {"placed twice", {1, 2, 3, -4, 5, 0.5F}, 2, Box{-4, 2, 0.5F, 1, 5, 3}},
      {"signed zeros as the walk meets them",
       {0, -0.0F, 0, -0.0F, 0, -0.0F},
       1,
       Box{0, -0.0F, 0, 0, -0.0F, 0}},
      {"no vertex", {}, 1, Box{inf, inf, inf, -inf, -inf, -inf}},
      {"placed by none", {1, 2, 3}, 0, std::nullopt},
      {"a coordinate not a number", {1, 2, 3, 4, NAN, 6}, 1, std::nullopt},
      {"a coordinate infinite, placed twice", {1, 2, 3, 4, 5, -inf}, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    ModelGeometry g;
    GeometryMesh mesh;
    mesh.positions = c.positions;
    g.meshes.push_back(mesh);
    for (int k = 0; k < c.placings; ++k) g.instances[4 + k] = {{0, Transform::identity()}};
    EXPECT_TRUE(element_mesh_boxes(g, ElementInfoList()).meshes.empty()) << c.name;
    const MeshBoxes found = element_mesh_boxes(g, ElementInfoList(), true);
    ASSERT_EQ(found.meshes.size(), 1u) << c.name;
    ASSERT_EQ(found.meshes[0].has_value(), c.box.has_value()) << c.name;
    if (c.box) {
      for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*found.meshes[0])[k]),
                  std::bit_cast<std::uint32_t>((*c.box)[k]))
            << c.name << " at " << k;
      }
    }
  }
}

// A mesh's own box is the least and the greatest of its finite vertices'
// coordinates, as a walk meeting them in turn keeps them (of a zero met with
// both signs, the first), whatever the count of vertices and wherever one
// not finite lies: the first, the one read whole with the next one's x, the
// last, read alone.
TEST(MeshBoxes, AMeshsOwnBoxIsItsFiniteVerticesAsMetInTurn) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> positions;
  };
  const std::vector<Case> cases = {
      {"one vertex", {1, -2, 3}},
      {"a negative zero met first", {-0.0F, -0.0F, -0.0F, 0, 0, 0, 5, -5, 1}},
      {"a positive zero met first", {0, 0, 0, -0.0F, -0.0F, -0.0F, 0, 0, 0, -0.0F, 1, 2}},
      {"seven vertices spread",
       {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, -8, 4, 6, 2, 6, -4}},
      {"the first not finite", {NAN, 1, 1, 2, 3, 4, -1, -2, -3}},
      {"the next one's x not a number", {1, 2, 3, NAN, 0, 0, 4, 5, 6}},
      {"the last infinite", {1, 2, 3, 4, 5, 6, 7, -inf, 9}},
      {"the last short of a vertex", {1, 2, 3, 4, 5, 6, NAN, -9}},
      {"none finite", {inf, 0, 0, 0, NAN, 0}},
  };
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<float, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    bool every = true;
    for (std::size_t i = 0; i + 3 <= c.positions.size(); i += 3) {
      const float* v = c.positions.data() + i;
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        every = false;
        continue;
      }
      for (std::size_t k = 0; k < 3; ++k) {
        lo[k] = v[k] < lo[k] ? v[k] : lo[k];
        hi[k] = hi[k] < v[k] ? v[k] : hi[k];
      }
    }
    ModelGeometry g;
    GeometryMesh mesh;
    mesh.positions = c.positions;
    g.meshes.push_back(mesh);
    g.instances[4] = {{0, Transform::identity()}};
    const MeshBoxes found = element_mesh_boxes(g, ElementInfoList(), true);
    ASSERT_EQ(found.meshes.size(), 1u);
    ASSERT_EQ(found.meshes[0].has_value(), every);
    if (every) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(bits((*found.meshes[0])[k]), bits(lo[k])) << k;
        EXPECT_EQ(bits((*found.meshes[0])[3 + k]), bits(hi[k])) << k;
      }
    }
    // Placed where it stands, the element's box is the mesh's plus +0.
    ASSERT_EQ(found.boxes.size(), lo[0] <= hi[0] ? 1u : 0u);
    if (!found.boxes.empty()) {
      const BoundingBox want{lo[0] + 0.0, lo[1] + 0.0, lo[2] + 0.0,
                             hi[0] + 0.0, hi[1] + 0.0, hi[2] + 0.0};
      const BoundingBox& got = found.boxes[0].second;
      const auto bits64 = [](double v) { return std::bit_cast<std::uint64_t>(v); };
      EXPECT_EQ(bits64(got.x0), bits64(want.x0));
      EXPECT_EQ(bits64(got.y0), bits64(want.y0));
      EXPECT_EQ(bits64(got.z0), bits64(want.z0));
      EXPECT_EQ(bits64(got.x1), bits64(want.x1));
      EXPECT_EQ(bits64(got.y1), bits64(want.y1));
      EXPECT_EQ(bits64(got.z1), bits64(want.z1));
    }
  }
}

TEST(MeshBoxes, AWallAtAnAngleKeepsItsLengthAndThickness) {
  // A 10 ft by 1 ft wall, 3 ft high, standing at 45 degrees through the origin.
  const double c = std::sqrt(0.5);
  ModelGeometry g;
  GeometryMesh wall;
  for (const double along : {0.0, 10.0})
    for (const double across : {-0.5, 0.5})
      for (const double up : {0.0, 3.0})
        for (const double v : {along * c - across * c, along * c + across * c, up})
          wall.positions.push_back(static_cast<float>(v));
  g.meshes.push_back(wall);
  g.instances[5] = {{0, Transform::identity()}};
  const auto box = element_mesh_box_along(g, 5, {0, 0, 0}, {c, c, 0});
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->width_feet, 10, 1e-5);
  EXPECT_NEAR(box->depth_feet, 1, 1e-5);
  EXPECT_NEAR(box->height_feet, 3, 1e-5);
  EXPECT_NEAR(box->rotation_radians, std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(box->location_feet[0], 5 * c, 1e-5);
  EXPECT_NEAR(box->location_feet[1], 5 * c, 1e-5);
  EXPECT_NEAR(box->location_feet[2], 0, 1e-9);
  EXPECT_FALSE(element_mesh_box_along(g, 5, {1, 1, 0}, {1, 1, 7}));  // no direction in plan
  EXPECT_FALSE(element_mesh_box_along(g, 6, {0, 0, 0}, {1, 0, 0}));  // no meshes
}

// A vertex placed where any coordinate is not finite (stored so, or carried
// out of range by its placement) is no part of a wall's box along its line.
TEST(MeshBoxes, AWallsBoxAlongItsLineLeavesOutVerticesPlacedNotFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> extra;  // beyond the 10 by 1 by 3 box's corners
    bool far_vertex_overflows;
  };
  const std::vector<Case> cases = {
      {"stored not a number", {NAN, 0, 0}, false},
      {"stored infinite across", {5, inf, 1}, false},
      {"stored below every height", {5, 0, -inf}, false},
      {"carried out of range", {5, 0, 3e38F}, true},
  };
  for (const Case& c : cases) {
    ModelGeometry g;
    GeometryMesh wall;
    for (const float x : {0.0F, 10.0F})
      for (const float y : {0.0F, 1.0F})
        for (const float z : {0.0F, 3.0F}) wall.positions.insert(wall.positions.end(), {x, y, z});
    wall.positions.insert(wall.positions.end(), c.extra.begin(), c.extra.end());
    g.meshes.push_back(wall);
    Transform placed;
    if (c.far_vertex_overflows) placed.basis_z = {0, 0, 1e300};  // 3e38 high overflows
    g.instances[5] = {{0, placed}};
    const auto box = element_mesh_box_along(g, 5, {0, 0.5, 0}, {10, 0.5, 0});
    ASSERT_TRUE(box) << c.name;
    EXPECT_EQ(box->width_feet, 10) << c.name;
    EXPECT_EQ(box->depth_feet, 1) << c.name;
    EXPECT_EQ(box->height_feet, c.far_vertex_overflows ? 3.0 * 1e300 : 3.0) << c.name;
  }
}

// The box along a wall's line is exactly the one wanted, each of its sizes
// and where it stands (`id` names the wall in a failure).
void expect_same_box(const OrientedBox& got, const OrientedBox& want, std::int64_t id) {
  EXPECT_EQ(got.location_feet, want.location_feet) << id;
  EXPECT_EQ(got.rotation_radians, want.rotation_radians) << id;
  EXPECT_EQ(got.width_feet, want.width_feet) << id;
  EXPECT_EQ(got.depth_feet, want.depth_feet) << id;
  EXPECT_EQ(got.height_feet, want.height_feet) << id;
}

// A box-shaped mesh 3 high over the rectangle (x0, y0)-(x1, y1).
GeometryMesh slab(float x0, float y0, float x1, float y1) {
  GeometryMesh mesh;
  for (const float x : {x0, x1})
    for (const float y : {y0, y1})
      for (const float z : {0.0F, 3.0F}) mesh.positions.insert(mesh.positions.end(), {x, y, z});
  return mesh;
}

// The boxes along the walls' lines, taken beside the mesh boxes, are the
// ones each wall's own walk over its meshes gives, whether its meshes are
// placed by it alone, more than once by it, or by other elements too; and
// the mesh boxes are the ones taken without the lines.
TEST(MeshBoxes, BoxesAlongTheLinesAreEachWallsOwn) {
  ModelGeometry g;
  g.meshes.push_back(slab(0, 0, 10, 1));    // 0: placed by 1 alone
  g.meshes.push_back(slab(0, 0, 4, 0.5F));  // 1: placed by 2 twice, by 3 and by 7
  g.meshes.push_back(slab(-2, -2, 2, 2));   // 2: placed by 4 and 6 alone
  GeometryMesh nothing;
  nothing.positions = {NAN, 0, 0, 1, std::numeric_limits<float>::infinity(), 0};
  g.meshes.push_back(nothing);  // 3: no finite vertex
  Transform moved;
  moved.origin = {5, -3, 1};
  Transform turned;  // a third of a turn in plan, moved up
  turned.basis_x = {-0.5, std::sqrt(0.75), 0};
  turned.basis_y = {-std::sqrt(0.75), -0.5, 0};
  turned.origin = {1, 2, 4};
  g.instances[1] = {{0, Transform::identity()}};
  g.instances[2] = {{1, moved}, {1, turned}};
  g.instances[3] = {{1, turned}, {9, moved}};  // the second names no mesh
  g.instances[4] = {{2, turned}};
  g.instances[5] = {{3, moved}};
  g.instances[6] = {{2, moved}};
  g.instances[7] = {{1, Transform::identity()}};
  using Axis = std::array<std::array<double, 3>, 2>;
  const std::vector<std::pair<std::int64_t, Axis>> lines = {
      {1, {{{0, 0.5, 0}, {10, 0.5, 0}}}}, {2, {{{1, 1, 0}, {-3, 4, 2}}}},
      {3, {{{0, 0, 0}, {0, -1, 0}}}},     {4, {{{2, 2, 0}, {2.0005, 2, 0}}}},  // too short in plan
      {5, {{{0, 0, 0}, {1, 1, 0}}}},  // nothing finite placed
      {7, {{{0, 0, 0}, {0, 1, 0}}}},  // after the walls without a box along their line
      {8, {{{0, 0, 0}, {1, 0, 0}}}},  // no meshes
  };
  for (const auto& [id, axis] : lines) g.infos[id].wall_axis = axis;
  g.infos[6];  // facts without a line
  const MeshBoxes found = element_mesh_boxes(g, element_info_list(g));
  EXPECT_EQ(found.boxes, element_mesh_boxes(g));
  std::vector<std::pair<std::int64_t, OrientedBox>> expected;
  for (const auto& [id, axis] : lines)
    if (const auto box = element_mesh_box_along(g, id, axis[0], axis[1]))
      expected.emplace_back(id, *box);
  ASSERT_EQ(expected.size(), 4u);  // walls 1, 2, 3 and 7
  ASSERT_EQ(found.along_lines.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const auto& [id, box] = found.along_lines[k];
    const auto& [want_id, want] = expected[k];
    EXPECT_EQ(id, want_id);
    expect_same_box(box, want, id);
  }
  EXPECT_TRUE(element_mesh_boxes(g, ElementInfoList()).along_lines.empty());
}

// A wall along x or y placed where it stands gathers its box along its line
// from its meshes' own boxes where their every coordinate is finite: the
// box is the one its walk over every vertex gives, to the bit, along either
// axis both ways, far from the origin where each difference rounds, over
// meshes of its own and shared ones; and where the boxes cannot tell (a
// coordinate not finite, a line a little off x) the vertices are walked.
TEST(MeshBoxes, AWallAlongXOrYHasTheBoxItsVerticesGive) {
  const float inf = std::numeric_limits<float>::infinity();
  // Vertices at odd places, each of its own float.
  const auto odd_mesh = [](float x0, float y0) {
    GeometryMesh mesh;
    for (int k = 0; k < 11; ++k)
      mesh.positions.insert(mesh.positions.end(),
                            {x0 + 0.37F * static_cast<float>(k) + 0.013F,
                             y0 + 0.1F + 0.0271F * static_cast<float>((k * 5) % 11),
                             0.29F * static_cast<float>(k % 4) - 0.5F});
    return mesh;
  };
  GeometryMesh not_finite = odd_mesh(0, 0);
  not_finite.positions[0] = NAN;  // beside the least across
  not_finite.positions[8] = inf;  // beside the greatest across
  struct Case {
    const char* name;
    std::vector<GeometryMesh> meshes;
    std::vector<std::uint32_t> placed;  // by the wall, each by the identity
    std::array<std::array<double, 3>, 2> line;
    bool shared = false;  // its first mesh placed by another element too
  };
  const std::vector<Case> cases = {
      {"along +x", {odd_mesh(0, 0)}, {0}, {{{0.05, 0.2, 0}, {5, 0.2, 0}}}},
      {"along -x", {odd_mesh(0, 0)}, {0}, {{{5, 0.3, 1}, {-1, 0.3, 1}}}},
      {"along +y", {odd_mesh(0, 0)}, {0}, {{{0.7, -1, 0}, {0.7, 5, 0}}}},
      {"along -y", {odd_mesh(0, 0)}, {0}, {{{0.1, 5, 0}, {0.1, 0, 0}}}},
      {"far out",
       {odd_mesh(3.3e7F, -2.1e7F)},
       {0},
       {{{33'000'000.17, -21'000'000.3, 0}, {33'000'000.17, -21'000'009.3, 0}}}},
      {"a line starting at negative zeros",
       {odd_mesh(-1, -1)},
       {0},
       {{{-0.0, -0.0, 0}, {4, -0.0, 0}}}},
      {"two meshes",
       {odd_mesh(0, 0), odd_mesh(2, 1.5F)},
       {0, 1},
       {{{0, 1.0 / 3, 0}, {9, 1.0 / 3, 0}}}},
      {"a mesh other elements place too",
       {odd_mesh(0, 0)},
       {0},
       {{{0, 0.2, 0}, {-5, 0.2, 0}}},
       true},
      {"a mesh without vertices beside one with",
       {GeometryMesh{}, odd_mesh(0, 0)},
       {0, 1},
       {{{0, 0, 0}, {5, 0, 0}}}},
      {"coordinates not finite", {not_finite}, {0}, {{{0, 0, 0}, {5, 0, 0}}}},
      {"a line a little off x", {odd_mesh(0, 0)}, {0}, {{{0, 0.05, 0}, {5, 0.05 + 1e-9, 0}}}},
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGeometry g;
    g.meshes = c.meshes;
    for (const std::uint32_t mesh : c.placed)
      g.instances[1].push_back({mesh, Transform::identity()});
    if (c.shared) g.instances[2] = {{c.placed.front(), Transform::identity()}};
    g.infos[1].wall_axis = c.line;
    const MeshBoxes found = element_mesh_boxes(g, element_info_list(g));
    const auto walked = element_mesh_box_along(g, 1, c.line[0], c.line[1]);
    ASSERT_TRUE(walked);
    ASSERT_EQ(found.along_lines.size(), 1u);
    const OrientedBox& box = found.along_lines[0].second;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(bits(box.location_feet[k]), bits(walked->location_feet[k])) << k;
    EXPECT_EQ(bits(box.rotation_radians), bits(walked->rotation_radians));
    EXPECT_EQ(bits(box.width_feet), bits(walked->width_feet));
    EXPECT_EQ(bits(box.depth_feet), bits(walked->depth_feet));
    EXPECT_EQ(bits(box.height_feet), bits(walked->height_feet));
  }
}

// The walk over the elements asks for the facts and placements of the
// elements some way ahead of the one whose box it takes: over many elements
// in several of the pool's ranges, on any number of threads, each element's
// box and box along its line are still its own. The elements: ids with
// gaps, one to three meshes each (one shared by many, one past the list),
// every third a wall with a line, others with facts and no line or no facts
// at all, and some with no placed mesh (no box) between them.
TEST(MeshBoxes, EachElementsBoxesAreItsOwnOverManyElements) {
  ModelGeometry g;
  constexpr int kElements = 3000;
  g.meshes.push_back(slab(-1, -1, 1, 1));  // 0: placed by many
  using Axis = std::array<std::array<double, 3>, 2>;
  std::vector<std::pair<std::int64_t, Axis>> lines;
  // The box each element's placed meshes give, moved only (no turn): the
  // box of its moved vertices, taken here vertex by vertex.
  std::vector<std::pair<std::int64_t, BoundingBox>> expected_boxes;
  for (int k = 0; k < kElements; ++k) {
    const std::int64_t id = 1000 + 3 * k + k % 2;
    const auto own = static_cast<std::uint32_t>(g.meshes.size());
    g.meshes.push_back(slab(0, 0, 1.0F + static_cast<float>(k % 17), 0.25F));
    Transform at;
    at.origin = {static_cast<double>(k), -0.5 * k, static_cast<double>(k % 4)};
    std::vector<MeshInstance>& placed = g.instances[id];
    if (k % 11 == 4) {
      placed.push_back({kElements + 7, at});  // past the list: no box
    } else {
      placed.push_back({own, at});
      if (k % 2 == 0) placed.push_back({0, at});
      if (k % 5 == 1) placed.push_back({own, Transform::identity()});
      if (k % 13 == 0) placed.push_back({kElements + 9, at});
    }
    if (k % 3 == 0) {
      const Axis axis{
          {{at.origin[0], at.origin[1], 0}, {at.origin[0] + 1 + k % 3, at.origin[1] + k % 5, 0}}};
      g.infos[id].wall_axis = axis;
      lines.emplace_back(id, axis);
    } else if (k % 3 == 1) {
      g.infos[id];  // facts without a line
    }
    bool any = false;
    BoundingBox box{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (const MeshInstance& instance : placed) {
      if (instance.mesh_index >= g.meshes.size()) continue;
      const std::vector<float>& p = g.meshes[instance.mesh_index].positions;
      for (std::size_t i = 0; i < p.size(); i += 3) {
        const Vec3 q = instance.transform.apply_point({p[i], p[i + 1], p[i + 2]});
        box = {std::min(box.x0, q[0]), std::min(box.y0, q[1]), std::min(box.z0, q[2]),
               std::max(box.x1, q[0]), std::max(box.y1, q[1]), std::max(box.z1, q[2])};
        any = true;
      }
    }
    if (any) expected_boxes.emplace_back(id, box);
  }
  std::vector<std::pair<std::int64_t, OrientedBox>> expected_along;
  for (const auto& [id, axis] : lines)
    if (const auto box = element_mesh_box_along(g, id, axis[0], axis[1]))
      expected_along.emplace_back(id, *box);
  ASSERT_GT(expected_along.size(), 900u);
  const ElementInfoList infos = element_info_list(g);
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    MeshBoxes found;
    testing::run_on_pool_of(threads, [&] { found = element_mesh_boxes(g, infos); });
    EXPECT_EQ(found.boxes, expected_boxes);
    ASSERT_EQ(found.along_lines.size(), expected_along.size());
    for (std::size_t k = 0; k < expected_along.size(); ++k) {
      const auto& [id, box] = found.along_lines[k];
      const auto& [want_id, want] = expected_along[k];
      ASSERT_EQ(id, want_id);
      expect_same_box(box, want, id);
    }
  }
}

// An element's box is the box of its placed meshes' corners, each placed
// by its instance and added in turn when all its coordinates are finite,
// bit for bit: a mesh placed by the identity takes its own box plus +0, a
// zero of either sign then +0, and one placed by any other transform (a
// zero of the wrong sign makes one) its eight corners. Where two instances
// give the same coordinate as zeros of both signs, the first one's sign
// stays, as it does corner by corner.
TEST(MeshBoxes, AnElementsBoxIsItsPlacedCornersBitForBit) {
  const double big = std::numeric_limits<double>::max();
  Transform negative_zero_origin;  // the identity but for the sign of a zero
  negative_zero_origin.origin = {-0.0, 0, -0.0};
  Transform negative_zero_basis;
  negative_zero_basis.basis_x = {1, -0.0, 0};
  Transform moved;
  moved.origin = {-2.5, 0.125, 7};
  Transform turned;
  turned.basis_x = {0, 1, 0};
  turned.basis_y = {-1, 0, 0};
  Transform overflowing;  // the far corners' x out of range, the near ones' kept
  overflowing.basis_x = {big, 0, 0};
  struct Placing {
    std::vector<float> positions;
    Transform transform;
  };
  struct Case {
    const char* name;
    std::vector<Placing> placings;
  };
  const std::vector<float> zeros = {-0.0F, -0.0F, -0.0F, 0, 0, 0};
  const std::vector<float> negative_zeros = {-0.0F, -0.0F, -0.0F, -0.0F, 2, -0.0F};
  const std::vector<float> spread = {-1.5F, 2, -0.0F, 4, -3.25F, 0.5F};
  const std::vector<Case> cases = {
      {"in place, zeros of both signs", {{zeros, Transform::identity()}}},
      {"in place, negative zeros only", {{negative_zeros, Transform::identity()}}},
      {"in place, spread", {{spread, Transform::identity()}}},
      {"a negative zero in the origin", {{negative_zeros, negative_zero_origin}}},
      {"a negative zero in the basis", {{spread, negative_zero_basis}}},
      {"moved then in place", {{spread, moved}, {negative_zeros, Transform::identity()}}},
      {"a negative zero first, then in place",
       {{negative_zeros, negative_zero_origin}, {zeros, Transform::identity()}}},
      {"in place, then a negative zero",
       {{zeros, Transform::identity()}, {negative_zeros, negative_zero_origin}}},
      {"turned and in place", {{spread, turned}, {spread, Transform::identity()}}},
      {"corners past the largest number", {{{1, 2, 3, 2, 4, 6}, overflowing}}},
  };
  const auto bits = [](const BoundingBox& b) {
    return std::array<std::uint64_t, 6>{
        std::bit_cast<std::uint64_t>(b.x0), std::bit_cast<std::uint64_t>(b.y0),
        std::bit_cast<std::uint64_t>(b.z0), std::bit_cast<std::uint64_t>(b.x1),
        std::bit_cast<std::uint64_t>(b.y1), std::bit_cast<std::uint64_t>(b.z1)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGeometry g;
    std::vector<MeshInstance>& placed = g.instances[3];
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const Placing& placing : c.placings) {
      placed.push_back({static_cast<std::uint32_t>(g.meshes.size()), placing.transform});
      GeometryMesh mesh;
      mesh.positions = placing.positions;
      g.meshes.push_back(mesh);
      // The mesh's own box in its floats, then its corners placed in turn.
      Vec3 own_lo{INFINITY, INFINITY, INFINITY}, own_hi{-INFINITY, -INFINITY, -INFINITY};
      for (std::size_t i = 0; i + 3 <= placing.positions.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k) {
          own_lo[k] = std::min<double>(own_lo[k], placing.positions[i + k]);
          own_hi[k] = std::max<double>(own_hi[k], placing.positions[i + k]);
        }
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 q = placing.transform.apply_point({corner & 1 ? own_hi[0] : own_lo[0],
                                                      corner & 2 ? own_hi[1] : own_lo[1],
                                                      corner & 4 ? own_hi[2] : own_lo[2]});
        if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) continue;
        for (std::size_t k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], q[k]);
          hi[k] = std::max(hi[k], q[k]);
        }
      }
    }
    const auto boxes = element_mesh_boxes(g);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(bits(boxes[0].second), bits(BoundingBox{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}));
  }
}

BuildingElement found_element(std::optional<std::int64_t> id) {
  BuildingElement e;
  e.ifc_type = "IFCWALL";
  e.name = "found";
  if (id) e.type_guid = std::to_string(*id);
  return e;
}

BoundingBox box_at(double x) { return {x, 0, 0, x + 1, 2, 3}; }

// The elements found before the meshes' placing (ids out of order, one
// without an id, one without a box) are each placed on their own box, and
// the boxes whose id was not seen are told in the boxes' order, to make one
// element each. The seen ids stay as they were: the boxes answer for the
// elements made of them.
TEST(MeshPlacing, PlacesTheFoundAndTellsTheUnseenInTheBoxesOrder) {
  const std::vector<ElementMeshBox> boxes = {{3, box_at(3)},   {7, box_at(7)},
                                             {20, box_at(20)}, {42, box_at(42)},
                                             {99, box_at(99)}, {100, box_at(100)}};
  std::vector<BuildingElement> elements = {found_element(20), found_element(5),
                                           found_element(std::nullopt), found_element(7)};
  OrderedIdSet seen = {20, 5, 7, 99};  // 99: seen by a search, no element here
  const MeshPlacing placing = place_found_on_meshes(boxes, elements, seen);
  EXPECT_EQ(placing.placed, 2u);
  BuildingElement placed_20 = found_element(20), placed_7 = found_element(7);
  place_on_box(placed_20, box_at(20));
  place_on_box(placed_7, box_at(7));
  EXPECT_EQ(elements[0], placed_20);
  EXPECT_EQ(elements[1], found_element(5));
  EXPECT_EQ(elements[2], found_element(std::nullopt));
  EXPECT_EQ(elements[3], placed_7);
  // The boxes themselves, not copies: the elements are made of them later.
  const std::vector<const ElementMeshBox*> unseen = {&boxes[0], &boxes[3], &boxes[5]};
  EXPECT_EQ(placing.unseen, unseen);
  for (const ElementMeshBox* box : placing.unseen) {
    const std::int64_t id = box->first;
    BuildingElement expected;
    expected.ifc_type = "IFCBUILDINGELEMENTPROXY";
    expected.name = "Element-" + std::to_string(id);
    expected.type_guid = std::to_string(id);
    place_on_box(expected, box_at(static_cast<double>(id)));
    BuildingElement made;
    make_mesh_proxy(*box, made);
    EXPECT_EQ(made, expected) << id;
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen.contains(42));
}

// An element known only by its meshes is named by its id and keeps the id
// in decimal digits, for every id a 64-bit one can be: the widest of either
// sign, where the digits' buffer is fullest, among them.
TEST(MeshPlacing, AMadeElementIsNamedByItsWholeId) {
  for (const std::int64_t id :
       {std::int64_t{1}, std::int64_t{42}, std::int64_t{99'999'999}, std::int64_t{-5},
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    BuildingElement expected;
    expected.ifc_type = "IFCBUILDINGELEMENTPROXY";
    expected.name = "Element-" + std::to_string(id);
    expected.type_guid = std::to_string(id);
    place_on_box(expected, box_at(3));
    BuildingElement made;
    make_mesh_proxy({id, box_at(3)}, made);
    EXPECT_EQ(made, expected) << id;
  }
}

// Over more boxes than the pool has pieces, the found elements are placed
// and the unseen boxes told the same on any number of threads, those
// ascending by id: every box is one or the other.
TEST(MeshPlacing, ManyBoxesComeOutAsOnOneThread) {
  std::vector<ElementMeshBox> boxes;
  OrderedIdSet seen;
  std::vector<BuildingElement> found;
  for (std::int64_t id = 1; id <= 30000; ++id) {
    boxes.emplace_back(2 * id, box_at(static_cast<double>(id)));
    if (id % 3 == 0) {
      seen.insert(2 * id);
      found.push_back(found_element(2 * id));
    }
  }
  const auto placed = [&](int threads) {
    std::vector<BuildingElement> elements = found;
    MeshPlacing placing;
    testing::run_on_pool_of(threads,
                            [&] { placing = place_found_on_meshes(boxes, elements, seen); });
    EXPECT_EQ(placing.placed, found.size());
    EXPECT_EQ(placing.placed + placing.unseen.size(), boxes.size());
    return std::pair(std::move(elements), std::move(placing.unseen));
  };
  const auto [elements, unseen] = placed(1);
  for (std::size_t k = 0; k < unseen.size(); ++k) {
    const std::int64_t id = unseen[k]->first;
    ASSERT_FALSE(seen.contains(id)) << id;
    if (k > 0) {
      EXPECT_LT(unseen[k - 1]->first, id);
    }
  }
  for (const int threads : {2, 8}) {
    const auto [many_elements, many_unseen] = placed(threads);
    EXPECT_TRUE(many_elements == elements) << threads;
    EXPECT_EQ(many_unseen, unseen) << threads;
  }
}

// A header's box becomes an element only for an element that nothing else
// placed: not one with graphics, nor one placed on its meshes (whose id the
// seen ids do not hold), nor one seen, nor one twice; and only a plausible
// box.
TEST(RecordBoxPlacing, PlacesOnlyWhatNothingElsePlaced) {
  const BoundingBox plausible = box_at(1);
  const BoundingBox too_small{1, 0, 0, 1, 2, 3};
  struct Case {
    const char* name;
    std::int64_t id;
    BoundingBox box;
    bool placed;
  };
  const Case cases[] = {
      {"nothing else placed it", 11, plausible, true},
      {"its box is not plausible", 12, too_small, false},
      {"it has graphics", 13, plausible, false},
      {"it is placed on its meshes", 14, plausible, false},
      {"it was seen", 15, plausible, false},
      {"its second header box", 11, box_at(5), false},
      {"after one not plausible", 12, plausible, true},
  };
  const SortedIdMap<std::string> graphics = {{13, "Wall"}};
  const std::vector<ElementMeshBox> mesh_boxes = {
      {10, plausible}, {14, plausible}, {16, plausible}};
  OrderedIdSet seen = {15};
  std::vector<RecordBox> record_boxes;
  for (const Case& c : cases)
    record_boxes.push_back({c.id, static_cast<std::int32_t>(-2000000 - c.id), c.box});
  std::vector<BuildingElement> elements = {found_element(1)};
  ElementCategoryMap categories;
  const std::uint64_t placed =
      place_on_record_boxes(record_boxes, &graphics, mesh_boxes, seen, elements, categories);
  std::vector<BuildingElement> expected = {found_element(1)};
  ElementCategoryMap expected_categories;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seen.contains(c.id), c.placed || c.id == 15 || c.id == 11 || c.id == 12);
    if (!c.placed) continue;
    expected.push_back(bbox_proxy_entity(c.id, c.box));
    expected_categories.emplace(c.id, -2000000 - c.id);
  }
  EXPECT_EQ(placed, expected.size() - 1);
  EXPECT_TRUE(elements == expected);
  EXPECT_EQ(categories, expected_categories);
  // Without a geometry model nothing has graphics.
  OrderedIdSet none;
  std::vector<BuildingElement> more;
  ElementCategoryMap more_categories;
  EXPECT_EQ(place_on_record_boxes(std::span(record_boxes).subspan(2, 1), nullptr, {}, none, more,
                                  more_categories),
            1u);
}

// A wall's meshes stand where they are placed by the identity: its box
// along its line is the one the placing of each vertex gives, bit for bit,
// down to the sign of a zero and the vertices left out for a coordinate
// that is not finite.
TEST(MeshBoxes, AWallPlacedWhereItStandsHasTheBoxItsPlacedVerticesGive) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> positions;
    std::array<std::array<double, 3>, 2> line;
  };
  const std::vector<Case> cases = {
      {"zeros of both signs at the line's start",
       {-0.0F, 0, -0.0F, 0, -0.0F, 0, 2, 1, 3},
       {{{0, 0, 0}, {1, 0, 0}}}},
      {"negative zeros on a line of negative zeros",
       {-0.0F, -0.0F, -0.0F, -0.0F, 4, -0.0F},
       {{{-0.0, -0.0, 0}, {-0.0, 3, 0}}}},
      {"a line at an angle",
       {1.5F, -2.25F, 0, 7, 3.5F, 2.75F, -4, 1e-8F, 9},
       {{{1, 1, 0}, {4, -3, 0}}}},
      {"vertices with a coordinate not finite",
       {NAN, 0, 0, 1, inf, 2, 3, 4, -inf, 5, 6, 7},
       {{{0, 0, 0}, {0, 1, 0}}}},
      {"the largest floats",
       {3.4e38F, -3.4e38F, 1, -3.4e38F, 3.4e38F, 2},
       {{{0, 0, 0}, {1, 1, 0}}}},
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGeometry g;
    GeometryMesh wall;
    wall.positions = c.positions;
    g.meshes.push_back(wall);
    g.instances[5] = {{0, Transform::identity()}};
    const auto& [from, to] = c.line;
    const auto box = element_mesh_box_along(g, 5, from, to);
    // Each vertex placed as any other placing places it, and gathered
    // along, across and up as the box's contract says.
    const double dx = to[0] - from[0], dy = to[1] - from[1];
    const double length = std::hypot(dx, dy);
    const double ux = dx / length, uy = dy / length;
    std::array<double, 3> lo{}, hi{};
    bool any = false;
    for (std::size_t i = 0; i + 3 <= c.positions.size(); i += 3) {
      const Vec3 q = Transform::identity().apply_point(
          {c.positions[i], c.positions[i + 1], c.positions[i + 2]});
      if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) continue;
      const double rx = q[0] - from[0], ry = q[1] - from[1];
      const std::array<double, 3> v{rx * ux + ry * uy, -rx * uy + ry * ux, q[2]};
      for (int k = 0; k < 3; ++k) {
        lo[k] = !any || v[k] < lo[k] ? v[k] : lo[k];
        hi[k] = !any || hi[k] < v[k] ? v[k] : hi[k];
      }
      any = true;
    }
    ASSERT_TRUE(box);
    const double width = std::max(hi[0] - lo[0], 0.01), depth = std::max(hi[1] - lo[1], 0.01);
    const double along = lo[0] + width / 2, across = lo[1] + depth / 2;
    EXPECT_EQ(bits(box->width_feet), bits(width));
    EXPECT_EQ(bits(box->depth_feet), bits(depth));
    EXPECT_EQ(bits(box->height_feet), bits(std::max(hi[2] - lo[2], 0.01)));
    EXPECT_EQ(bits(box->location_feet[0]), bits(from[0] + along * ux - across * uy));
    EXPECT_EQ(bits(box->location_feet[1]), bits(from[1] + along * uy + across * ux));
    EXPECT_EQ(bits(box->location_feet[2]), bits(lo[2]));
  }
}

IfcEntity element(std::int64_t id, std::optional<std::uint64_t> host = std::nullopt) {
  BuildingElement e;
  e.ifc_type = "IFCWALL";
  e.name = "Element-" + std::to_string(id);
  e.type_guid = std::to_string(id);
  e.property_set = PropertySet{"Pset_RevitElement", {{"ElementId", IntegerValue{id}}}};
  e.edit_links().host_element_index = host;
  return e;
}

TEST(ProjectElements, DropsElementsOutsideTheTableAndRenumbersHosts) {
  std::vector<IfcEntity> entities = {Project{},     element(1),    element(2),
                                     element(3, 1), element(4, 2), element(5, 99)};
  BuildingElement no_id;
  no_id.name = "Level-7";
  entities.push_back(no_id);
  const auto dropped = keep_project_elements(entities, [](std::int64_t id) { return id != 1; });
  EXPECT_EQ(dropped, 1u);
  ASSERT_EQ(entities.size(), 6u);
  EXPECT_EQ(std::get<BuildingElement>(entities[2]).links().host_element_index,
            std::nullopt);  // host gone
  EXPECT_EQ(std::get<BuildingElement>(entities[3]).links().host_element_index,
            1u);  // host moved up
  EXPECT_EQ(std::get<BuildingElement>(entities[4]).links().host_element_index,
            std::nullopt);                                            // past the end
  EXPECT_EQ(std::get<BuildingElement>(entities[5]).name, "Level-7");  // no id: kept
}

// The list is compacted where it lies: every entity kept must arrive whole
// and in order, whichever ones are dropped around it, and each host is
// renumbered to where its entity went: one before the first dropped keeps
// its place, one after it moves up, a dropped one or one past the list is
// none, whether anything is dropped or not. Without any host (as the
// conversion gives them) the kept ones are still moved up and the rest
// erased, and no host appears.
TEST(ProjectElements, KeepsTheRestWholeAndInOrder) {
  using Host = std::optional<std::uint64_t>;
  struct Case {
    const char* what;
    std::vector<std::int64_t> dropped;
    std::vector<std::string> kept;  // names after the project
    std::vector<Host> hosts;        // of the kept ones
  };
  const Case cases[] = {
      {"none dropped",
       {},
       {"Element-1", "Element-2", "Element-3", "Element-4"},
       {std::nullopt, std::nullopt, 2, 1}},
      {"the first", {1}, {"Element-2", "Element-3", "Element-4"}, {std::nullopt, 1, std::nullopt}},
      {"two apart", {1, 3}, {"Element-2", "Element-4"}, {std::nullopt, std::nullopt}},
      {"one after the hosts",
       {3},
       {"Element-1", "Element-2", "Element-4"},
       {std::nullopt, std::nullopt, 1}},
      {"the last two", {3, 4}, {"Element-1", "Element-2"}, {std::nullopt, std::nullopt}},
      {"all", {1, 2, 3, 4}, {}, {}},
  };
  for (const bool with_hosts : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(with_hosts ? "with hosts" : "no hosts");
      const auto host = [&](std::uint64_t h) { return with_hosts ? Host(h) : std::nullopt; };
      // Element 2's host lies past the list.
      std::vector<IfcEntity> entities = {Project{}, element(1), element(2, host(99)),
                                         element(3, host(2)), element(4, host(1))};
      const auto dropped = keep_project_elements(entities, [&](std::int64_t id) {
        return std::ranges::find(c.dropped, id) == c.dropped.end();
      });
      EXPECT_EQ(dropped, c.dropped.size()) << c.what;
      ASSERT_EQ(entities.size(), c.kept.size() + 1) << c.what;
      EXPECT_TRUE(std::holds_alternative<Project>(entities[0])) << c.what;
      for (std::size_t i = 0; i < c.kept.size(); ++i) {
        const auto& e = std::get<BuildingElement>(entities[i + 1]);
        EXPECT_EQ(e.name, c.kept[i]) << c.what;
        EXPECT_EQ(e.links().host_element_index, with_hosts ? c.hosts[i] : std::nullopt)
            << c.what << ", " << c.kept[i];
        // Moved whole: its own properties came along.
        ASSERT_TRUE(e.property_set) << c.what;
        EXPECT_EQ(e.property_set->properties.size(), 1u) << c.what;
      }
    }
}

// Over a list long enough to be split on the pool, the kept entities and
// their hosts are those of the walk on one thread, on any number of threads,
// and an empty list stays empty.
TEST(ProjectElements, ALongListComesOutAsOnOneThread) {
  const auto list = [](std::size_t count) {
    std::vector<IfcEntity> entities = {Project{}};
    for (std::size_t k = 1; k < count; ++k)
      // Hosts before, after and past the end of the list.
      entities.push_back(element(static_cast<std::int64_t>(k), k % 3 == 0   ? std::optional(k / 2)
                                                               : k % 3 == 1 ? std::optional(k + 7)
                                                                            : std::nullopt));
    return entities;
  };
  const auto keep = [](std::int64_t id) { return id % 5 != 2; };
  std::vector<IfcEntity> serial = list(5000);
  std::size_t serial_dropped = 0;
  tbb::task_arena(1).execute([&] { serial_dropped = keep_project_elements(serial, keep); });
  ASSERT_EQ(serial_dropped, 1000u);
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<IfcEntity> entities = list(5000);
    std::size_t dropped = 0;
    tbb::task_arena(threads).execute([&] { dropped = keep_project_elements(entities, keep); });
    EXPECT_EQ(dropped, serial_dropped);
    EXPECT_TRUE(entities == serial);
    std::vector<IfcEntity> none;
    tbb::task_arena(threads).execute([&] { dropped = keep_project_elements(none, keep); });
    EXPECT_EQ(dropped, 0u);
    EXPECT_TRUE(none.empty());
  }
}

// The entity a level takes the place of is the first that stands for it,
// wherever the pool's ranges fall, and a level that nothing stands for is
// appended, on any number of threads.
TEST(ProjectStoreys, ALevelTakesThePlaceOfTheFirstEntityForItOnAnyThreads) {
  const auto list = [] {
    std::vector<IfcEntity> entities = {Project{}};
    for (std::int64_t id = 1; id < 6000; ++id) entities.push_back(element(1000000 + id));
    // Level 400 by its ElementId, twice; level 311 by a storey's id, twice.
    entities[1500] = element(400);
    entities[4100] = element(400);
    BuildingElement global_level;
    global_level.ifc_type = "IFCBUILDINGSTOREY";
    global_level.name = "Level-311";
    global_level.type_guid = "311";
    entities[3000] = global_level;
    entities[5999] = global_level;
    return entities;
  };
  const std::vector<ProjectLevel> levels = {
      {400, -3, "Basement"}, {311, 0, "Ground"}, {500, 9, "Roof"}};
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    std::vector<IfcEntity> entities = list();
    std::size_t storeys = 0;
    tbb::task_arena(threads).execute([&] { storeys = add_storey_elements(levels, entities); });
    EXPECT_EQ(storeys, 3u);
    ASSERT_EQ(entities.size(), 6001u);
    EXPECT_EQ(std::get<BuildingElement>(entities[1500]).name, "Basement");
    EXPECT_EQ(std::get<BuildingElement>(entities[3000]).name, "Ground");
    EXPECT_EQ(std::get<BuildingElement>(entities[4100]).name, "Element-400");  // not the first
    EXPECT_EQ(std::get<BuildingElement>(entities[5999]).name, "Level-311");
    EXPECT_EQ(std::get<BuildingElement>(entities[6000]).name, "Roof");
    // Each storey then gets its level's name and elevation, and nothing else does.
    tbb::task_arena(threads).execute([&] { finish_storey_properties(levels, entities); });
    for (const std::size_t at : {std::size_t{1500}, std::size_t{3000}, std::size_t{6000}}) {
      const auto& props = std::get<BuildingElement>(entities[at]).property_set->properties;
      ASSERT_EQ(props.size(), 5u) << at;
      EXPECT_EQ(props[3].name, "Level") << at;
      EXPECT_EQ(props[4].name, "LevelElevationFeet") << at;
    }
    EXPECT_EQ(std::get<BuildingElement>(entities[4100]).property_set->properties.size(), 1u);
    std::vector<IfcEntity> none;
    tbb::task_arena(threads).execute([&] { storeys = add_storey_elements(levels, none); });
    EXPECT_EQ(storeys, 3u);
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(std::get<BuildingElement>(none[0]).name, "Basement");
    std::vector<IfcEntity> no_levels = list();
    tbb::task_arena(threads).execute([&] { storeys = add_storey_elements({}, no_levels); });
    EXPECT_EQ(storeys, 0u);
    EXPECT_TRUE(no_levels == list());
  }
}

TEST(ProjectStoreys, OneStoreyPerLevelInPlaceOfWhatStoodForIt) {
  BuildingElement global_level;
  global_level.ifc_type = "IFCBUILDINGSTOREY";
  global_level.name = "Level-311";
  global_level.type_guid = "311";
  std::vector<IfcEntity> entities = {Project{}, global_level, element(400)};
  const std::vector<ProjectLevel> levels = {
      {400, -3, "Basement"}, {311, 0, "Ground"}, {500, 9, "Roof"}};
  EXPECT_EQ(add_storey_elements(levels, entities), 3u);
  ASSERT_EQ(entities.size(), 4u);
  const auto& ground = std::get<BuildingElement>(entities[1]);
  EXPECT_EQ(ground.ifc_type, "IFCBUILDINGSTOREY");
  EXPECT_EQ(ground.name, "Ground");
  const auto& basement = std::get<BuildingElement>(entities[2]);
  EXPECT_EQ(basement.ifc_type, "IFCBUILDINGSTOREY");
  EXPECT_FALSE(basement.extrusion);
  EXPECT_EQ(std::get<BuildingElement>(entities[3]).name, "Roof");

  finish_storey_properties(levels, entities);
  const auto& props = std::get<BuildingElement>(entities[3]).property_set->properties;
  ASSERT_EQ(props.size(), 5u);
  EXPECT_EQ(props[0], (Property{"ElementId", IntegerValue{500}}));
  EXPECT_EQ(props[3], (Property{"Level", TextValue{"Roof"}}));
  EXPECT_EQ(props[4], (Property{"LevelElevationFeet", RealValue{9}}));
  finish_storey_properties(levels, entities);  // nothing twice
  EXPECT_EQ(std::get<BuildingElement>(entities[3]).property_set->properties.size(), 5u);
}

// One record of a partition frame: 4-byte id, the check word in tagged
// kinds, the body length, a body that starts with the class tag, the length again.
void put_record(Bytes& b, std::uint32_t id, std::uint16_t tag, bool tagged) {
  const Bytes body = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8), 0, 0};
  put_u32(b, id);
  if (tagged) put_u32(b, record_adler32(body));
  put_u32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  put_u32(b, static_cast<std::uint32_t>(body.size()));
}

TEST(LatestIncrementFloors, KeepsFloorsOfTheLastSaveWithOneRecordOfEachClass) {
  constexpr LatestFloorClasses kTags{.floor = 100, .header = 200, .graphics = 300};
  // Floors 1..6, all modified in the window (10, 20] but 6 (at 10: before it).
  const std::unordered_map<std::int64_t, std::int64_t> modified = {{1, 15}, {2, 20}, {3, 11},
                                                                   {4, 12}, {5, 13}, {6, 10}};
  Bytes payload;
  std::vector<FrameSpan> spans;
  const auto frame = [&](std::uint32_t kind, const auto& fill) {
    const std::uint64_t at = payload.size();
    fill();
    spans.push_back({at, payload.size() - at, kind});
  };
  frame(102, [&] {
    for (std::uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u}) put_record(payload, id, 100, true);
    put_record(payload, 3, 100, true);  // floor 3 twice
    put_record(payload, 9, 555, true);  // not a floor
  });
  frame(101, [&] {
    for (std::uint32_t id : {1u, 2u, 3u, 5u, 6u}) put_record(payload, id, 200, false);
    put_record(payload, 4, 201, false);  // floor 4: a header of another class
  });
  frame(103, [&] {
    for (std::uint32_t id : {1u, 2u, 3u, 4u, 6u}) put_record(payload, id, 300, true);
  });  // floor 5: no graphics record
  EXPECT_EQ(clean_latest_floors(payload, spans, modified, 10, 20, kTags),
            (std::unordered_set<std::int64_t>{1, 2}));
  EXPECT_TRUE(clean_latest_floors(payload, spans, modified, 20, 30, kTags).empty());
}

}  // namespace
}  // namespace quelmar
