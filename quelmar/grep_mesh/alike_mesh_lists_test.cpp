#include "quelmar/grep_mesh/alike_mesh_lists.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/alike_lists.hpp"

namespace quelmar {
namespace {

// One triangle at `x`, its normals given.
GeometryMesh triangle(float x, std::vector<float> normals) {
  GeometryMesh mesh;
  mesh.positions = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
  mesh.normals = std::move(normals);
  mesh.indices = std::vector<std::uint32_t>{0, 1, 2};
  return mesh;
}

const std::vector<float> kUp = {0, 0, 1, 0, 0, 1, 0, 0, 1};

// Meshes share a list only where it would draw and write out as their own:
// bit for bit, so a normal of -0.0 keeps its own list beside one of 0.0,
// and one not a number shares only with the very same bits.
struct AlikeCase {
  const char* name;
  std::vector<float> later_normals;
  bool normals_shared;
  std::vector<float> first_normals = kUp;
};

bool isnan_of(float v) { return std::isnan(v); }
std::vector<std::uint32_t> normal_bits(const GeometryMesh& mesh) {
  std::vector<std::uint32_t> bits;
  for (const float v : mesh.normals.items()) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

const float kQuietNan = std::bit_cast<float>(0x7fc00001U);
const float kOtherNan = std::bit_cast<float>(0x7fc00002U);

TEST(AlikeMeshLists, MeshesShareOnlyListsThatAreTheSameBitForBit) {
  const AlikeCase cases[] = {
      {"the same normals", kUp, true},
      {"another normal", {0, 0, 1, 0, 0, 1, 0, 1, 0}, false},
      {"minus zero", {-0.0f, 0, 1, 0, 0, 1, 0, 0, 1}, false},
      {"fewer normals", {0, 0, 1, 0, 0, 1}, false},
      {"the same bits not a number", {0, 0, kQuietNan}, true, {0, 0, kQuietNan}},
      {"other bits not a number", {0, 0, kOtherNan}, false, {0, 0, kQuietNan}},
  };
  for (const AlikeCase& c : cases) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
      std::vector<GeometryMesh> meshes = {triangle(0, c.first_normals),
                                          triangle(1, c.later_normals)};
      const std::vector<GeometryMesh> before = meshes;
      tbb::task_arena(threads).execute([&] { share_alike_mesh_lists(meshes); });
      // A list not a number is never equal to itself item by item: its
      // meshes are compared by their normals' bits alone.
      const bool numbers = std::ranges::none_of(c.first_normals, isnan_of) &&
                           std::ranges::none_of(c.later_normals, isnan_of);
      if (numbers) {
        EXPECT_EQ(meshes, before);
      }
      for (std::size_t k = 0; k < meshes.size(); ++k)
        EXPECT_EQ(normal_bits(meshes[k]), normal_bits(before[k])) << k;
      EXPECT_EQ(meshes[1].normals.shares_with(meshes[0].normals), c.normals_shared);
      EXPECT_TRUE(meshes[1].indices.shares_with(meshes[0].indices));
    }
  }
}

// The meshes are compared on the pool, yet share as one cache given them in
// mesh order would have them share: each list with its first same list,
// and, past the cache's bound of distinct lists, not at all with a list the
// bound left out.
TEST(AlikeMeshLists, ListsShareAsOneCacheInMeshOrderWouldShareThem) {
  constexpr std::size_t kBound = kMostAlikeListsRemembered;
  std::vector<GeometryMesh> meshes;
  // Distinct normals from a number: every one its own list.
  const auto distinct = [](std::size_t n) {
    const float f = static_cast<float>(n);
    return std::vector<float>{f, 0, 1, 0, f, 1, 0, 0, 1};
  };
  for (std::size_t n = 0; n < kBound; ++n) meshes.push_back(triangle(0, distinct(n)));
  meshes.push_back(triangle(1, distinct(7)));           // a repeat of a remembered list
  meshes.push_back(triangle(2, distinct(kBound + 1)));  // a new list past the bound
  meshes.push_back(triangle(3, distinct(kBound + 1)));  // its repeat: nothing kept it
  meshes.push_back(triangle(4, distinct(kBound - 1)));  // the last list the bound took
  meshes.push_back(triangle(5, {}));                    // no normals: nothing to share
  meshes.push_back(triangle(6, {}));
  // One thread takes the cache itself, a pool the comparisons by key: both
  // as the one cache.
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    std::vector<GeometryMesh> shared = meshes;
    tbb::task_arena(threads).execute([&] { share_alike_mesh_lists(shared); });
    EXPECT_EQ(shared, meshes);
    const std::size_t past = kBound;
    EXPECT_TRUE(shared[past].normals.shares_with(shared[7].normals));
    EXPECT_FALSE(shared[past + 2].normals.shares_with(shared[past + 1].normals));
    EXPECT_TRUE(shared[past + 3].normals.shares_with(shared[kBound - 1].normals));
    EXPECT_FALSE(shared[past + 5].normals.shares_with(shared[past + 4].normals));
    // One indices list for every mesh: all of them take the first.
    for (const GeometryMesh& mesh : shared)
      EXPECT_TRUE(mesh.indices.shares_with(shared[0].indices));
  }
}

// Many meshes whose lists repeat, some many times over, shared on pools of
// several sizes: each list with its first same list in mesh order, and no
// list with another that differs from it.
TEST(AlikeMeshLists, ManyRepeatsShareWithTheirFirstOnAnyPool) {
  std::vector<GeometryMesh> made;
  for (std::size_t n = 0; n < 5000; ++n) {
    // Seven normals lists most meshes repeat, and one of its own every
    // eleventh mesh; the indices of two kinds.
    const float f = n % 11 == 0 ? static_cast<float>(n) : static_cast<float>(n % 7);
    GeometryMesh mesh = triangle(static_cast<float>(n), {f, 0, 1, 0, f, 1, 0, 0, 1});
    if (n % 3 == 0) mesh.indices = std::vector<std::uint32_t>{0, 2, 1};
    made.push_back(std::move(mesh));
  }
  // The first mesh with the same list as each.
  const auto first_of = [&](auto list_of) {
    std::vector<std::size_t> first(made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      first[i] = i;
      for (std::size_t j = 0; j < i; ++j)
        if (list_of(made[j]).items() == list_of(made[i]).items()) {
          first[i] = j;
          break;
        }
    }
    return first;
  };
  const auto normals_first = first_of([](const GeometryMesh& m) -> auto& { return m.normals; });
  const auto indices_first = first_of([](const GeometryMesh& m) -> auto& { return m.indices; });
  for (const int threads : {1, 3, 8}) {
    std::vector<GeometryMesh> meshes = made;
    tbb::task_arena(threads).execute([&] { share_alike_mesh_lists(meshes); });
    EXPECT_EQ(meshes, made) << threads;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
      ASSERT_TRUE(meshes[i].normals.shares_with(meshes[normals_first[i]].normals))
          << threads << " " << i;
      ASSERT_TRUE(meshes[i].indices.shares_with(meshes[indices_first[i]].indices))
          << threads << " " << i;
      if (i + 1 < meshes.size() && normals_first[i + 1] != normals_first[i]) {
        ASSERT_FALSE(meshes[i + 1].normals.shares_with(meshes[i].normals)) << threads << " " << i;
      }
    }
  }
}

// Bit-for-bit sameness of floats, for the reference cache.
struct FloatBits {
  static bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }
  static std::uint64_t hash(float item) { return std::bit_cast<std::uint32_t>(item); }
};

// Lists that come shared already (the decode shares a batch's lists as it
// meshes them): each holder of a block takes what the one cache given the
// lists in mesh order gives it, the first same list before its block's
// first holder, however far apart the holders lie and whichever holders the
// sharing remembers having met.
TEST(AlikeMeshLists, ListsSharedBeforeShareAsOneCacheInMeshOrderWouldShareThem) {
  constexpr std::size_t kBound = kMostAlikeListsRemembered;
  const auto distinct = [](std::size_t n) {
    const float f = static_cast<float>(n);
    return std::vector<float>{f, 0, 1, 0, f, 1, 0, 0, 1};
  };
  struct Case {
    const char* name;
    std::size_t distinct_before;  // distinct lists ahead of the shared ones
    std::size_t between;          // distinct lists between the holders of one block
  };
  const Case cases[] = {
      {"holders side by side", 0, 0},
      {"holders far apart", 0, 3000},
      {"holders past the cache's bound", kBound, 5},
      {"holders far apart past the bound", kBound, 3000},
  };
  for (const Case& c : cases) {
    std::vector<GeometryMesh> meshes;
    std::size_t n = 0;
    for (; n < c.distinct_before; ++n) meshes.push_back(triangle(0, distinct(n)));
    // The list of an earlier mesh, and the same list in a block of its own
    // that later meshes hold together; a list whose first holder is alone
    // with it; each block's holders set apart by distinct lists.
    meshes.push_back(triangle(1, kUp));
    const GeometryMesh first_of_block = triangle(2, kUp);
    const GeometryMesh alone = triangle(3, distinct(kBound + 7));
    for (int holder = 0; holder < 4; ++holder) {
      meshes.push_back(first_of_block);
      meshes.push_back(alone);
      for (std::size_t k = 0; k < c.between; ++k) meshes.push_back(triangle(4, distinct(++n)));
    }
    // What the cache gives the lists in mesh order, from the same blocks.
    std::vector<GeometryMesh> expected = meshes;
    AlikeLists<float, FloatBits> cache;
    for (GeometryMesh& mesh : expected) mesh.normals = cache.shared(std::move(mesh.normals));
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
      std::vector<GeometryMesh> shared = meshes;
      tbb::task_arena(threads).execute([&] { share_alike_mesh_lists(shared); });
      EXPECT_EQ(shared, meshes);
      for (std::size_t i = 0; i < shared.size(); ++i)
        ASSERT_TRUE(shared[i].normals.shares_with(expected[i].normals)) << i;
    }
  }
}

TEST(AlikeMeshLists, AMeshGrownAfterSharingLeavesTheOthersAsTheyWere) {
  std::vector<GeometryMesh> meshes = {triangle(0, kUp), triangle(5, kUp)};
  share_alike_mesh_lists(meshes);
  ASSERT_TRUE(meshes[1].normals.shares_with(meshes[0].normals));
  const GeometryMesh first = meshes[0];
  meshes[1].append(triangle(9, kUp));
  meshes[1].push_vertex({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(meshes[0], first);
  EXPECT_EQ(meshes[1].normals.size(), 21u);
  EXPECT_EQ(meshes[1].indices.items(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace quelmar
