/*
 * Exercises the audit and the element register on a small model of two flat floors, with point
 * clouds at known heights above them. The audit tests check which clouds get measured, which
 * verdicts come out, and which later changes make a measurement stale. The register tests build
 * rows by hand and need no measurement, only elements in the model for the rows to refer to. Most
 * tests walk a table of cases and print the case's text when one fails.
 */
#include "src/point_cloud/deviation/cloud_audit.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {
namespace {

constexpr std::array<double, 12> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Two 10 x 10 ft floors at z = 0: element 5 at the origin, element 42 (a
// wall by class, named "North face") 20 ft along x.
Model two_floors() {
  // One square made of two triangles serves both elements, which differ only in where they place
  // it.
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh floor;
  floor.positions = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  floor.indices = {0, 1, 2, 0, 2, 3};
  geometry->meshes = {floor};
  Model m;
  m.catalog.geometry = std::move(geometry);
  // The map stays empty: the surface key uses only its address as the document's identity, while
  // the elements live in `m.elements`.
  m.base = std::make_shared<const std::map<ElementId, Element>>();
  m.elements.emplace(5, Element{5, {MeshPlacement{0, kIdentity}}});
  MeshPlacement moved{0, kIdentity};
  // Entries 9 to 11 hold the translation, so element 42 spans x = 20 to 30.
  moved.transform[9] = 20;
  Element wall{42, {moved}};
  wall.ifc = "IFCWALL";
  wall.name = "North face";
  m.elements.emplace(42, wall);
  return m;
}

// Points in feet over floor 5 at the given heights (0.1 ft is 30.48 mm).
PointCloud cloud_at(float x0, std::initializer_list<float> heights_ft) {
  PointCloud c;
  c.transform.unit = CloudUnit::Ft;
  c.points_id = next_cloud_points_id();
  float x = x0;
  for (const float z : heights_ft) {
    // With y = 5 and steps of 0.5 ft in x, the points stay well inside a 10 ft floor: a start of
    // 21 gives 21, 21.5 and 22, all above element 42.
    c.points.push_back({x, 5, z, 10, 20, 30, 255});
    x += 0.5f;
  }
  // The box takes in x after its last step, so it ends half a foot past the last point.
  c.local = {{x0, 5, 0}, {x, 5, 2}};
  return c;
}

const auto kAny = [](const PointCloud&) { return true; };

TEST(CloudAuditTest, OneCloudInScopeIsMeasuredAndCurrentOnesStillJoin) {
  const Model model = two_floors();
  // In millimetres the heights are 30.48 three times for cloud 0, and 30.48, 30.48 and 609.6 for
  // cloud 1.
  std::vector<PointCloud> clouds = {cloud_at(1, {0.1f, 0.1f, 0.1f}),
                                    cloud_at(21, {0.1f, 0.1f, 2.0f})};
  std::optional<CachedSurface> surface;
  const DeviationScale scale;
  // Only cloud 1 is asked for: cloud 0 has no data and is left alone.
  CloudAuditOutcome run =
      audit_cloud_against_model(clouds, model, {}, scale, std::nullopt,
                                {AuditRequest::Scope::One, 1, true}, false, kAny, surface);
  // Cloud 0 is out of scope and has no earlier distances to re-classify, so the audit passes over
  // it.
  EXPECT_TRUE(clouds[0].deviations.empty());
  ASSERT_EQ(clouds[1].deviations.size(), 3u);
  EXPECT_EQ(clouds[1].color_mode, CloudColorMode::Deviation);
  EXPECT_EQ(clouds[0].color_mode, CloudColorMode::Rgb);
  ASSERT_TRUE(run.latest);
  EXPECT_EQ(run.latest->measured, 3u);
  ASSERT_TRUE(surface);
  // The pointers are equal because the cloud shares the cache's key object instead of holding a
  // copy.
  EXPECT_EQ(clouds[1].surface, surface->key);
  const SurfaceIndex* built = &surface->index;

  // Now cloud 0: cloud 1 is current and re-classified, its verdicts join
  // after cloud 0's, and the totals are the last cloud's, not a sum.
  run = audit_cloud_against_model(clouds, model, {}, scale, std::nullopt,
                                  {AuditRequest::Scope::One, 0, false}, false, kAny, surface);
  EXPECT_EQ(clouds[0].deviations.size(), 3u);
  EXPECT_EQ(&surface->index, built) << "the same model: the surface is reused";
  // Element 42 gets no verdict from cloud 0: that cloud's box ends near x = 2.5, and even with the
  // 5 ft margin it reaches only 7.5, short of the floor at 20.
  EXPECT_EQ(run.confirmed, (std::vector<std::int64_t>{5})) << "three points within 50 mm";
  // Two points in band 0 are one short of the three that confirm an element, and none lies in band
  // 1 to make it partly confirmed.
  EXPECT_EQ(run.unconfirmed, (std::vector<std::int64_t>{42})) << "one of three points beyond";
  ASSERT_TRUE(run.latest);
  // These are cloud 1's counts alone; a sum over both clouds would give 5 in band 0.
  EXPECT_EQ(run.latest->points_per_band[0], 2u);
  EXPECT_EQ(run.latest->points_per_band[3], 1u);
}

TEST(CloudAuditTest, HiddenEmptyFilteredAndOutOfScopeCloudsGiveNothing) {
  const Model model = two_floors();
  // Shared by all cases, which is fine because the model and the hidden set never change here.
  std::optional<CachedSurface> surface;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(PointCloud&);
    AuditRequest request;
    bool remeasure;
    bool filter_passes;
    // Expected both for the outcome's totals and for distances stored in the cloud.
    bool measured;
  };
  const Case cases[] = {
      {"no scope", [](PointCloud&) {}, {}, false, true, false},
      {"no scope, remeasure", [](PointCloud&) {}, {}, true, true, true},
      {"another cloud asked for",
       [](PointCloud&) {},
       {AuditRequest::Scope::One, 3},
       false,
       true,
       false},
      {"all", [](PointCloud&) {}, {AuditRequest::Scope::All}, false, true, true},
      {"hidden",
       [](PointCloud& c) { c.visible = 0; },
       {AuditRequest::Scope::All},
       true,
       true,
       false},
      {"no points",
       [](PointCloud& c) { c.points.clear(); },
       {AuditRequest::Scope::All},
       true,
       true,
       false},
      {"filtered out", [](PointCloud&) {}, {AuditRequest::Scope::All}, true, false, false},
  };
  for (const Case& k : cases) {
    // Each case needs a fresh cloud: one measured by an earlier case would be current and give a
    // result even out of scope.
    std::vector<PointCloud> clouds = {cloud_at(1, {0.1f})};
    k.change(clouds[0]);
    const bool pass = k.filter_passes;
    const CloudAuditOutcome run = audit_cloud_against_model(
        clouds, model, {}, DeviationScale{}, std::nullopt, k.request, k.remeasure,
        [&](const PointCloud&) { return pass; }, surface);
    EXPECT_EQ(run.latest.has_value(), k.measured) << k.what;
    EXPECT_EQ(!clouds[0].deviations.empty(), k.measured) << k.what;
  }
}

TEST(CloudAuditTest, TheRegisterKeepsOnlyCloudsMeasuredAgainstTheModelOnScreen) {
  struct Case {
    const char* what;
    void (*change)(Model&, PointCloud&, std::set<ElementId>&);
    bool audited;
  };
  // Each change touches one thing the audit compares: revision, document address, hidden set,
  // transform or point count.
  const Case cases[] = {
      {"as measured", [](Model&, PointCloud&, std::set<ElementId>&) {}, true},
      {"model edited", [](Model& m, PointCloud&, std::set<ElementId>&) { ++m.revision; }, false},
      {"another document",
       [](Model& m, PointCloud&, std::set<ElementId>&) {
         // The new map is as empty as the old one, so only the address differs. It is created
         // while `m.base` still holds the old map, so the two addresses cannot coincide.
         m.base = std::make_shared<const std::map<ElementId, Element>>();
       },
       false},
      {"an element hidden since", [](Model&, PointCloud&, std::set<ElementId>& h) { h.insert(42); },
       false},
      {"cloud moved",
       [](Model&, PointCloud& c, std::set<ElementId>&) { c.transform.translate[0] = 1; }, false},
      {"cloud re-sampled",
       [](Model&, PointCloud& c, std::set<ElementId>&) { c.points.push_back({}); }, false},
  };
  for (const Case& k : cases) {
    Model model = two_floors();
    // Only the second cloud is measured, so the expected position is 1 and the unmeasured first
    // cloud must stay out in every case.
    std::vector<PointCloud> clouds = {cloud_at(1, {0.1f}), cloud_at(21, {0.1f})};
    std::optional<CachedSurface> surface;
    (void)audit_cloud_against_model(clouds, model, {}, DeviationScale{}, std::nullopt,
                                    {AuditRequest::Scope::One, 1}, false, kAny, surface);
    std::set<ElementId> hidden;
    // The change has to follow the audit, since it is meant to make an existing measurement stale.
    k.change(model, clouds[1], hidden);
    EXPECT_EQ(audited_clouds(clouds, model, hidden),
              k.audited ? std::vector<std::size_t>{1} : std::vector<std::size_t>{})
        << k.what;
  }
}

TEST(CloudAuditTest, AfterAnEditDistancesAreMeasuredOnANewSurface) {
  Model model = two_floors();
  std::vector<PointCloud> clouds = {cloud_at(1, {0.1f})};
  std::optional<CachedSurface> surface;
  const AuditRequest all{AuditRequest::Scope::All};
  (void)audit_cloud_against_model(clouds, model, {}, DeviationScale{}, std::nullopt, all, false,
                                  kAny, surface);
  // Holding the old key keeps its memory in use, so the new key cannot land at the same address
  // and look equal below.
  const std::shared_ptr<const SurfaceKey> first = surface->key;
  model.elements.erase(5);
  // The key does not look at the elements themselves; without a new revision the erased floor
  // would go unnoticed.
  ++model.revision;
  // The placement is unchanged, but the distances were taken on the old
  // model: they are measured again, not re-classified.
  (void)audit_cloud_against_model(clouds, model, {}, DeviationScale{}, std::nullopt, all, false,
                                  kAny, surface);
  EXPECT_NE(surface->key, first);
  // Element 5 is gone: the nearest surface is the floor 20 ft away.
  ASSERT_EQ(clouds[0].deviations.size(), 1u);
  // The point at x = 1 is now 19 ft from the floor that starts at x = 20, about 5791 mm, where it
  // was 30.48 mm before the edit.
  EXPECT_GT(clouds[0].deviations[0], 3000.0f);
}

TEST(RegisterSearchTest, NumbersMatchTheIdAndOtherTextNameOrCategory) {
  const Model model = two_floors();
  const ElementDeviation wall{std::nullopt, std::nullopt, 42, 0, 0};
  const ElementDeviation floor{std::nullopt, std::nullopt, 5, 0, 0};
  // The model has no element 77, so this row must fail every search, even the empty one.
  const ElementDeviation deleted{std::nullopt, std::nullopt, 77, 0, 0};
  // Taken from the label function so that the test does not depend on the label's wording.
  const std::string wall_label(category_label_for_ifc_class("IFCWALL"));
  struct Case {
    std::string search;
    bool wall, floor;
  };
  const Case cases[] = {
      {"", true, true},          {"42", true, false},
      {"#42", true, false},      {"  ##42 ", true, false},
      {"+42", true, false},      {"4", false, false},  // a number is an id, not a part of one
      {"5", false, true},        {"-", false, false},  // a lone minus is text: no name holds it
      {"north", true, false},    {"NORTH FACE", true, false},
      {wall_label, true, false}, {"99999999999999999999", false, false},  // past 64 bits: text
  };
  for (const Case& k : cases) {
    // The needle is prepared as the register needs it; a raw "NORTH FACE" would not be found in
    // the lower-cased name.
    const std::string needle = register_search_needle(k.search);
    EXPECT_EQ(register_row_matches(wall, needle, model), k.wall) << "'" << k.search << "'";
    EXPECT_EQ(register_row_matches(floor, needle, model), k.floor) << "'" << k.search << "'";
    EXPECT_FALSE(register_row_matches(deleted, needle, model)) << "'" << k.search << "'";
  }
}

TEST(RegisterFilterTest, EachFilterKeepsItsRowsInStoredOrder) {
  Model model = two_floors();
  // The rows need existing elements, otherwise they would be dropped even under `All`.
  for (ElementId id : {1, 2, 3}) model.elements.emplace(id, Element{id, {}});
  PointCloud c;
  c.element_records = {
      {10.f, 90.f, 1, 4, 2},                  // beyond the first threshold
      {std::nullopt, std::nullopt, 2, 0, 0},  // no measured point
      {5.f, 20.f, 3, 4, 0},                   // measured, all within
  };
  struct Case {
    RegisterFilter filter;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {RegisterFilter::BeyondOrUnmeasured, {1, 2}},
      {RegisterFilter::Beyond, {1}},
      {RegisterFilter::Unmeasured, {2}},
      {RegisterFilter::All, {1, 2, 3}},
  };
  for (const Case& k : cases) {
    std::vector<std::int64_t> got;
    // An empty needle lets each of these rows through, so the filter alone decides.
    for (const ElementDeviation* row : register_rows_filtered(c, k.filter, "", model))
      got.push_back(row->id);
    EXPECT_EQ(got, k.ids) << int(k.filter);
  }
}

}  // namespace
}  // namespace dorvek
