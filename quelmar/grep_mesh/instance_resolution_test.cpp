// Instance resolution: meshes stored once and placed by index, transforms
// composed down the symbol tree, the depth limit, the demolished group's
// copies, and the budget that keeps a runaway symbol graph bounded.

#include "quelmar/grep_mesh/instance_resolution.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

GeometryMesh one_triangle() {
  GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh.indices = {0, 1, 2};
  return mesh;
}

Transform moved(double x, double y, double z) {
  Transform t;
  t.origin = {x, y, z};
  return t;
}

UnresolvedInstance place(std::int64_t symbol, const Transform& t) { return {t, symbol, -1}; }

struct Fixture {
  BuildTable builds;
  MeshPool pool;
  std::vector<GeometryMesh> meshes;
  std::vector<std::int64_t> unresolved;
  InstanceBudget budget;

  void with_mesh(std::int64_t id, std::vector<UnresolvedInstance> instances = {}) {
    builds[id].instances = std::move(instances);
    builds[id].mesh = one_triangle();
    pool.add(*builds.position_of(id));
  }
  std::vector<MeshInstance> resolve(std::int64_t id) {
    MainGroup group{pool, meshes, unresolved};
    std::vector<MeshInstance> out;
    budget.start_element();
    resolve_instances(builds, id, Transform::identity(), 0, group, budget, out);
    return out;
  }
};

TEST(InstanceResolution, SymbolPlacedTwiceIsStoredOnceAndPlacedTwice) {
  Fixture f;
  f.builds[1].instances = {place(7, moved(10, 0, 0)), place(7, moved(0, 5, 0))};
  f.with_mesh(7);
  const auto out = f.resolve(1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(f.meshes.size(), 1u);
  EXPECT_EQ(out[0].mesh_index, 0u);
  EXPECT_EQ(out[1].mesh_index, 0u);
  EXPECT_EQ(out[0].transform.origin, (Vec3{10, 0, 0}));
  EXPECT_EQ(out[1].transform.origin, (Vec3{0, 5, 0}));
}

TEST(InstanceResolution, RotatedSymbolRotatesItsNestedPlacement) {
  Fixture f;
  Transform quarter;
  quarter.basis_x = {0, 1, 0};
  quarter.basis_y = {-1, 0, 0};
  f.builds[1].instances = {place(2, quarter)};
  f.builds[2].instances = {place(3, moved(10, 0, 0))};
  f.with_mesh(3);
  const auto out = f.resolve(1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].transform.origin[0], 0, 1e-12);
  EXPECT_NEAR(out[0].transform.origin[1], 10, 1e-12);
}

TEST(InstanceResolution, SelfPlacingSymbolStopsAtDepthEight) {
  Fixture f;
  f.with_mesh(1, {place(2, Transform::identity())});
  f.with_mesh(2, {place(2, moved(1, 0, 0))});
  const auto out = f.resolve(1);
  // The element's own mesh, then the symbol at depths 1 to 8.
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out.back().transform.origin, (Vec3{7, 0, 0}));
  EXPECT_EQ(f.budget.steps_cut, 0u);
}

TEST(InstanceResolution, MissingSymbolIsCountedEachTimeItIsMet) {
  Fixture f;
  f.builds[1].instances = {place(99, Transform::identity()), place(99, moved(1, 0, 0))};
  EXPECT_TRUE(f.resolve(1).empty());
  EXPECT_EQ(f.unresolved, (std::vector<std::int64_t>{99, 99}));
}

// Ten placements per symbol down eight levels would be 10^8 placements
// (about 11 GB); the budget stops it deterministically and counts the cut.
TEST(InstanceResolution, FanOutGraphStaysWithinTheBudget) {
  Fixture f;
  std::vector<UnresolvedInstance> ten(10, place(2, moved(1, 0, 0)));
  f.builds[1].instances = ten;
  f.with_mesh(2, ten);
  const auto out = f.resolve(1);
  EXPECT_LE(out.size(), kInstanceStepsPerElement);
  EXPECT_GT(f.budget.steps_cut, 0u);
  // The same graph gives the same cut.
  Fixture g;
  g.builds = f.builds;
  g.with_mesh(2, ten);
  EXPECT_EQ(g.resolve(1), out);
  EXPECT_EQ(g.budget.steps_cut, f.budget.steps_cut);
}

// Many elements resolved on the pool, of eight threads or of one, give what
// one thread resolving them in id order gives: the same placements, the meshes numbered in the same
// order, the same missing symbols, and the same cut when the model's budget
// runs out part-way (in an element's walk, or before an element starts);
// each element's list no larger than its placements.
TEST(InstanceResolution, ElementsResolvedOnThePoolMatchOneThreadInOrder) {
  const auto set_up = [](Fixture& f) {
    std::vector<UnresolvedInstance> three(3, place(500, moved(1, 0, 0)));
    f.with_mesh(500, {place(501, moved(0, 2, 0)), place(999, Transform::identity())});
    f.with_mesh(501);
    for (std::int64_t id = 1; id <= 200; ++id) {
      // Every third element has a mesh of its own; every element places a
      // shared symbol, some of them through a nested one.
      std::vector<UnresolvedInstance> instances = {place(500 + id % 2, moved(id, 0, 0))};
      if (id % 7 == 0) instances.insert(instances.end(), three.begin(), three.end());
      if (id % 3 == 0) {
        f.with_mesh(id, instances);
        // Told apart, so that the order they are numbered in shows.
        f.builds[id].mesh.indices = {0, 1, 2, static_cast<std::uint32_t>(id)};
      } else {
        f.builds[id].instances = instances;
      }
    }
  };
  std::vector<std::int64_t> ids;
  for (std::int64_t id = 1; id <= 200; ++id) ids.push_back(id);
  for (const std::uint64_t model_budget :
       {kInstanceStepsPerModel, std::uint64_t{500}, std::uint64_t{0}}) {
    Fixture serial;
    set_up(serial);
    serial.budget.model_left = model_budget;
    std::vector<std::vector<MeshInstance>> expected;
    for (const std::int64_t id : ids) expected.push_back(serial.resolve(id));

    // A pool of one thread takes the elements in order itself; the walks
    // start at the builds' positions where the caller gives them.
    for (const auto& [threads, positioned] :
         {std::pair{1, false}, std::pair{8, false}, std::pair{1, true}, std::pair{8, true}}) {
      Fixture pooled;
      set_up(pooled);
      pooled.budget.model_left = model_budget;
      std::vector<std::uint32_t> positions;
      if (positioned)
        for (const std::int64_t id : ids) positions.push_back(*pooled.builds.position_of(id));
      std::vector<std::vector<MeshInstance>> got;
      tbb::task_arena(threads).execute([&] {
        MainGroup group{pooled.pool, pooled.meshes, pooled.unresolved};
        got = positioned ? resolve_instances_at(pooled.builds, positions, group, pooled.budget)
                         : resolve_element_instances(pooled.builds, ids, group, pooled.budget);
      });
      const auto at = ::testing::Message()
                      << model_budget << " on " << threads << (positioned ? ", positioned" : "");
      EXPECT_EQ(got, expected) << at;
      EXPECT_EQ(pooled.meshes, serial.meshes) << at;
      EXPECT_EQ(pooled.unresolved, serial.unresolved) << at;
      EXPECT_EQ(pooled.budget.model_left, serial.budget.model_left) << at;
      EXPECT_EQ(pooled.budget.steps_cut, serial.budget.steps_cut) << at;
      // The model keeps each element's list as it is handed over: room past
      // its placements (seven for every seventh element here) stays unused.
      for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].capacity(), got[i].size()) << at << ", element " << ids[i];
    }
    if (model_budget == 500) {
      EXPECT_GT(serial.budget.steps_cut, 0u);
    }
  }
}

// A mesh whose indices name its element, so that the order meshes are
// numbered in shows.
void told_apart(Fixture& f, std::int64_t id, std::vector<UnresolvedInstance> instances = {}) {
  f.with_mesh(id, std::move(instances));
  f.builds[id].mesh.indices = {0, 1, 2, static_cast<std::uint32_t>(id)};
}

// The walks taken in order on the pool, against one thread's result, for
// shapes of the elements and their meshes the numbering could get wrong: no
// element, one, a mesh met first by a later element's nested symbol, a mesh
// the pool numbered before the call, elements placing nothing, and more
// elements than a slice of the pool takes, sharing meshes unevenly.
TEST(InstanceResolution, WalksTakenOnThePoolNumberMeshesAsOneThread) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> ids;
    void (*set_up)(Fixture&);
  };
  std::vector<std::int64_t> many;
  for (std::int64_t id = 1; id <= 1000; ++id) many.push_back(id);
  std::vector<std::int64_t> past_a_slice;  // of the walks, each made apart
  for (std::int64_t id = 1; id <= 2500; ++id) past_a_slice.push_back(id);
  const Case cases[] = {
      {"no element", {}, [](Fixture& f) { told_apart(f, 1); }},
      {"one element",
       {1},
       [](Fixture& f) {
         told_apart(f, 1, {place(2, moved(1, 0, 0))});
         told_apart(f, 2);
       }},
      {"a later element's symbol first",
       {1, 2, 3},
       [](Fixture& f) {
         f.builds[1].instances = {};
         f.builds[2].instances = {place(10, moved(1, 0, 0))};
         told_apart(f, 10, {place(11, moved(0, 1, 0)), place(12, moved(0, 0, 1))});
         told_apart(f, 11);
         told_apart(f, 12);
         told_apart(f, 3, {place(12, moved(2, 0, 0)), place(11, moved(3, 0, 0))});
       }},
      {"a mesh numbered before",
       {1, 2},
       [](Fixture& f) {
         told_apart(f, 5);
         f.resolve(5);  // numbered 0
         told_apart(f, 1, {place(5, moved(1, 0, 0)), place(6, moved(2, 0, 0))});
         told_apart(f, 6);
         f.builds[2].instances = {place(5, moved(3, 0, 0)), place(404, moved(4, 0, 0))};
       }},
      {"elements placing nothing",
       {1, 2, 3},
       [](Fixture& f) {
         f.builds[1].instances = {};
         f.builds[3].instances = {place(404, moved(1, 0, 0))};
       }},
      {"uneven sharing across slices", many,
       [](Fixture& f) {
         for (std::int64_t id = 1; id <= 1000; ++id) {
           std::vector<UnresolvedInstance> instances;
           // Symbols met for the first time all along the list, some by
           // many elements, some by one.
           for (std::int64_t s = 0; s < id % 5; ++s)
             instances.push_back(
                 place(2000 + (id * 7 + s * 13) % (id < 500 ? 40 : 300), moved(id, s, 0)));
           if (id % 4 == 0)
             told_apart(f, id, std::move(instances));
           else
             f.builds[id].instances = std::move(instances);
         }
         for (std::int64_t s = 2000; s < 2300; ++s) told_apart(f, s);
       }},
      {"more elements than a slice of walks", past_a_slice,
       [](Fixture& f) {
         for (std::int64_t id = 1; id <= 2500; ++id) {
           // Each placing a symbol first met in a later slice than its own
           // now and then, one of its own every third.
           const std::int64_t symbol = 5000 + (id * 37) % 2600;
           if (id % 3 == 0)
             told_apart(f, id, {place(symbol, moved(id, 0, 0))});
           else
             f.builds[id].instances = {place(symbol, moved(0, id, 0))};
         }
         for (std::int64_t s = 5000; s < 7600; s += 2) told_apart(f, s);
       }},
  };
  for (const Case& c : cases) {
    Fixture serial;
    c.set_up(serial);
    std::vector<std::vector<MeshInstance>> expected;
    for (const std::int64_t id : c.ids) expected.push_back(serial.resolve(id));
    Fixture pooled;
    c.set_up(pooled);
    std::vector<std::vector<MeshInstance>> got;
    tbb::task_arena(8).execute([&] {
      MainGroup group{pooled.pool, pooled.meshes, pooled.unresolved};
      got = resolve_element_instances(pooled.builds, c.ids, group, pooled.budget);
    });
    EXPECT_EQ(got, expected) << c.what;
    EXPECT_EQ(pooled.meshes, serial.meshes) << c.what;
    EXPECT_EQ(pooled.unresolved, serial.unresolved) << c.what;
    EXPECT_EQ(pooled.budget.model_left, serial.budget.model_left) << c.what;
  }
}

// The pool taken from a whole table holds the builds with triangles of
// their own, wherever they lie in it: not a build with vertices and no
// triangles, nor one that only places symbols. Resolved with it, on any
// number of threads, the elements give what a pool given each mesh by hand
// gives.
TEST(InstanceResolution, PoolTakenFromTheTableHoldsTheBuildsWithTriangles) {
  const auto set_up = [](Fixture& f, bool by_hand) {
    for (std::int64_t id = 1; id <= 3000; ++id) {
      GrepBuild& build = f.builds[id];
      build.instances = {place(1 + (id * 11) % 3000, moved(id, 0, 0))};
      if (id % 5 == 0) {
        build.mesh = one_triangle();
        build.mesh.indices = {0, 1, 2, static_cast<std::uint32_t>(id)};
        if (by_hand) f.pool.add(*f.builds.position_of(id));
      } else if (id % 5 == 1) {
        build.mesh.positions = {0, 0, 0};  // no triangle
      }
    }
    if (!by_hand) f.pool = MeshPool(f.builds);
  };
  std::vector<std::int64_t> ids;
  for (std::int64_t id = 1; id <= 3000; id += 2) ids.push_back(id);
  Fixture by_hand;
  set_up(by_hand, true);
  std::vector<std::vector<MeshInstance>> expected;
  for (const std::int64_t id : ids) expected.push_back(by_hand.resolve(id));
  ASSERT_FALSE(by_hand.meshes.empty());
  for (const int threads : {1, 3, 8}) {
    Fixture taken;
    set_up(taken, false);
    std::vector<std::vector<MeshInstance>> got;
    tbb::task_arena(threads).execute([&] {
      taken.pool = MeshPool(taken.builds);
      MainGroup group{taken.pool, taken.meshes, taken.unresolved};
      got = resolve_element_instances(taken.builds, ids, group, taken.budget);
    });
    EXPECT_EQ(got, expected) << threads;
    EXPECT_EQ(taken.meshes, by_hand.meshes) << threads;
    // Every fifth build has triangles: what was not placed of them is left.
    EXPECT_EQ(taken.pool.not_placed(), 600u - taken.meshes.size()) << threads;
  }
  // Marked on the pool, the builds with triangles give the same pool.
  Fixture marked;
  set_up(marked, false);
  MeshPool pool(marked.builds.size());
  tbb::parallel_for(std::uint32_t{0}, static_cast<std::uint32_t>(marked.builds.size()),
                    [&](std::uint32_t k) {
                      if (!marked.builds.at(k).mesh.indices.empty()) pool.mark(k);
                    });
  EXPECT_EQ(pool.not_placed(), 600u);
  for (std::uint32_t k = 0; k < marked.builds.size(); ++k)
    ASSERT_EQ(pool.state(k), marked.pool.state(k)) << k;
  // A table with no build gives a pool with no mesh.
  BuildTable none;
  EXPECT_EQ(MeshPool(none).state(0), MeshPool::kNoMesh);
  EXPECT_EQ(MeshPool(none).not_placed(), 0u);
}

TEST(InstanceResolution, DemolishedGroupCopiesMeshesTheMainGroupPlaced) {
  Fixture f;
  f.with_mesh(1);
  f.with_mesh(2);
  ASSERT_EQ(f.resolve(1).size(), 1u);
  std::vector<GeometryMesh> demolished_meshes;
  DemolishedGroup group{f.pool, f.meshes, {}, demolished_meshes};
  std::vector<MeshInstance> out;
  f.budget.start_element();
  resolve_demolished_instances(f.builds, 1, Transform::identity(), 0, group, f.budget, out);
  resolve_demolished_instances(f.builds, 2, Transform::identity(), 0, group, f.budget, out);
  resolve_demolished_instances(f.builds, 99, Transform::identity(), 0, group, f.budget, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(demolished_meshes.size(), 2u);
  EXPECT_EQ(f.meshes.size(), 1u);  // the copy left the main group's mesh in place
  EXPECT_FALSE(f.meshes[0].empty());
  EXPECT_TRUE(f.builds[2].mesh.empty());  // moved, not copied
}

}  // namespace
}  // namespace quelmar
