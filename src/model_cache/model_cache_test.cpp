#include "src/model_cache/model_cache.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_build.hpp"
#include "src/model/snapshot/cache_file.hpp"
#include "src/model/snapshot/model_snapshot_reader.hpp"
#include "src/model/snapshot/model_state_section.hpp"
#include "src/model/snapshot/msgpack_skip.hpp"
#include "src/model/snapshot/snapshot_encoder.hpp"
#include "src/model/snapshot/snapshot_records.hpp"
#include "src/model_cache/engine_state_floor.hpp"
#include "src/model_cache/model_cache_test_support.hpp"
#include "src/plan_view/plan_edge_snapshot.hpp"
#include "src/plan_view/plan_edges.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A small project of the corpus that reads without problems.
const char* const kProject = "2019_01-Hello-Wall_-Start.rvt";

Bytes project_bytes() {
  return quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject));
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct CacheDir {
  fs::path dir = fs::temp_directory_path() / ("dorvek_model_cache_" + std::to_string(::getpid()));
  ModelCacheOptions options;
  CacheDir() {
    fs::remove_all(dir);
    options.min_source_bytes = 0;
    options.path = dir / "last-model.cache";
  }
  ~CacheDir() { fs::remove_all(dir); }
};

TEST(ModelCache, SecondOpenComesFromTheCacheAndAnotherNameOrFileMisses) {
  const Bytes bytes = project_bytes();
  CacheDir cache;
  auto first = open_model_cached(bytes, kProject, cache.options);
  if (!first) GTEST_SKIP() << first.error();
  ASSERT_TRUE(first->first.read_problems.empty());
  const Bytes stored = read_file(*cache.options.path);
  ASSERT_FALSE(stored.empty());

  auto second = open_model_cached(bytes, kProject, cache.options);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->second.from_cache);
  EXPECT_TRUE(test::restored_differences(first->first, second->first).empty());

  // The same bytes under another name miss and take the entry over.
  auto renamed = open_model_cached(bytes, "copy.rvt", cache.options);
  ASSERT_TRUE(renamed);
  EXPECT_FALSE(renamed->second.from_cache);
  EXPECT_NE(read_file(*cache.options.path), stored);
  // Another project's bytes under this project's name (a file saved over by
  // another one) miss as well and give that project, not this one.
  const Bytes other =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2019_walls-tutorial.rvt"));
  auto other_open = open_model_cached(other, kProject, cache.options);
  ASSERT_TRUE(other_open) << other_open.error();
  EXPECT_FALSE(other_open->second.from_cache);
  EXPECT_NE(other_open->first.elements.size(), first->first.elements.size());
  auto back = open_model_cached(bytes, kProject, cache.options);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->second.from_cache);

  // A damaged entry misses, is replaced, and the open still succeeds.
  Bytes damaged = read_file(*cache.options.path);
  damaged[damaged.size() / 2] ^= 0x40;
  std::ofstream(*cache.options.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(damaged.data()),
             static_cast<std::streamsize>(damaged.size()));
  auto after_damage = open_model_cached(bytes, kProject, cache.options);
  ASSERT_TRUE(after_damage);
  EXPECT_FALSE(after_damage->second.from_cache);
  auto healed = open_model_cached(bytes, kProject, cache.options);
  ASSERT_TRUE(healed);
  EXPECT_TRUE(healed->second.from_cache);
}

// The store with a limit of its own, the stored format unchanged: the
// entry it writes within the limit is the one the parts written whole give;
// the plan edges are left out when only they pass it; a model or engine
// state that passes it leaves the old entry, and no temporary file.
TEST(ModelCache, AStorePastItsLimitIsGivenUpAndKeepsTheOldEntry) {
  const Bytes bytes = project_bytes();
  auto built = build_model_from_rvt(quelmar::SharedBytes(Bytes(bytes)), kProject, true, {});
  if (!built) GTEST_SKIP() << built.error();
  Model& model = built->first;
  // A mesh of 150,000 vertices, so that the meshes are most of the engine
  // state, as on a large project (the small one has none).
  quelmar::GeometryMesh mesh;
  mesh.positions.assign(450'000, 1.0f);
  mesh.normals.assign(450'000, 0.0f);
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
  geometry->meshes.push_back(std::move(mesh));
  model.catalog.geometry = std::move(geometry);
  CacheDir cache;
  const fs::path& path = *cache.options.path;
  snapshot::CacheKey key{};
  key[0] = 1;
  ASSERT_TRUE(store_model_snapshot(path, key, model, built->second));
  const Bytes full = read_file(path);
  ASSERT_TRUE(model.plan_edges);

  // The same entry from the parts written whole.
  const auto state = snapshot::write_model_state(model, built->second);
  ASSERT_TRUE(state);
  const Bytes engine = quelmar::encode_engine_state(*model.catalog.geometry);
  const auto& meshes = model.catalog.geometry->meshes;
  const std::uint64_t edges = plan_edge_snapshot_size(meshes, model.plan_edges.get());
  const fs::path whole_path = cache.dir / "whole.cache";
  ASSERT_TRUE(snapshot::store_cache(whole_path, key, *state, engine,
                                    {edges, [&](const snapshot::CacheSink& sink) {
                                       return write_plan_edge_snapshot(
                                           sink, meshes, model.plan_edges.get(), edges);
                                     }}));
  EXPECT_TRUE(read_file(whole_path) == full);
  fs::remove(whole_path);

  // The floor the store keeps room for is at most the engine state, and
  // most of it.
  const std::uint64_t floor = engine_state_floor(*model.catalog.geometry);
  EXPECT_LE(floor, engine.size());
  EXPECT_GT(floor, engine.size() / 2);
  const std::uint64_t parts = state->size() + engine.size();
  ASSERT_EQ(full.size(), snapshot::kCacheHeaderBytes + parts + edges);
  struct Case {
    const char* what;
    std::uint64_t limit;
    std::uint64_t stored_body;  // 0: refused
  };
  const Case cases[] = {
      {"at the limit", parts + edges, parts + edges},
      {"the edges past it", parts + edges - 1, parts},
      {"the engine state past it", parts - 1, 0},
      {"no room for the engine state's floor", state->size() + floor - 1, 0},
      {"the model state past it", state->size() - 1, 0},
      {"the floor alone past it", floor, 0},
      {"a limit of a few bytes", 10, 0},
  };
  for (const Case& c : cases) {
    fs::remove(path);
    snapshot::CacheKey old_key = key;
    old_key[1] = 1;
    ASSERT_TRUE(snapshot::store_cache(path, old_key, *state, engine));
    const Bytes old = read_file(path);
    model.plan_edges.reset();
    EXPECT_EQ(store_model_snapshot(path, key, model, built->second, c.limit), c.stored_body > 0)
        << c.what;
    EXPECT_TRUE(model.plan_edges) << c.what << ": the model keeps its edges, stored or not";
    const Bytes now = read_file(path);
    if (c.stored_body > 0) {
      EXPECT_EQ(now.size(), snapshot::kCacheHeaderBytes + c.stored_body) << c.what;
      EXPECT_TRUE(snapshot::look_up_cache(path, key)) << c.what;
    } else {
      EXPECT_TRUE(now == old) << c.what;
    }
    for (const auto& entry : fs::directory_iterator(cache.dir))
      EXPECT_EQ(entry.path(), path) << c.what;
  }
  // A cache whose folder cannot be made stores nothing; the edges are the
  // model's all the same.
  model.plan_edges.reset();
  EXPECT_FALSE(
      store_model_snapshot(path / "under-a-file" / "last-model.cache", key, model, built->second));
  EXPECT_TRUE(model.plan_edges);
}

TEST(ModelCache, SmallSourcesAndStoppedOpensLeaveTheCacheAlone) {
  const Bytes bytes = project_bytes();
  CacheDir cache;
  cache.options.min_source_bytes = bytes.size() + 1;
  auto below = open_model_cached(bytes, kProject, cache.options);
  ASSERT_TRUE(below);
  EXPECT_FALSE(fs::exists(*cache.options.path));

  cache.options.min_source_bytes = bytes.size();
  std::stop_source stop;
  stop.request_stop();
  auto stopped = open_model_cached(bytes, kProject, cache.options, stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), cancelled_load_text());
  EXPECT_FALSE(fs::exists(*cache.options.path));

  auto at_threshold = open_model_cached(bytes, kProject, cache.options);
  ASSERT_TRUE(at_threshold);
  EXPECT_TRUE(fs::exists(*cache.options.path));
}

// Entries whose file checks out (the key, the lengths, the checksum) but
// whose body is not a snapshot this program reads: another format's magic
// digit (which the lookup refuses), a model state cut short and an engine
// state of another version (which only their readers refuse). Each open
// decodes the file as if there were no entry, gives the built model, and
// replaces the entry with one the next open is restored from.
TEST(ModelCache, AnEntryThatDoesNotDecodeIsBuiltAgainAndReplaced) {
  const Bytes bytes = project_bytes();
  auto built = build_model_from_rvt(quelmar::SharedBytes(Bytes(bytes)), kProject, true, {});
  ASSERT_TRUE(built) << built.error();
  const auto program = snapshot::running_program_stamp();
  ASSERT_TRUE(program);
  const auto key = snapshot::cache_key(*program, bytes, kProject);
  ASSERT_TRUE(key);
  // A miss derives the plan edges for its store, and the model keeps them.
  built->first.plan_edges = build_plan_edges(built->first);
  auto part1 = snapshot::write_model_state(built->first, built->second);
  ASSERT_TRUE(part1) << part1.error();
  const Bytes part2 = quelmar::encode_engine_state(*built->first.catalog.geometry);

  Bytes other_digit = *part1;
  other_digit[19] = '6';
  // The magic, the pair's header and a few bytes of the model record.
  const Bytes cut(part1->begin(), part1->begin() + 30);
  Bytes other_engine = part2;
  other_engine[4] ^= 0x7F;  // the version after "RVTS"
  // The element map, read entry by entry: cut in its middle, and its first
  // element's header with one bit flipped (a text where the record was).
  // This project places nothing: the entry is written of its model with
  // elements added (refused, it is never compared with the file's).
  Model placed = built->first;
  auto elements = std::make_shared<std::map<ElementId, Element>>();
  for (ElementId id = 900; id < 905; ++id) {
    Element element(id, {});
    element.name = "стена " + std::to_string(id);
    elements->emplace(id, element);
  }
  placed.base = elements;
  auto with_elements = snapshot::write_model_state(placed, built->second);
  ASSERT_TRUE(with_elements) << with_elements.error();
  Bytes map;
  snapshot::SnapshotEncoder encoder(map, quelmar::MsgpackFieldNames::Off,
                                    snapshot::DoubleForm::Whole);
  snapshot::write_value(encoder, *elements);
  const auto map_at = static_cast<std::size_t>(
      std::search(with_elements->begin(), with_elements->end(), map.begin(), map.end()) -
      with_elements->begin());
  ASSERT_LT(map_at, with_elements->size());
  const Bytes cut_elements(
      with_elements->begin(),
      with_elements->begin() + static_cast<std::ptrdiff_t>(map_at + map.size() / 2));
  std::size_t element_at = map_at + 1;  // past the header of a map of five
  ASSERT_TRUE(snapshot::skip_msgpack_value(*with_elements, element_at));  // the first id
  ASSERT_EQ((*with_elements)[element_at] & 0xF0, 0x90);
  Bytes flipped_element = *with_elements;
  {
    // Whole, the entry with elements restores them: the damage alone refuses it.
    CacheDir cache;
    fs::create_directories(cache.dir);
    ASSERT_TRUE(snapshot::store_cache(*cache.options.path, *key, *with_elements, part2));
    auto opened = open_model_cached(bytes, kProject, cache.options);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(opened->second.from_cache);
    EXPECT_EQ(*opened->first.base, *elements);
  }
  flipped_element[element_at] ^= 0x20;
  struct Case {
    const char* what;
    Bytes part1;
    Bytes part2;
    bool looked_up;
  };
  const Case cases[] = {
      {"another magic digit", other_digit, part2, false},
      {"the model state cut short", cut, part2, true},
      {"an engine state of another version", *part1, other_engine, true},
      {"the element map cut short", cut_elements, part2, true},
      {"an element's header with a bit flipped", flipped_element, part2, true},
  };
  for (const Case& c : cases) {
    CacheDir cache;
    fs::create_directories(cache.dir);
    ASSERT_TRUE(snapshot::store_cache(*cache.options.path, *key, c.part1, c.part2)) << c.what;
    EXPECT_EQ(snapshot::look_up_cache(*cache.options.path, *key).has_value(), c.looked_up)
        << c.what;
    const Bytes stored = read_file(*cache.options.path);

    auto opened = open_model_cached(bytes, kProject, cache.options);
    ASSERT_TRUE(opened) << c.what << ": " << opened.error();
    EXPECT_FALSE(opened->second.from_cache) << c.what;
    EXPECT_TRUE(test::restored_differences(built->first, opened->first).empty()) << c.what;
    EXPECT_NE(read_file(*cache.options.path), stored) << c.what;
    auto again = open_model_cached(bytes, kProject, cache.options);
    ASSERT_TRUE(again) << c.what;
    EXPECT_TRUE(again->second.from_cache) << c.what;
  }
}

// A FIFO at the cache's path: the open neither waits for a writer nor fails.
TEST(ModelCache, AFifoAtThePathIsPassedBy) {
  const Bytes bytes = project_bytes();
  CacheDir cache;
  fs::create_directories(cache.dir);
  ASSERT_EQ(::mkfifo(cache.options.path->c_str(), 0600), 0);
  auto opened = open_model_cached(bytes, kProject, cache.options);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_FALSE(opened->second.from_cache);
  // The store replaced the FIFO with a real entry.
  EXPECT_TRUE(fs::is_regular_file(*cache.options.path));
}

// The load job with the cache's front end as its Revit builder, as the
// window runs it: the second open of the file reports 11 then 99 after its
// reading, and its model says it came from the cache.
TEST(ModelCache, TheLoadJobReopensFromTheCache) {
  CacheDir cache;
  fs::create_directories(cache.dir);
  const fs::path project = cache.dir / kProject;
  fs::copy_file(quelmar::corpus::corpus_file(kProject), project);
  const ModelCacheOptions options = cache.options;
  const RevitOpener cached = [&options](quelmar::SharedBytes bytes, std::string_view name,
                                        std::stop_token stop) {
    return open_model_cached(std::move(bytes), name, options, std::move(stop));
  };
  std::vector<LoadResult> results;
  std::vector<std::uint8_t> seen;
  for (int open = 0; open < 2; ++open) {
    LoadProgress progress;
    seen.clear();
    results.push_back(run_model_load(
        progress, project, kProject, {}, [&] { seen.push_back(progress.get()); }, {}, cached));
    ASSERT_TRUE(results.back()) << results.back().error();
  }
  EXPECT_FALSE(results[0]->stats.from_cache);
  EXPECT_TRUE(results[1]->stats.from_cache);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ((std::vector<std::uint8_t>(seen.end() - 2, seen.end())),
            (std::vector<std::uint8_t>{11, 99}));
  EXPECT_EQ(results[1]->model.path, project);
  EXPECT_TRUE(test::restored_differences(results[0]->model, results[1]->model).empty());

  // A stop request ends the job with the cancelled text, from the cache too.
  std::stop_source stop;
  stop.request_stop();
  LoadProgress progress;
  auto stopped = run_model_load(progress, project, kProject, stop.get_token(), {}, {}, cached);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), cancelled_load_text());
}

// A section without its extras trailer (one whose JSON could not be
// written): the project data, face dimensions and grid locks come from the
// file's own sections, as the build reads them, and the model is the same.
TEST(ModelCache, WithoutTheTrailerTheFileGivesTheExtras) {
  const Bytes bytes = project_bytes();
  auto built = build_model_from_rvt(quelmar::SharedBytes(Bytes(bytes)), kProject, true, {});
  ASSERT_TRUE(built) << built.error();
  const Model& model = built->first;
  Bytes part1(snapshot::kCacheModelStateMagic.begin(), snapshot::kCacheModelStateMagic.end());
  ASSERT_TRUE(snapshot::write_model_state_value(model, built->second, part1));
  const Bytes part2 = quelmar::encode_engine_state(*model.catalog.geometry);
  Bytes source = bytes;
  auto restored = snapshot::read_model_snapshot(part1, part2, source, kProject);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_TRUE(source.empty());  // taken over
  const auto differences = test::restored_differences(model, restored->model);
  EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);

  // A wrong magic, or an engine state that does not decode, leaves the
  // caller's source bytes where they were.
  Bytes other_magic = part1;
  other_magic[19] = '6';
  source = bytes;
  EXPECT_FALSE(snapshot::read_model_snapshot(other_magic, part2, source, kProject));
  Bytes broken_engine = part2;
  broken_engine[0] = 'X';
  EXPECT_FALSE(snapshot::read_model_snapshot(part1, broken_engine, source, kProject));
  EXPECT_EQ(source, bytes);
}

}  // namespace
}  // namespace dorvek
