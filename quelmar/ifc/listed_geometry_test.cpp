// What the table does not list leaves the geometry model with its reason:
// a stale placed copy is named as left out, a demolished one keeps the
// reason it has, and the listed elements stay as they were.

#include "quelmar/ifc/listed_geometry.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

ElementIdSet listing(std::initializer_list<std::int64_t> ids) {
  ElementIdSet set;
  for (const std::int64_t id : ids) {
    set.ordered.push_back(id);
    set.members.insert(id);
  }
  return set;
}

TEST(ListedGeometry, AnUnlistedPlacedElementIsLeftOutWithItsReason) {
  ModelGeometry g;
  g.instances[10] = {MeshInstance{0, {}}};
  g.instances[11] = {MeshInstance{1, {}}, MeshInstance{2, {}}};
  g.instances[12] = {MeshInstance{3, {}}};
  g.movable[11] = {1, 2, 3, 0};
  g.movable[12] = {4, 5, 6, 0};
  g.demolished.instances[20] = {MeshInstance{4, {}}};
  g.left_out[20] = LeftOutReason::Demolished;
  g.left_out[30] = LeftOutReason::OwnerView;  // unlisted too, but never placed
  g.left_out[11] = LeftOutReason::NothingPlaced;

  EXPECT_EQ(keep_listed_geometry(g, listing({10, 12, 30})), 1u);

  EXPECT_EQ(g.instances.size(), 2u);
  EXPECT_TRUE(g.instances.contains(10));
  EXPECT_TRUE(g.instances.contains(12));
  EXPECT_EQ(g.movable.size(), 1u);
  EXPECT_TRUE(g.movable.contains(12));
  EXPECT_TRUE(g.demolished.instances.empty());
  const std::map<std::int64_t, LeftOutReason> reasons = {
      {11, LeftOutReason::NotInElementTable},
      {20, LeftOutReason::Demolished},
      {30, LeftOutReason::OwnerView},
  };
  EXPECT_EQ(g.left_out, reasons);
  EXPECT_EQ(left_out_reason_label(LeftOutReason::NotInElementTable), "not in the element table");
}

TEST(ListedGeometry, AFullyListedModelIsUnchanged) {
  ModelGeometry g;
  g.instances[1] = {MeshInstance{0, {}}};
  g.movable[1] = {0, 0, 0, 1};
  const ModelGeometry before = g;
  EXPECT_EQ(keep_listed_geometry(g, listing({1, 2})), 0u);
  EXPECT_EQ(g.instances, before.instances);
  EXPECT_EQ(g.movable, before.movable);
  EXPECT_TRUE(g.left_out.empty());
}

}  // namespace
}  // namespace quelmar
