#include "quelmar/grep_mesh/model_geometry.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

// A model large enough to be freed on the pool, whose meshes share their
// index lists with each other and with every copy of it.
ModelGeometry large_model(std::int64_t elements) {
  ModelGeometry model;
  const SharedList<std::uint32_t> triangle = {0, 1, 2};
  for (std::int64_t id = 1; id <= elements; ++id) {
    GeometryMesh mesh;
    const auto x = static_cast<float>(id);
    mesh.positions = {x, 0, 0, x, 1, 0, x, 0, 1};
    mesh.indices = triangle;
    model.meshes.push_back(std::move(mesh));
    ElementInfo info;
    info.level = id % 7;
    info.refs.emplace_back("m_levelId", id % 7);
    model.infos.emplace(id, std::move(info));
    model.names.emplace(id, "Element " + std::to_string(id));
    model.classes.emplace(id, "Wall");
    model.element_categories.emplace(id, -2000011);
    model.instances[id].push_back({static_cast<std::uint32_t>(id - 1), Transform::identity()});
    model.left_out.emplace(-id, LeftOutReason::HiddenByDefault);
  }
  model.demolished.meshes = {model.meshes.front(), model.meshes.back()};
  return model;
}

// The end of one model, at one thread and on a pool, leaves every other
// model it shares lists with as it was: a release that freed what the
// copies hold, or freed a table twice, shows here (and to the sanitizers).
TEST(ModelGeometryEnd, LeavesTheModelsItSharesWithWhole) {
  const ModelGeometry reference = large_model(5000);
  for (const int threads : {1, 4}) {
    auto kept = std::make_unique<ModelGeometry>(reference);
    tbb::task_arena arena(threads);
    arena.execute([&] {
      auto ended = std::make_unique<ModelGeometry>(*kept);
      ended.reset();
    });
    EXPECT_TRUE(*kept == reference) << threads;
    EXPECT_EQ(kept->meshes.back().indices.size(), 3u) << threads;
    // The copy still ends whole after the other is gone.
    arena.execute([&] { kept.reset(); });
  }
  EXPECT_EQ(reference.meshes.size(), 5000u);
  EXPECT_EQ(reference.infos.size(), 5000u);
}

}  // namespace
}  // namespace quelmar
