// Clash requests over a small model of closed boxes: which elements the
// category selections take, how millimetre settings reach the detector,
// and that moved elements are tested where they are now.

#include "src/model/clash_request.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "quelmar/clash/clash_test_support.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

MeshPlacement placement_of(const quelmar::MeshInstance& instance) {
  return {instance.mesh_index, instance.transform.to_array()};
}

struct BoxProject {
  quelmar::clash_test::BoxModel document;
  Model model;
  BoxProject& box(ElementId id, const char* ifc, const quelmar::Vec3& lo, const quelmar::Vec3& hi) {
    document.box(id, lo, hi);
    Element element(id, {placement_of(document.geometry.instances[id].back())});
    element.ifc = ifc;
    model.elements[id] = element;
    return *this;
  }
  Model& done() {
    model.catalog.geometry = std::make_shared<const quelmar::ModelGeometry>(document.geometry);
    return model;
  }
};

Model sample_model() {
  BoxProject project;
  project.box(1, "IFCWALL", {0, 0, 0}, {1, 1, 1})
      .box(2, "IFCWALLSTANDARDCASE", {0.5, 0, 0}, {1.5, 1, 1})
      .box(3, "IFCSITE", {0.2, 0.2, 0.2}, {2, 2, 2})
      .box(4, "", {0.2, 0.2, 0.2}, {2, 2, 2})
      .box(5, "IFCSLAB", {0, 0, 0.9}, {3, 1, 1.2});
  return project.done();
}

std::vector<std::pair<ElementId, ElementId>> pairs_of(const quelmar::ClashRun& run) {
  std::vector<std::pair<ElementId, ElementId>> out;
  for (const quelmar::ClashHit& hit : run.hits) out.emplace_back(hit.a, hit.b);
  return out;
}

TEST(ClashRequest, SelectionsTakeElementsByCategoryGroup) {
  const Model model = sample_model();
  using Pairs = std::vector<std::pair<ElementId, ElementId>>;
  using Labels = std::optional<std::vector<std::string>>;
  struct Case {
    const char* behaviour;
    Labels a, b;
    Pairs pairs;
  };
  const Case cases[] = {
      {"no selection leaves out topography and the unclassified",
       std::nullopt,
       std::nullopt,
       {{1, 2}, {1, 5}, {2, 5}}},
      {"walls against floors",
       std::vector<std::string>{"Стены"},
       std::vector<std::string>{"Перекрытия"},
       {{1, 5}, {2, 5}}},
      {"a label no element has gives an empty set",
       std::vector<std::string>{"Двери"},
       std::nullopt,
       {}},
      {"labels are chosen whole", std::vector<std::string>{"Стен"}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    ClashRequest request;
    request.categories_a = c.a;
    request.categories_b = c.b;
    EXPECT_EQ(pairs_of(detect_clashes(model, request)), c.pairs);
  }
}

TEST(ClashRequest, MillimetreSettingsBecomeBoundedFeet) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double tolerance_mm, clearance_mm, tolerance_ft, clearance_ft;
  };
  for (const Case& c :
       {Case{304.8, 609.6, 1, 2}, Case{0, -5, 0.0001, 0}, Case{nan, nan, 0.0001, 0}}) {
    ClashRequest request;
    request.tolerance_mm = c.tolerance_mm;
    request.clearance_mm = c.clearance_mm;
    request.check_duplicates = true;
    const quelmar::ClashOptions options = clash_options_of(request);
    EXPECT_DOUBLE_EQ(options.tolerance, c.tolerance_ft);
    EXPECT_DOUBLE_EQ(options.clearance, c.clearance_ft);
    EXPECT_EQ(options.limit, 5000u);
    EXPECT_TRUE(options.check_duplicates);
  }
}

TEST(ClashRequest, MovedElementsAreTestedWhereTheyAreNow) {
  Model model = sample_model();
  ClashRequest walls;
  walls.categories_a = walls.categories_b = std::vector<std::string>{"Стены"};
  ASSERT_EQ(pairs_of(detect_clashes(model, walls)).size(), 1u);

  // A new parameter value moves nothing: the document geometry still serves.
  model.elements[2].params.push_back({7, ParamValue{ParamValue::Double{2.5}}});
  EXPECT_EQ(pairs_of(detect_clashes(model, walls)).size(), 1u);

  // Moving wall 2 away clears the clash though the document still has it.
  model.elements[2].parts.edit()[0].transform[9] += 10;
  const quelmar::ClashRun moved = detect_clashes(model, walls);
  EXPECT_TRUE(moved.hits.empty());
  EXPECT_EQ(moved.missing_geometry, 0u);

  // Moved back over wall 1 with a second part naming a mesh the document
  // lacks: that part is left out, the element still clashes.
  model.elements[2].parts.edit()[0].transform[9] -= 10;
  model.elements[2].parts.push_back({99, {}});
  EXPECT_EQ(pairs_of(detect_clashes(model, walls)),
            (std::vector<std::pair<ElementId, ElementId>>{{1, 2}}));

  // An element whose only part names no mesh stays in its set, counted.
  model.elements[1].parts = {{99, {}}};
  EXPECT_EQ(detect_clashes(model, walls).missing_geometry, 1u);
}

TEST(ClashRequest, APreparedRunAnswersForTheModelAsItWasWhenPrepared) {
  // The window prepares on its own thread and runs on a worker while the
  // user goes on editing (or closes the model): the run must neither read
  // the model nor see what changed after it was prepared.
  ClashRequest walls;
  walls.categories_a = walls.categories_b = std::vector<std::string>{"Стены"};
  struct Case {
    const char* behaviour;
    bool moved_before;  // wall 2 moved away before the run was prepared
    std::vector<std::pair<ElementId, ElementId>> pairs;
  };
  for (const Case& c : {Case{"the document's own geometry", false, {{1, 2}}},
                        Case{"a reduced copy for moved elements", true, {}}}) {
    SCOPED_TRACE(c.behaviour);
    auto model = std::make_unique<Model>(sample_model());
    if (c.moved_before) model->elements[2].parts.edit()[0].transform[9] += 10;
    const PreparedClashRun prepared = prepare_clash_run(*model, walls);
    const auto expected = pairs_of(detect_clashes(*model, walls));
    EXPECT_EQ(expected, c.pairs);
    // After the preparing: the wall moves (back) and the model goes.
    model->elements[2].parts.edit()[0].transform[9] += c.moved_before ? -10 : 10;
    model->catalog.geometry.reset();
    model.reset();
    EXPECT_EQ(pairs_of(run_prepared_clashes(prepared)), expected);
  }
}

TEST(ClashRequest, AModelWithoutGeometryFindsNothing) {
  Model model;
  model.elements[1] = Element(1, {{0, {}}});
  model.elements[1].ifc = "IFCWALL";
  const quelmar::ClashRun run = detect_clashes(model, {});
  EXPECT_TRUE(run.hits.empty());
  EXPECT_EQ(run.missing_geometry, 1u);
}

}  // namespace
}  // namespace dorvek
