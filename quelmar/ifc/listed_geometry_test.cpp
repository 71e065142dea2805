// What the table does not list leaves the geometry model with its reason:
// a stale placed copy is named as left out, a demolished one keeps the
// reason it has, and the listed elements stay as they were.

#include "quelmar/ifc/listed_geometry.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

ElementIdSet listing(std::initializer_list<std::int64_t> ids) {
  ElementIdSet set;
  set.ordered = ids;
  set.members = SortedIdSet(ids);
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

// The placements as the mesh boxes list them, every entry in order.
std::vector<const InstanceMap::value_type*> placements_of(const ModelGeometry& g) {
  std::vector<const InstanceMap::value_type*> list;
  for (const auto& node : g.instances) list.push_back(&node);
  return list;
}

// Both ways of asking the placements: a walk of their tree, and along the
// list handed on, which is left listing the placements that stay (the
// element build walks it in place of their tree).
struct KeepListed {
  const char* name;
  std::uint64_t (*keep)(ModelGeometry&, const ElementIdSet&);
};
const KeepListed kKeepListedWays[] = {
    {"walking the tree",
     [](ModelGeometry& g, const ElementIdSet& listed) { return keep_listed_geometry(g, listed); }},
    {"along the listed placements",
     [](ModelGeometry& g, const ElementIdSet& listed) {
       std::vector<const InstanceMap::value_type*> list = placements_of(g);
       const std::uint64_t dropped = keep_listed_geometry(g, listed, list);
       EXPECT_EQ(list, placements_of(g));
       return dropped;
     }},
};

// A model of many placed elements is asked in slices on the pool: what
// leaves, what stays and the reasons are those of the walk on one thread,
// on any number of threads, either way (the list's last slice is a short
// one), and an empty model stays empty.
TEST(ListedGeometry, AModelOfManyElementsKeepsTheSameOnAnyThreads) {
  ModelGeometry g;
  ElementIdSet listed;
  std::uint64_t unlisted = 0;
  // Ids spread unevenly, so that the slices by value hold unlike counts.
  for (std::int64_t k = 0; k < 6000; ++k) {
    const std::int64_t id = k < 5000 ? k : 1000000 + k * 977;
    g.instances[id] = {MeshInstance{static_cast<std::uint32_t>(k), {}}};
    g.movable[id] = {1, 2, 3, 0};
    if (k % 2 == 0) g.demolished.instances[id + 1] = {MeshInstance{0, {}}};
    if (k % 7 == 3) {
      ++unlisted;
      continue;
    }
    listed.ordered.push_back(id);
  }
  listed.members = SortedIdSet(listed.ordered);
  g.left_out[3] = LeftOutReason::NothingPlaced;  // unlisted: its reason replaced
  for (const KeepListed& way : kKeepListedWays)
    for (const int threads : {1, 2, 8}) {
      SCOPED_TRACE(::testing::Message() << way.name << ", " << threads << " threads");
      ModelGeometry model = g;
      std::uint64_t dropped = 0;
      tbb::task_arena(threads).execute([&] { dropped = way.keep(model, listed); });
      EXPECT_EQ(dropped, unlisted);
      EXPECT_EQ(model.instances.size(), listed.ordered.size());
      EXPECT_EQ(model.left_out.size(), unlisted);
      for (const auto& [id, placed] : g.instances) {
        EXPECT_EQ(model.instances.contains(id), listed.contains(id)) << id;
        EXPECT_EQ(model.movable.contains(id), listed.contains(id)) << id;
        if (!listed.contains(id)) {
          EXPECT_EQ(model.left_out.at(id), LeftOutReason::NotInElementTable);
        }
      }
      for (const auto& [id, demolished] : g.demolished.instances)
        EXPECT_EQ(model.demolished.instances.contains(id), listed.contains(id)) << id;
      ModelGeometry empty;
      tbb::task_arena(threads).execute([&] { dropped = way.keep(empty, listed); });
      EXPECT_EQ(dropped, 0u);
      EXPECT_TRUE(empty.left_out.empty());
    }
}

}  // namespace
}  // namespace quelmar
