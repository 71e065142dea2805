/*
 * Checks the matrix inverse, the two-point tool and the stored survey placement. The two-point
 * tests compare where chosen points appear before and after the call, not the transform's numbers
 * alone. The survey tests begin with a model and cloud that meet all the conditions, then spoil
 * one at a time to show that each can refuse on its own. A last test switches models to see the
 * stored placement withdrawn.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {
namespace {

constexpr double kFt = 3.2808398950131235;

// Gives the point's model position under the placement the cloud has now, so the answer changes
// once the cloud is placed again.
std::array<double, 3> shown(const PointCloud& c, const CloudPoint& p) {
  return c.transform.apply(p.x, p.y, p.z);
}

TEST(Mat4InverseTest, UndoesACloudPlacement) {
  CloudTransform t;
  t.rotate_z_deg = 37;
  t.translate = {4, -2, 1.5};
  t.pivot_m = {3, 1, 9};
  t.unit = CloudUnit::Mm;
  const CloudMatrix m = t.matrix();
  const CloudMatrix inv = mat4_inverse(m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      // Multiplies row r of the inverse by column c of the matrix; both are column-major, so row r
      // of column k sits at k * 4 + r.
      for (int k = 0; k < 4; ++k) sum += inv[k * 4 + r] * m[c * 4 + k];
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
    }
}

TEST(PlaceByTwoPointsTest, FirstPointLandsOnTheTargetAndTheLineTurnsOntoIt) {
  struct Case {
    const char* what;
    CloudTransform start;
    std::array<double, 3> q1;
    std::array<double, 2> q2;
    bool use_z;
  };
  CloudTransform mm_turned;
  mm_turned.unit = CloudUnit::Mm;
  mm_turned.rotate_z_deg = 120;
  mm_turned.pivot_m = {2, 3, 0};
  mm_turned.translate = {5, 6, 7};
  CloudTransform feet;
  feet.unit = CloudUnit::Ft;
  feet.translate = {0, 0, -4};
  const Case cases[] = {
      {"metres, from identity", CloudTransform{}, {10, 20, 3}, {10, 40}, true},
      {"millimetres already turned about a pivot", mm_turned, {-7, 2, 1}, {-20, -5}, true},
      {"feet, height kept", feet, {30, -10, 99}, {40, -10}, false},
  };
  // The same raw numbers serve all three units, so 1000 is metres, millimetres or feet depending
  // on the case.
  const CloudPoint a{1000, 2000, 300};
  const CloudPoint b{3000, 2500, 300};
  for (const Case& k : cases) {
    PointCloud c;
    c.points = {a, b};
    c.transform = k.start;
    c.base_transform = k.start;
    // Has to be read before the placement, as it is the height expected afterwards when use_z is
    // off.
    const double start_z = shown(c, a)[2];
    c.place_by_two_points(shown(c, a), shown(c, b), k.q1, k.q2, k.use_z);
    const std::array<double, 3> pa = shown(c, a), pb = shown(c, b);
    EXPECT_NEAR(pa[0], k.q1[0], 1e-6) << k.what;
    EXPECT_NEAR(pa[1], k.q1[1], 1e-6) << k.what;
    EXPECT_NEAR(pa[2], k.use_z ? k.q1[2] : start_z, 1e-6) << k.what;
    const double turn =
        std::atan2(pb[1] - pa[1], pb[0] - pa[0]) - std::atan2(k.q2[1] - k.q1[1], k.q2[0] - k.q1[0]);
    // Taking the remainder of a full turn lets -pi and pi count as the same direction, which a
    // plain difference of angles would not.
    EXPECT_NEAR(std::remainder(turn, 2 * M_PI), 0, 1e-9) << k.what;
    EXPECT_EQ(c.transform.pivot_m, (std::array<double, 3>{})) << k.what;
    EXPECT_EQ(c.transform.unit, k.start.unit) << k.what;
    EXPECT_GT(c.transform.rotate_z_deg, -180) << k.what;
    EXPECT_LE(c.transform.rotate_z_deg, 180) << k.what;
    EXPECT_EQ(c.base_transform, k.start) << "the placement to return to stays: " << k.what;
  }
}

TEST(PlaceByTwoPointsTest, AHalfTurnIsPlusOneHundredEighty) {
  PointCloud c;
  c.points = {{0, 0, 0}, {1, 0, 0}};
  // The second point is kFt feet out, which is 1 m along x, and its target lies along -x. The turn
  // is 180 - 0, and the wrap must leave that value as it is.
  c.place_by_two_points({0, 0, 0}, {kFt, 0, 0}, {0, 0, 0}, {-1, 0}, true);
  EXPECT_DOUBLE_EQ(c.transform.rotate_z_deg, 180.0);
}

// A model and a cloud that are the survey the built-in placement knows; the
// shipped configuration names no model, so the tests pass their own name.
constexpr std::string_view kSurveyModel = "Survey-Model";  // twelve bytes

// The default name differs from kSurveyModel in case only, so success also proves that case is
// ignored. The extra level id 1 shows that other levels do no harm.
BuiltinAlignmentModel survey_model(std::string_view name = "SURVEY-model") {
  return {2023u, name, {1, 65173, 22962794, 22962797}};
}

// Only two points are loaded; the check reads source_points, not the number of points held. The
// bounds sit inside each limit of the window, such as 1910 in 1900 to 1925.
PointCloud survey_cloud() {
  PointCloud c;
  c.format = "LAS";
  c.source_points = 24141033;
  c.title = "scan";
  c.points = {{1910, 970, 0}, {2070, 1080, 18}};
  c.local = {{1910, 970, 0}, {2070, 1080, 18}};
  return c;
}

// The same survey stored relative to its origin: -90 + 2000 gives 1910 and 13 + 5 gives 18, the
// bounds of the LAS cloud. The title differs in case from the one looked for.
PointCloud rcs_survey_cloud() {
  PointCloud c = survey_cloud();
  c.format = "RCS";
  c.source_points = 24124119;
  c.title = "L1_RGB_32";
  c.local = {{-90, -55, -5}, {70, 55, 13}};
  c.set_scan_origin({2000, 1025, 5});
  return c;
}

CloudTransform stored_placement(std::array<double, 3> origin = {}) {
  CloudTransform t;
  t.rotate_z_deg = 0.08011251212656234;
  t.pivot_m = {80, 55, 0};
  const double c = 0.9999990224806355, s = 0.0013982266530543426;
  // Groups the terms as the placement code does, because the results are compared with == and
  // another order could round differently.
  t.translate = {c * origin[0] - s * origin[1] - 1911.1980990738227,
                 s * origin[0] + c * origin[1] - 977.8067168724848, origin[2] - 3.65};
  return t;
}

TEST(BuiltinAlignmentTest, PlacesTheKnownSurveyOnlyWhenModelCloudAndPlacementAllFit) {
  {
    PointCloud c = survey_cloud();
    EXPECT_TRUE(c.apply_builtin_alignment(survey_model(), kSurveyModel));
    EXPECT_EQ(c.transform, stored_placement());
    EXPECT_EQ(c.base_transform, stored_placement());
  }
  {
    PointCloud c = rcs_survey_cloud();
    EXPECT_TRUE(c.apply_builtin_alignment(survey_model(), kSurveyModel));
    EXPECT_EQ(c.transform, stored_placement({2000, 1025, 5}));
  }
  struct Case {
    const char* what;
    BuiltinAlignmentModel model;
    std::string_view configured;
    void (*change)(PointCloud&);
  };
  // Each row changes one thing from the matching survey. "Other-Model!" also has twelve bytes, so
  // it passes the length check and is refused by the name comparison itself.
  const Case refused[] = {
      {"the shipped configuration names no model", survey_model(""), kBuiltinAlignmentModelName,
       [](PointCloud&) {}},
      {"shipped configuration, survey model", survey_model(), kBuiltinAlignmentModelName,
       [](PointCloud&) {}},
      {"another name", survey_model("Other-Model!"), kSurveyModel, [](PointCloud&) {}},
      {"another version",
       {2022u, kSurveyModel, {65173, 22962794, 22962797}},
       kSurveyModel,
       [](PointCloud&) {}},
      {"a level missing",
       {2023u, kSurveyModel, {65173, 22962794}},
       kSurveyModel,
       [](PointCloud&) {}},
      {"another point count", survey_model(), kSurveyModel,
       [](PointCloud& c) { c.source_points = 24141032; }},
      {"LAZ count on a LAS file", survey_model(), kSurveyModel,
       [](PointCloud& c) { c.source_points = 772513042; }},
      {"placed by object.json", survey_model(), kSurveyModel,
       [](PointCloud& c) { c.placed = true; }},
      {"moved by hand", survey_model(), kSurveyModel,
       [](PointCloud& c) { c.transform.translate[0] = 1; }},
      {"points outside the survey's window", survey_model(), kSurveyModel,
       [](PointCloud& c) { c.local.max[2] = 30; }},
  };
  for (const Case& k : refused) {
    PointCloud c = survey_cloud();
    k.change(c);
    // Taken after the change, so a cloud moved by hand must keep that move and not return to its
    // first placement.
    const CloudTransform before = c.transform;
    EXPECT_FALSE(c.apply_builtin_alignment(k.model, k.configured)) << k.what;
    EXPECT_EQ(c.transform, before) << k.what;
  }
}

TEST(BuiltinAlignmentTest, AnotherModelTakesTheStoredPlacementBack) {
  PointCloud c = rcs_survey_cloud();
  ASSERT_TRUE(c.apply_builtin_alignment(survey_model(), kSurveyModel));
  // The call returns false although it moves the cloud. The origin alone remains as the
  // translation, in both the current and the base transform.
  EXPECT_FALSE(c.apply_builtin_alignment(survey_model("Other-Model!"), kSurveyModel));
  CloudTransform fallback;
  fallback.translate = {2000, 1025, 5};
  EXPECT_EQ(c.transform, fallback);
  EXPECT_EQ(c.base_transform, fallback);
  // A placement the user chose is not the stored one and stays.
  PointCloud moved = survey_cloud();
  moved.transform.rotate_z_deg = 3;
  EXPECT_FALSE(moved.apply_builtin_alignment(survey_model("Other-Model!"), kSurveyModel));
  EXPECT_EQ(moved.transform.rotate_z_deg, 3);
}

}  // namespace
}  // namespace dorvek
