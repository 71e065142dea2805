// The analysis panel's plain rules: grouped counts and shares, the budget
// presets a value shows as, the edge switch and white-faces toggle, the
// heat map's colour replacement, the free section plane and the audit
// re-run decision.

#include "src/app/cloud_panel/cloud_panel_values.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// 999 and 1000 sit on either side of the first separator.
TEST(CloudPanelValuesTest, CountsAreGroupedAndSharesUseADecimalComma) {
  EXPECT_EQ(format_grouped_count(1234567), "1\u202F234\u202F567");
  EXPECT_EQ(format_grouped_count(999), "999");
  EXPECT_EQ(format_grouped_count(1000), "1\u202F000");
  EXPECT_EQ(format_grouped_count(0), "0");
  struct Case {
    std::uint64_t count, total;
    const char* text;
  };
  // The rows cover a dropped ",0", a rounded fraction, a zero total that shows no share, and a
  // count that is itself grouped.
  const Case cases[] = {
      {5, 20, "5 · 25\u00A0%"},
      {1, 3, "1 · 33,3\u00A0%"},
      {7, 0, "7"},
      {2000, 2000, "2\u202F000 · 100\u00A0%"},
  };
  for (const Case& c : cases) EXPECT_EQ(count_share_text(c.count, c.total), c.text) << c.count;
  EXPECT_EQ(shortest_decimal(50), "50");
  EXPECT_EQ(shortest_decimal(12.5), "12.5");
}

TEST(CloudPanelValuesTest, BudgetsShowThePresetOfTheirRange) {
  struct Case {
    std::uint64_t budget;
    const char* shown;
  };
  // 300000 and 300001 show that a range includes its upper limit, as do 1400000 and 1400001; 0 and
  // UINT64_MAX are the ends of the type.
  const Case cases[] = {{0, "250k (браузер)"},        {300000, "250k (браузер)"},
                        {300001, "450k (стандарт)"},  {900000, "750k (плотный)"},
                        {1400000, "1.2M (высокий)"},  {1400001, "2.0M (ультра)"},
                        {UINT64_MAX, "2.0M (ультра)"}};
  for (const Case& c : cases)
    EXPECT_STREQ(budget_preset_shown(c.budget).shown, c.shown) << c.budget;
  // A popup entry is selected only for its exact value.
  for (const BudgetPreset& p : budget_presets()) EXPECT_NE(p.value, 300000u);
  // 3 is not one of the display steps, so it takes the default label.
  EXPECT_STREQ(density_label(3), "100%");
  EXPECT_STREQ(density_label(8), "12,5%");
}

TEST(CloudPanelValuesTest, EdgeSwitchAndWhiteFacesMoveTheStyleAsTheUserExpects) {
  using S = VisualStyle;
  // The flag is passed opposite to the expected tick here and for Shaded, so these checks pass
  // only if the style decides.
  EXPECT_TRUE(edge_switch(S::EdgesOnly, false).ticked);
  EXPECT_FALSE(edge_switch(S::EdgesOnly, false).enabled);
  EXPECT_FALSE(edge_switch(S::Shaded, true).ticked);
  EXPECT_TRUE(edge_switch(S::ShadedWithEdges, true).ticked);
  S style = S::Shaded;
  bool edges = false;
  set_edge_switch(style, edges, true);
  EXPECT_EQ(style, S::ShadedWithEdges);
  EXPECT_TRUE(edges);
  // This continues from the state left above: the style is already ShadedWithEdges and must stay
  // so when the flag is cleared.
  set_edge_switch(style, edges, false);
  EXPECT_EQ(style, S::ShadedWithEdges) << "switching edges off leaves the style";
  EXPECT_FALSE(edges);
  struct Case {
    S from, to;
  };
  const Case toggles[] = {{S::HiddenLine, S::ShadedWithEdges},
                          {S::ShadedWithEdges, S::HiddenLine},
                          {S::EdgesOnly, S::HiddenLine},
                          {S::Shaded, S::HiddenLine}};
  for (const Case& c : toggles) EXPECT_EQ(toggled_white_faces(c.from), c.to);
  EXPECT_EQ(style_showing_colours(S::EdgesOnly), S::ShadedWithEdges);
  EXPECT_EQ(style_showing_colours(S::Shaded), S::Shaded);
}

TEST(CloudPanelValuesTest, TheHeatMapReplacesOnlyTheDefaultColoursAndOnlyOnce) {
  DeviationScale scale;
  EXPECT_TRUE(take_heat_map_colours(scale));
  EXPECT_EQ(scale.bands[0], (std::array<std::uint8_t, 3>{33, 147, 136}));
  // The no-data colour lies outside the bands and must survive the replacement.
  EXPECT_EQ(scale.no_data, DeviationScale{}.no_data);
  EXPECT_FALSE(take_heat_map_colours(scale)) << "a second press keeps the colours";
  DeviationScale user;
  // One changed band out of four is enough to keep the user's colours.
  user.bands[2] = {1, 2, 3};
  EXPECT_FALSE(take_heat_map_colours(user));
  EXPECT_EQ(user.bands[2], (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST(CloudPanelValuesTest, TheFreePlaneFollowsItsControls) {
  CloudSection s;
  // Default controls have zero angles and no offset, so the normal is +X and the plane is not a
  // slab.
  auto plane = section_plane_from_controls(s, {1, 2, 3});
  ASSERT_TRUE(plane);
  EXPECT_NEAR(plane->normal.x, 1, 1e-6);
  EXPECT_FALSE(plane->slab);
  s.tilt_deg = 90;
  // At a tilt of 90° the azimuth has no visible effect, so an arbitrary 37° must still give a
  // vertical normal.
  s.azimuth_deg = 37;
  s.offset_m = 1;
  plane = section_plane_from_controls(s, {0, 0, 0});
  ASSERT_TRUE(plane);
  EXPECT_NEAR(plane->normal.z, 1, 1e-6);
  EXPECT_NEAR(plane->point.z, 3.28084, 1e-4) << "a metre of offset is 3.28084 ft";
  s.thin_slice = true;
  // 0.0001 m is about 0.00033 ft, below the limit. The tilt and offset still hold from above and
  // were accepted there, so the thickness alone causes the refusal.
  s.thickness_m = 0.0001f;
  EXPECT_FALSE(section_plane_from_controls(s, {0, 0, 0})) << "a slab under 0.001 ft cuts nothing";
  s.thickness_m = 0.5f;
  plane = section_plane_from_controls(s, {0, 0, 0});
  ASSERT_TRUE(plane && plane->slab);
  EXPECT_NEAR(plane->thickness, 0.5 * 3.28084, 1e-4);
  // The slab is valid again at 0.5 m, which leaves the infinite offset as the one reason for
  // refusal.
  s.offset_m = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(section_plane_from_controls(s, {0, 0, 0}));
  // A camera looking straight down: the normal points up to the eye.
  CloudSection oriented;
  // The pitch is a quarter turn in radians. The azimuth is not checked because the horizontal part
  // of the direction is almost zero there, so rounding decides it.
  orient_section_to_camera(oriented, {4, 5, 6}, 0.3f, 1.5707964f, 50);
  EXPECT_NEAR(oriented.tilt_deg, 90, 1e-3);
  EXPECT_TRUE(oriented.origin_set);
  EXPECT_EQ(oriented.origin, (std::array<float, 3>{4, 5, 6}));
}

TEST(CloudPanelValuesTest, TheAuditRunsAgainOnlyWhenSomethingItDependsOnMoved) {
  // The other settings are copies of this one with a single change each, so each row below
  // isolates one cause. It has no distance limit.
  const AuditSettings plain;
  AuditSettings limit15 = plain;
  limit15.distance_limit = 1.5;
  AuditSettings limit20 = plain;
  limit20.distance_limit = 2.0;
  AuditSettings recoloured = plain;
  recoloured.scale.bands[1] = {9, 9, 9};
  struct Case {
    // The rows hold references, so the settings must be locals that outlive the table; a temporary
    // would dangle.
    const AuditSettings &before, &now;
    bool request, edited;
    AuditRerun want;
  };
  // Rows two and three differ only in the request and expect the same answer, which pins the rule
  // that a removed limit is decided before the request is looked at. Row four shows a request
  // combined with a new limit, which does measure again.
  const Case cases[] = {
      {limit15, limit20, false, false, {true, true}},  // the limit moved: measure again
      {limit15, plain, false, false, {true, false}},   // the limit went: re-classify
      {limit15, plain, true, false, {true, false}},
      {plain, limit15, true, false, {true, true}},
      {plain, plain, true, false, {true, false}},
      {plain, plain, false, false, {false, false}},
      {plain, plain, false, true, {true, false}},
      {plain, recoloured, false, false, {true, false}},
  };
  // The index goes into the failure message because the rows have no names, and EXPECT lets the
  // remaining rows run after a failure.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const AuditRerun got = audit_rerun(c.before, c.now, c.request, c.edited);
    EXPECT_EQ(got.run, c.want.run) << "case " << k;
    EXPECT_EQ(got.remeasure, c.want.remeasure) << "case " << k;
  }
}

TEST(CloudPanelValuesTest, TheHidingThresholdReachesEveryCloudButRedrawsOnlyDeviationColours) {
  std::vector<PointCloud> clouds(2);
  clouds[1].color_mode = CloudColorMode::Deviation;
  // Revisions are read before the first call, so the checks hold whatever value a new cloud starts
  // with.
  const std::uint64_t r0 = clouds[0].gpu_revision, r1 = clouds[1].gpu_revision;
  DeviationScale scale;
  // Both clouds go from no threshold to the scale's first one, 50 by default, but just the second
  // shows deviation colours, so one redraw is counted.
  EXPECT_EQ(apply_hiding_threshold(clouds, true, scale), 1u);
  EXPECT_EQ(clouds[0].hide_deviation_at_most, 50.0f);
  EXPECT_EQ(clouds[1].hide_deviation_at_most, 50.0f);
  EXPECT_EQ(clouds[0].gpu_revision, r0);
  EXPECT_EQ(clouds[1].gpu_revision, r1 + 1);
  EXPECT_EQ(apply_hiding_threshold(clouds, true, scale), 0u) << "nothing changed";
  // Clearing the threshold is a change as well, so the deviation cloud is redrawn once more.
  EXPECT_EQ(apply_hiding_threshold(clouds, false, scale), 1u);
  EXPECT_FALSE(clouds[0].hide_deviation_at_most);
}

}  // namespace
}  // namespace dorvek
