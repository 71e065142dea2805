/*
 * Checks the wall builder on one simple wall whose expected numbers can be worked out by hand. A
 * helper makes the spec, and the tests change its widths, location line or a single size. They
 * cover the refusals, the placement of the stack and the handling of layers without positive
 * width.
 */
#include "quelmar/grep_mesh/wall_box_mesh.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The wall runs 10 feet along +x from a base of 1 to a top of 4. Layer values count up from 100,
// so a range can be traced to its layer.
WallBoxSpec wall(std::vector<double> widths, std::uint8_t location_line = 0) {
  WallBoxSpec s;
  for (std::size_t i = 0; i < widths.size(); ++i)
    s.layers.push_back({widths[i], static_cast<double>(100 + i), 0});
  s.start = {0, 0};
  s.end = {10, 0};
  s.base = 1;
  s.height = 3;
  s.location_line = location_line;
  return s;
}

TEST(WallBoxMesh, ParameterChecks) {
  struct Case {
    const char* what;
    WallBoxSpec spec;
    const char* error;
  };
  WallBoxSpec short_wall = wall({1});
  // Half the smallest accepted length; the limit itself is accepted further down.
  short_wall.end = {0.0000005, 0};
  WallBoxSpec flat = wall({1});
  flat.height = 0;
  const Case cases[] = {{"too short", short_wall, "Wall length must be non-zero"},
                        {"no height", flat, "Wall height must be positive"},
                        {"no layers", wall({}), "Wall total width must be positive"},
                        {"negative total", wall({0.1, -0.2}), "Wall total width must be positive"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto mesh = build_wall_box_mesh(c.spec);
    ASSERT_FALSE(mesh);
    EXPECT_EQ(mesh.error(), c.error);
  }
  WallBoxSpec shortest = wall({1});
  shortest.end = {0.000001, 0};
  EXPECT_TRUE(build_wall_box_mesh(shortest));
}

TEST(WallBoxMesh, LayersSideBySideByLocationLine) {
  // Line along +x, so the left normal is +y: offsets are y values.
  struct Case {
    std::uint8_t line;
    double min_y, max_y;
  };
  for (const Case c : {Case{0, -0.5, 0.5}, Case{1, 0, 1}, Case{2, -1, 0}}) {
    auto mesh = build_wall_box_mesh(wall({1}, c.line));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->bounds, (std::array<double, 6>{0, c.min_y, 1, 10, c.max_y, 4}));
  }
  // Two boxes of six quads give 2 * 6 * 4 = 48 vertices and 2 * 6 * 6 = 72 indices, the second box
  // starting at index 36. The stack begins at y = -0.5, so the first layer ends at -0.25.
  auto two = build_wall_box_mesh(wall({0.25, 0.75}));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->positions.size(), 48u);
  EXPECT_EQ(two->indices.size(), 72u);
  ASSERT_EQ(two->layer_ranges.size(), 2u);
  EXPECT_EQ(two->layer_ranges[0].first_index, 0u);
  EXPECT_EQ(two->layer_ranges[1].first_index, 36u);
  EXPECT_EQ(two->layer_ranges[1].value, 101);
  // First face of the first layer: the side at its far offset, facing +y.
  EXPECT_EQ(two->positions[0], (std::array<float, 3>{0, -0.25f, 1}));
  EXPECT_EQ(two->normals[0], (std::array<float, 3>{0, 1, 0}));
  // The third corner carries both full extents, length 10 and height 3.
  EXPECT_EQ(two->uvs[2], (std::array<float, 2>{10, 3}));
  EXPECT_EQ((std::vector<std::uint32_t>(two->indices.begin(), two->indices.begin() + 6)),
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(WallBoxMesh, NonPositiveLayersTakeNoSpace) {
  // The stack starts on the line, so the far bound of 0.5 shows that the -0.1 layer did not pull
  // it back.
  auto mesh = build_wall_box_mesh(wall({0.5, -0.1}, 1));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->layer_ranges.size(), 1u);
  EXPECT_EQ(mesh->positions.size(), 24u);
  EXPECT_EQ(mesh->bounds[4], 0.5);
}

}  // namespace
}  // namespace quelmar
