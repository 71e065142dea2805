// Every real project opened twice through the cache with no size threshold:
// the first open builds it and stores a snapshot, the second is served by
// the snapshot and gives the model the build gave.

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model_cache/model_cache_test_support.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> projects() {
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt") || name.ends_with(".rfa") || name.ends_with(".rft"))
      out.push_back(name);
  return out;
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
    test::ProgressLog progress;
    auto second = open_model_cached(bytes, name, options);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->second.from_cache);
    EXPECT_EQ(progress.reports, (std::vector<std::uint8_t>{11, 99}));
    EXPECT_EQ(second->second.geometry_ms, first->second.geometry_ms);
    EXPECT_EQ(second->second.catalogs_ms, first->second.catalogs_ms);
    const auto differences = test::restored_differences(first->first, second->first);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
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
