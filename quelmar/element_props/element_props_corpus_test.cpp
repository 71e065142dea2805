#include <algorithm>
#include <atomic>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <tbb/parallel_for_each.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_props/element_props.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {
namespace {

// Over every inflated partition of every project. A header is a byte
// pattern, so a stray match in other data is possible; but where a file
// holds many (the 2026 files carry one per element), they must be real:
// ids within the element table's range, most of them listed in it (the
// others are elements the table no longer lists, in runs of consecutive ids).
TEST(ElementPropsCorpus, HeadersNameTheFilesElements) {
  const auto paths = corpus::corpus_paths();
  std::atomic<std::uint64_t> headers = 0, listed = 0;
  tbb::parallel_for_each(paths.begin(), paths.end(), [&](const std::filesystem::path& path) {
    if (path.extension() != ".rvt") return;
    auto file = RvtFile::open_path(path.string());
    if (!file) return;
    auto ids = element_ids(*file);
    if (!ids || ids->ordered.empty()) return;
    std::map<std::int64_t, std::int32_t> categories;
    for (const std::string& name : partition_stream_names(*file)) {
      auto payload = file->read_stream_payload(name, 1u << 30);
      if (!payload) continue;
      add_element_categories(inflate_partition(*payload).payload, categories);
    }
    const std::int64_t table_max = *std::ranges::max_element(ids->ordered);
    std::uint64_t in_range = 0, in_table = 0;
    for (const auto& [id, category] : categories) {
      in_range += id <= table_max ? 1 : 0;
      in_table += ids->contains(id) ? 1 : 0;
    }
    headers += categories.size();
    listed += in_table;
    if (categories.size() >= 100) {
      EXPECT_GE(in_range, categories.size() * 99 / 100) << path.filename();
      EXPECT_GE(in_table, categories.size() / 3) << path.filename();
    }
  });
  EXPECT_GT(headers.load(), 0u);
  RecordProperty("headers", std::to_string(headers.load()));
  RecordProperty("listed", std::to_string(listed.load()));
}

}  // namespace
}  // namespace quelmar
