// The model report's check of each placed element against Revit's own box
// of it: a mesh placed where the stored box says passes, one left at the
// origin (its symbol's space) or moved twice is reported, within the
// extent tolerance either way, and an element without a stored box is not
// counted.

#include "quelmar/grep_mesh/model_report.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using Box6 = std::array<double, 6>;

// A 2 × 1 × 3 ft box's outline as two triangles spanning it corner to corner.
GeometryMesh small_mesh() {
  GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 2, 1, 0, 2, 1, 3, 0, 0, 3};
  mesh.normals.assign(mesh.positions.size(), 0.0f);
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

Transform moved(double x, double y, double z) {
  Transform t;
  t.origin = {x, y, z};
  return t;
}

TEST(ModelReport, EachPlacedElementLiesInRevitsBoxOfIt) {
  testing::TableBuilder b;
  b.add("Element", {});
  const ClassTable table = b.build();
  FileGeometry geometry;
  ModelGeometry& model = geometry.model;
  model.meshes.push_back(small_mesh());
  struct Case {
    std::int64_t id;
    Transform placement;
    std::optional<Box6> stored;
    bool outside;
  };
  const std::vector<Case> cases = {
      {1, Transform::identity(), Box6{0, 0, 0, 2, 1, 3}, false},
      {2, moved(100, 50, 10), Box6{100, 50, 10, 102, 51, 13}, false},
      // Left in its symbol's space, or moved once more than Revit did.
      {3, Transform::identity(), Box6{100, 50, 10, 102, 51, 13}, true},
      {4, moved(200, 100, 20), Box6{100, 50, 10, 102, 51, 13}, true},
      // Within the tolerance of 1 ft and 1 % of the diagonal.
      {5, moved(0.5, 0, 0), Box6{0, 0, 0, 2, 1, 3}, false},
      {6, moved(1.5, 0, 0), Box6{0, 0, 0, 2, 1, 3}, true},
      // A mesh smaller than the stored box is inside it.
      {7, Transform::identity(), Box6{-10, -10, -10, 10, 10, 10}, false},
      {8, moved(1000, 0, 0), std::nullopt, false},
  };
  std::map<std::int64_t, Box6> stored;
  for (const Case& c : cases) {
    model.instances[c.id] = {MeshInstance{0, c.placement}};
    model.classes[c.id] = "Element";
    if (c.stored) stored[c.id] = *c.stored;
  }
  const ModelFileReport r = report_model(geometry, table, stored);
  EXPECT_EQ(r.boxes_checked, 7u);
  std::set<std::int64_t> reported;
  for (const auto& o : r.box_outliers) reported.insert(o.id);
  EXPECT_EQ(r.box_outlier_count, reported.size());
  for (const Case& c : cases) EXPECT_EQ(reported.contains(c.id), c.outside) << "element " << c.id;
  ASSERT_FALSE(r.box_outliers.empty());
  EXPECT_EQ(r.box_outliers[0].id, 3);
  EXPECT_EQ(r.box_outliers[0].mesh, (Box6{0, 0, 0, 2, 1, 3}));
  EXPECT_NE(format_model_report("f.rvt", r).find("element boxes: 7 checked, 3 outside"),
            std::string::npos);
}

}  // namespace
}  // namespace quelmar
