#include "src/model/element_pickers.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/point_cloud/surface/deviation_surface.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
constexpr std::array<std::uint8_t, 4> kBlue{20, 40, 200, 255};

const CustomElementEntry& entry_of(const Model& m, ElementId id) {
  for (const CustomElementEntry& e : m.custom_elements)
    if (e.element.id == id) return e;
  std::abort();
}

// An authored slab 1000 x 1000 mm, 100 mm above level 1, 200 mm thick: an
// opening is cut through it when their plan boxes overlap by more than
// 10 mm both ways; the record carries its level, offset and thickness.
TEST(ElementPickers, OpeningSlabCandidates) {
  Model m = test::small_model();
  const ElementId slab =
      *m.add_box_element("IFCSLAB", "S", 0, {0, 0}, {1000, 1000}, 100, 200, kBlue);
  const ElementId roof = *m.add_box_element("IFCROOF", "R", 0, {0, 0}, {1000, 1000}, 0, 200, kBlue);
  const ElementId thin =
      *m.add_box_element("IFCCOVERING", "C", 1, {0, 0}, {1000, 1000}, 0, 5, kBlue);
  const ElementId beam = *m.add_box_element("IFCBEAM", "B", 0, {0, 0}, {1000, 1000}, 0, 200, kBlue);
  const auto candidate = [&](ElementId id, OpeningRectangle r, bool any = false,
                             std::optional<ElementId> level = 1) {
    return opening_slab_candidate(m, any, level, r, 7, entry_of(m, id));
  };
  const OpeningRectangle inside{200, 400, 200, 400};
  const auto found = candidate(slab, inside);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, slab);
  EXPECT_EQ(found->ifc, "IFCSLAB");
  EXPECT_EQ(found->level_index, 0u);
  EXPECT_NEAR(found->base_offset_mm, 100, 1e-3);
  EXPECT_NEAR(found->thickness_mm, 200, 1e-3);
  EXPECT_NEAR(found->high_mm[0], 1000, 1e-3);
  EXPECT_EQ(found->colour, kBlue);

  // (The mesh's 32-bit corners lie within a thousandth of a millimetre.)
  EXPECT_FALSE(candidate(slab, {990.01, 2000, 200, 400}));  // 9.99 mm overlap in x
  EXPECT_TRUE(candidate(slab, {989.5, 2000, 200, 400}));    // 10.5 mm
  EXPECT_FALSE(candidate(slab, {200, 400, -500, 10}));      // 10 mm in y
  EXPECT_TRUE(candidate(slab, {200, 400, -500, 10.5}));
  EXPECT_TRUE(candidate(roof, inside));
  EXPECT_FALSE(candidate(beam, inside));
  EXPECT_FALSE(candidate(slab, inside, false, 2));
  EXPECT_FALSE(candidate(slab, inside, false, std::nullopt));
  EXPECT_TRUE(candidate(slab, inside, true, 2));
  // On level 2 (10 ft), a 5 mm covering is taken as 20 mm thick.
  const auto covering = candidate(thin, inside, false, 2);
  ASSERT_TRUE(covering);
  EXPECT_EQ(covering->level_index, 1u);
  EXPECT_NEAR(covering->base_offset_mm, 0, 1e-3);
  EXPECT_NEAR(covering->thickness_mm, 20, 1e-9);
  // A slab removed in the editor is passed over.
  ASSERT_TRUE(m.remove_session_element(slab));
  EXPECT_FALSE(candidate(slab, inside));
}

// The small model's wall runs from (0, 0) to (10, 0) ft, 0.5 ft thick and
// 9 ft high: a point is on it within a quarter foot of the axis plus the
// tolerance, at the foot of its perpendicular, clamped to the wall's ends.
TEST(ElementPickers, OpeningWallCandidates) {
  Model m = test::small_model();
  const Element& wall = m.elements.at(20);
  const auto candidate = [&](PlanPoint p, double tolerance, double low = 0, double high = 3.9,
                             const std::set<ElementId>& excluded = {}) {
    return opening_wall_candidate(low, high, excluded, m, p, tolerance, m.elements.at(20));
  };
  const auto on = candidate({5, 0.3}, 0.1);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->wall, 20);
  EXPECT_NEAR(on->distance_ft, 0.3, 1e-12);
  EXPECT_NEAR(on->foot_mm[0], 5 * kMm, 1e-9);
  EXPECT_NEAR(on->foot_mm[1], 0, 1e-9);
  EXPECT_NEAR(on->thickness_mm, 0.5 * kMm, 1e-9);
  EXPECT_NEAR(on->angle, 0, 1e-12);
  EXPECT_FALSE(candidate({5, 0.4}, 0.1));
  EXPECT_FALSE(candidate({12, 0}, 0.1));
  const auto past_the_end = candidate({12, 0}, 2);
  ASSERT_TRUE(past_the_end);
  EXPECT_NEAR(past_the_end->foot_mm[0], 10 * kMm, 1e-9);
  EXPECT_FALSE(candidate({5, 0}, 0.1, 0, 3.9, {20}));
  EXPECT_FALSE(candidate({5, 0}, 0.1, wall.hi[2], wall.hi[2] + 3.9));  // band above the wall
  EXPECT_FALSE(candidate({5, 0}, 0.1, -5, wall.lo[2] - 0.01));         // band below it

  // The layout's axis wins over the wall line; a reversed axis turns the angle.
  WallLayout layout;
  layout.axis = {{{10, 0, 0}, {0, 0, 0}}};
  layout.thickness = 1;
  m.wall_bases[20] = WallLayoutRecord{layout};
  const auto reversed = candidate({5, 0.45}, 0);
  ASSERT_TRUE(reversed);
  EXPECT_NEAR(reversed->angle, std::numbers::pi, 1e-12);
  EXPECT_NEAR(reversed->thickness_mm, kMm, 1e-9);
  // An axis of no length is never a candidate, however near the point.
  layout.axis = {{{3, 0, 0}, {3, 0, 0}}};
  m.wall_bases[20] = WallLayoutRecord{layout};
  EXPECT_FALSE(candidate({3, 0}, 10));
  m.wall_bases.erase(20);
  m.elements.at(20).wall_line.reset();
  EXPECT_FALSE(candidate({5, 0}, 10));
  EXPECT_FALSE(opening_wall_candidate(0, 3.9, {}, m, {5, 5}, 10, m.elements.at(10)));
}

TEST(ElementPickers, PlaceableTypeEntries) {
  Model m = test::small_model();
  constexpr std::int64_t kFurniture = -2000080;           // OST_Furniture
  constexpr std::int64_t kWalls = -2000011;               // OST_Walls
  EXPECT_FALSE(placeable_type_entry(m, 10, kFurniture));  // no type name yet
  m.catalog.element_types[10] = 100;
  m.renamed[100] = "Chair";
  m.renamed[10] = "Chair 1";
  const auto entry = placeable_type_entry(m, 10, kFurniture);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->label, "Chair: Chair 1");
  EXPECT_EQ(entry->id, 10);
  EXPECT_EQ(entry->category, kFurniture);
  EXPECT_TRUE(placeable_type_entry(m, 10, kWalls));
  for (std::int64_t category :
       {std::int64_t{12345}, std::int64_t{-2000080} - (std::int64_t{1} << 32),
        std::int64_t{1} << 40})
    EXPECT_FALSE(placeable_type_entry(m, 10, category)) << category;
}

// A cloud beside two authored boxes: each point is measured against the
// nearest box face after the cloud's placement carries it into the model.
TEST(ElementPickers, CloudPointDeviations) {
  Model m = test::small_model();
  m.elements.erase(10);
  m.elements.erase(20);
  // Box A spans 0..3.28 ft on x, B begins 10 ft beyond A; both 100 mm
  // above level 1 and 200 mm tall.
  const ElementId a = *m.add_box_element("IFCSLAB", "A", 0, {0, 0}, {1000, 1000}, 100, 200, kBlue);
  const ElementId b =
      *m.add_box_element("IFCSLAB", "B", 0, {4048, 0}, {5048, 1000}, 100, 200, kBlue);
  const SurfaceIndex surface = build_model_surface(m, {});
  ASSERT_EQ(surface.elements.size(), 2u);
  const double mid_y = 500 / kMm, mid_z = 200 / kMm;
  const double a_right = 1000 / kMm, b_left = 4048 / kMm;

  // The cloud is shifted 2 ft along x and 1 ft down into the model.
  constexpr std::array<double, 12> shift{1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, -1};
  auto point = [](double x, double y, double z) {
    return std::array<float, 3>{static_cast<float>(x), static_cast<float>(y),
                                static_cast<float>(z)};
  };
  struct Case {
    std::array<float, 3> cloud;
    double expected_mm;
    ElementId nearest;
  } cases[] = {
      {point(a_right - 2 + 0.5, mid_y, mid_z + 1), 0.5 * kMm, a},  // 0.5 ft right of A
      {point(b_left - 2 - 1, mid_y, mid_z + 1), kMm, b},           // 1 ft left of B
      {point(0.5 - 2, mid_y, 300 / kMm + 1 + 2), 2 * kMm, a},      // 2 ft above A's top
      {point(0.5 - 2, mid_y, 300 / kMm + 1), 0, a},                // on A's top face
  };
  for (const Case& c : cases) {
    const CloudPointDeviation d = cloud_point_deviation(shift, surface, c.cloud);
    ASSERT_TRUE(d.found);
    EXPECT_NEAR(d.distance_mm, c.expected_mm, 0.05) << c.expected_mm;
    const std::array<double, 3> model_ft{c.cloud[0] + 2.0, c.cloud[1] + 0.0, c.cloud[2] - 1.0};
    EXPECT_EQ(surface.elements.at(surface.nearest(model_ft)->element_slot).id, c.nearest);
  }
  // Inside box A, 0.1 ft from its bottom face: unsigned, like outside.
  EXPECT_NEAR(
      cloud_point_deviation(shift, surface, point(1 - 2, mid_y, 100 / kMm + 0.1 + 1)).distance_mm,
      0.1 * kMm, 0.05);

  // Unusable points, placements and models find nothing and never crash.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(cloud_point_deviation(shift, surface, {nan, 0, 0}).found);
  EXPECT_FALSE(
      cloud_point_deviation(shift, surface, {0, std::numeric_limits<float>::infinity(), 0}).found);
  auto broken = shift;
  broken[10] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(cloud_point_deviation(broken, surface, point(0, 0, 0)).found);
  EXPECT_FALSE(cloud_point_deviation(shift, build_model_surface(m, {a, b}), point(0, 0, 0)).found)
      << "every element hidden";
  EXPECT_FALSE(cloud_point_deviation(shift, build_model_surface(Model{}, {}), point(0, 0, 0)).found)
      << "a model without geometry";
  EXPECT_FALSE(cloud_point_deviation(shift, SurfaceIndex{}, point(0, 0, 0)).found);
}

}  // namespace
}  // namespace dorvek
