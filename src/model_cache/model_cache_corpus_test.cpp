// Every real project opened twice through the cache with no size threshold:
// the first open builds it and stores a snapshot, the second is served by
// the snapshot and gives the model the build gave. What the pool stores is
// what one thread stores.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"
#include "src/model/snapshot/cache_file.hpp"
#include "src/model_cache/engine_state_floor.hpp"
#include "src/model_cache/model_cache.hpp"
#include "src/model_cache/model_cache_test_support.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> projects() {
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt") || name.ends_with(".rfa") || name.ends_with(".rft"))
      out.push_back(name);
  return out;
}

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The cache file stored on the pool is the one a store on one thread
// writes, and the engine state's body written in runs of a few element
// infos on the pool is its one-thread body.
void expect_one_thread_bytes(Model& model, const ReadStats& stats, const Bytes& source,
                             const std::string& name, const fs::path& folder) {
  const auto program = snapshot::running_program_stamp();
  ASSERT_TRUE(program);
  const auto key = snapshot::cache_key(*program, source, name);
  ASSERT_TRUE(key);
  const auto stored_on = [&](int threads) {
    const fs::path file = folder / ("on-" + std::to_string(threads) + ".cache");
    bool stored = false;
    tbb::task_arena(threads).execute(
        [&] { stored = store_model_snapshot(file, *key, model, stats); });
    EXPECT_TRUE(stored);
    Bytes bytes = file_bytes(file);
    fs::remove(file);
    return bytes;
  };
  const Bytes one = stored_on(1);
  EXPECT_FALSE(one.empty());
  EXPECT_TRUE(stored_on(8) == one) << "the pool stored other bytes";

  const quelmar::ModelGeometry& geometry = *model.catalog.geometry;
  EXPECT_LE(engine_state_floor(geometry), quelmar::encode_engine_state(geometry).size())
      << "the store's floor of the engine state passes the state";
  Bytes one_body;
  tbb::task_arena(1).execute([&] { quelmar::write_geometry_body(geometry, one_body); });
  for (const int threads : {2, 8}) {
    constexpr std::size_t kInfosPerRun = 16;
    std::vector<Bytes> pieces;
    tbb::task_arena(threads).execute(
        [&] { pieces = quelmar::geometry_body_pieces(geometry, kInfosPerRun); });
    Bytes joined;
    for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    EXPECT_TRUE(joined == one_body) << "the body in runs on " << threads << " threads differs";
  }
}

// The mesh lists a model holds once, however many meshes share them. Read
// back apart, each mesh's own, they were a sixth more than the model built
// from the file kept.
struct HeldLists {
  std::size_t normals = 0, indices = 0;
};

HeldLists held_lists(const Model& model) {
  std::set<const void*> normals, indices;
  const auto add = [](std::set<const void*>& to, const auto& list) {
    if (!list.empty()) to.insert(list.data());
  };
  const quelmar::ModelGeometry& geometry = *model.catalog.geometry;
  for (const auto* meshes : {&geometry.meshes, &geometry.demolished.meshes})
    for (const quelmar::GeometryMesh& mesh : *meshes) {
      add(normals, mesh.normals);
      add(indices, mesh.indices);
    }
  return {normals.size(), indices.size()};
}

TEST(ModelCacheCorpus, EveryProjectReopensFromTheCacheAsItWasBuilt) {
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_cache_corpus_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ModelCacheOptions options;
  options.min_source_bytes = 0;
  options.path = dir / "last-model.cache";
  std::size_t restored_count = 0;
  std::size_t refused = 0;
  std::size_t with_problems = 0;
  for (const std::string& name : projects()) {
    SCOPED_TRACE(name);
    const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    fs::remove_all(dir);
    auto first = open_model_cached(bytes, name, options);
    if (!first) {
      // A file the build refuses is refused again, and nothing is stored.
      EXPECT_FALSE(fs::exists(*options.path));
      auto again = open_model_cached(bytes, name, options);
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error(), first.error());
      ++refused;
      continue;
    }
    EXPECT_FALSE(first->second.from_cache);
    if (!first->first.read_problems.empty() || !first->first.damaged_frames.empty()) {
      EXPECT_FALSE(fs::exists(*options.path)) << "a model with problems was stored";
      ++with_problems;
      continue;
    }
    ASSERT_TRUE(fs::exists(*options.path));
    expect_one_thread_bytes(first->first, first->second, bytes, name, dir);
    test::ProgressLog progress;
    auto second = open_model_cached(bytes, name, options);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->second.from_cache);
    EXPECT_EQ(progress.reports, (std::vector<std::uint8_t>{11, 99}));
    EXPECT_EQ(second->second.geometry_ms, first->second.geometry_ms);
    EXPECT_EQ(second->second.catalogs_ms, first->second.catalogs_ms);
    const auto differences = test::restored_differences(first->first, second->first);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    // The restore shares the mesh lists alike as the build does, or more.
    const HeldLists built = held_lists(first->first);
    const HeldLists restored = held_lists(second->first);
    EXPECT_LE(restored.normals, built.normals);
    EXPECT_LE(restored.indices, built.indices);
    ++restored_count;
  }
  EXPECT_GT(restored_count, 0u);
  RecordProperty("restored", static_cast<int>(restored_count));
  RecordProperty("refused", static_cast<int>(refused));
  RecordProperty("not_stored_for_problems", static_cast<int>(with_problems));
  std::printf("restored %zu, refused %zu, not stored for their read problems %zu\n", restored_count,
              refused, with_problems);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
