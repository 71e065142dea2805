// Describing free instances and finding a native instance that can stand in
// for one: the shape is compared in the instance's own frame, position in
// plan and turn are not compared, and the search order is the preferred id,
// then the placed elements by ascending id.

#include "quelmar/migration/free_instance.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr std::int64_t kType = 500, kOtherType = 501, kFamily = 600, kLevel = 300;

GeometryMesh box_corner() {
  GeometryMesh m;
  m.positions = {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3};
  m.normals.assign(m.positions.size(), 0);
  m.indices = {0, 1, 2, 0, 1, 3};
  return m;
}

// Places the mesh as an instance at (x, y, z) turned by `angle` would.
Transform placed_at(double x, double y, double z, double angle) {
  Transform t;
  t.basis_x = {std::cos(angle), std::sin(angle), 0};
  t.basis_y = {-std::sin(angle), std::cos(angle), 0};
  t.origin = {x, y, z};
  return t;
}

struct Placed {
  std::int64_t id;
  double x, y, z, angle;
  std::int64_t type = kType;
  double param = 1.0;
};

MigrationContext context(std::initializer_list<Placed> placed) {
  MigrationContext c;
  auto ids = std::make_shared<ElementIdSet>();
  ModelGeometry& g = c.geometry;
  g.meshes.push_back(box_corner());
  g.types = {kType, kOtherType};
  g.names = {{kType, "Chair"}, {kOtherType, "Table"}};
  g.type_family = {{kType, kFamily}, {kOtherType, kFamily}};
  for (const Placed& p : placed) {
    ids->ordered.push_back(p.id);
    g.classes[p.id] = "FamilyInstance";
    ElementInfo& info = g.infos[p.id];
    info.level = kLevel;
    info.refs = {{"m_levelId", kLevel}, {"m_symbolId", p.type}};
    info.params = {{-1001, ParamValue{ParamValue::Double{p.param}}}};
    g.movable[p.id] = {p.x, p.y, p.z, p.angle};
    g.instances[p.id] = {MeshInstance{0, placed_at(p.x, p.y, p.z, p.angle)}};
  }
  ids->members = SortedIdSet(ids->ordered);
  c.element_ids = std::move(ids);
  return c;
}

TEST(FreeInstance, ACopyElsewhereAndTurnedMatchesItsSource) {
  const auto c = context({{10, 0, 0, 1, 0}, {20, 50, -7, 1, std::numbers::pi / 3}});
  const auto a = describe_free_instance(c, 10);
  const auto b = describe_free_instance(c, 20);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->triangles, b->triangles);
  EXPECT_TRUE(instance_descriptions_match(*a, *b));
  EXPECT_EQ(b->x, 50);
  EXPECT_EQ(b->angle, std::numbers::pi / 3);
}

TEST(FreeInstance, WhatACopyKeepsMustAgree) {
  struct Case {
    const char* what;
    Placed other;
    bool matches;
  };
  const Case cases[] = {
      {"higher by 1e-9 ft", {20, 5, 5, 1 + 1e-9, 0}, true},
      {"higher by 1e-6 ft", {20, 5, 5, 1 + 1e-6, 0}, false},
      {"another type", {20, 5, 5, 1, 0, kOtherType}, false},
      {"a parameter within 1e-8", {20, 5, 5, 1, 0, kType, 1.000000005}, true},
      {"a parameter beyond 1e-8", {20, 5, 5, 1, 0, kType, 1.00000002}, false},
  };
  for (const Case& k : cases) {
    const auto c = context({{10, 0, 0, 1, 0}, k.other});
    const auto a = describe_free_instance(c, 10);
    const auto b = describe_free_instance(c, 20);
    ASSERT_TRUE(a && b) << k.what;
    EXPECT_EQ(instance_descriptions_match(*a, *b), k.matches) << k.what;
  }
}

TEST(FreeInstance, OnlyListedPlacedInstancesWithATypeAreDescribed) {
  auto c = context({{10, 0, 0, 1, 0}, {20, 0, 0, 1, 0}, {30, 0, 0, 1, 0}, {40, 0, 0, 1, 0}});
  c.geometry.movable.erase(20);                                          // no placement
  c.geometry.instances.erase(30);                                        // no meshes
  c.geometry.infos[40].refs = {{"m_levelId", kLevel}};                   // no type
  c.geometry.movable[10][3] = std::numeric_limits<double>::quiet_NaN();  // not finite
  for (const std::int64_t id : {10, 20, 30, 40, 99})
    EXPECT_FALSE(describe_free_instance(c, id)) << id;
  auto unlisted = context({{10, 0, 0, 1, 0}});
  unlisted.element_ids = std::make_shared<ElementIdSet>();
  EXPECT_FALSE(describe_free_instance(unlisted, 10));
}

TEST(FreeInstance, SearchTriesThePreferredIdFirstThenAscendingIds) {
  const auto source_file = context({{7, 0, 0, 1, 0}});
  const auto source = describe_free_instance(source_file, 7);
  ASSERT_TRUE(source);
  // 30 and 40 match; 20 is of another type.
  const auto target = context({{20, 1, 1, 1, 0, kOtherType}, {30, 2, 2, 1, 0}, {40, 3, 3, 1, 1}});
  const std::unordered_set<std::int64_t> all{20, 30, 40};
  const auto pick = [&](std::optional<std::int64_t> preferred,
                        const std::unordered_set<std::int64_t>& candidates) {
    const auto found = find_matching_native_instance(preferred, target, candidates, kType, *source);
    return found ? found->id : -1;
  };
  EXPECT_EQ(pick(40, all), 40);  // preferred and matching: the keys are not examined
  EXPECT_EQ(pick(std::nullopt, all), 30);
  EXPECT_EQ(pick(20, all), 30);   // preferred but of another type
  EXPECT_EQ(pick(40, {30}), 30);  // preferred but no candidate
  EXPECT_EQ(pick(std::nullopt, {}), -1);
  const auto found = find_matching_native_instance(std::nullopt, target, all, kType, *source);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->x, 2);  // the placement of the match, not of the source
}

// Each step of the verification refuses on its own, and a verified
// candidate is placed where it stands itself, not where the expected one is.
TEST(FreeInstance, AVerifiedPlacementPassesEveryStepInTurn) {
  const auto source_file = context({{7, 0, 0, 1, 0}});
  const auto expected = describe_free_instance(source_file, 7);
  ASSERT_TRUE(expected);
  auto target = context({{20, 1, 1, 1, 0, kOtherType},
                         {30, 2, 3, 1, 0.5},
                         {40, 3, 3, 4, 0},
                         {50, 4, 4, 1, 0},
                         {60, 5, 5, 1, 0, kType, 2.0}});
  target.geometry.instances.erase(50);  // no placed meshes: no description
  const std::unordered_set<std::int64_t> all{20, 30, 40, 50, 60};
  struct Case {
    const char* what;
    std::int64_t id;
    std::unordered_set<std::int64_t> eligible;
    bool verified;
  };
  const Case cases[] = {
      {"matching and eligible", 30, all, true},
      {"matching but not eligible", 30, {20, 40}, false},
      {"an empty eligible set", 30, {}, false},
      {"another type", 20, all, false},
      {"at another height", 40, all, false},
      {"without meshes", 50, all, false},
      {"another parameter value", 60, all, false},
      {"not in the project", 99, {99}, false},
  };
  for (const Case& c : cases) {
    const auto placement = verified_instance_placement(c.id, c.eligible, target, kType, *expected);
    EXPECT_EQ(placement.has_value(), c.verified) << c.what;
  }
  EXPECT_EQ(verified_instance_placement(30, all, target, kType, *expected),
            (VerifiedInstancePlacement{30, 2, 3, 1, 0.5}));
}

TEST(TriangleSignature, RoundsToThousandthsAndSortsWhatItCompares) {
  std::vector<GeometryMesh> meshes(1);
  meshes[0].positions = {10.0004f, 0, 0, 0, 1, 0, 0, 0, 1, 7};  // the last vertex incomplete
  meshes[0].indices = {2, 1, 0, 0};                             // the last triangle incomplete
  const auto signature = element_triangle_signature(meshes, std::vector{MeshInstance{}});
  ASSERT_TRUE(signature);
  ASSERT_EQ(signature->size(), 1u);
  EXPECT_EQ((*signature)[0], (SignatureTriangle{0, 0, 1000, 0, 1000, 0, 10000, 0, 0}));

  EXPECT_EQ(element_triangle_signature(meshes, std::vector{MeshInstance{1, {}}}).error(),
            SignatureError::MissingMesh);
  meshes[0].indices = {0, 1, 5};
  EXPECT_EQ(element_triangle_signature(meshes, std::vector{MeshInstance{}}).error(),
            SignatureError::BadTriangle);
  meshes[0].indices = {0, 1, 2};
  Transform far;
  far.origin = {2e12, 0, 0};
  EXPECT_EQ(element_triangle_signature(meshes, std::vector{MeshInstance{0, far}}).error(),
            SignatureError::BadCoordinates);
}

}  // namespace
}  // namespace quelmar
