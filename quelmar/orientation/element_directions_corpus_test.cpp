#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for_each.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/orientation/element_directions.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {
namespace {

// Every inflated partition of every project, scanned for the element ids of
// its element table: the chunked scan on the pool gives the counts of the
// one-range scan, and so does the search one offset at a time that a
// negative id beside them (which no partition holds) makes, where the scan
// otherwise looks up only the offsets whose bytes can hold an id. The ids
// found are the table's, with codes in a quarter turn.
TEST(ElementDirectionsCorpus, ChunkedScanEqualsOneRangeOnEveryPartition) {
  const auto paths = corpus::corpus_paths();
  std::atomic<std::uint64_t> partitions = 0, elements_with_directions = 0, scanned_bytes = 0;
  tbb::parallel_for_each(paths.begin(), paths.end(), [&](const std::filesystem::path& path) {
    if (path.extension() != ".rvt") return;
    auto file = RvtFile::open_path(path.string());
    if (!file) return;  // the container tests report files that do not open
    auto ids = element_ids(*file);
    if (!ids) return;
    const auto filter = ElementIdFilter::from_ids(ids->ordered);
    if (!filter) return;
    std::vector<std::int64_t> with_negative = ids->ordered;
    with_negative.push_back(-0x0123'4567'89AB'CDEF);
    const auto by_offset = ElementIdFilter::from_ids(with_negative);
    for (const std::string& name : partition_stream_names(*file)) {
      auto payload = file->read_stream_payload(name, 1u << 30);
      if (!payload) continue;
      const InflatedPartition inflated = inflate_partition(*payload);
      const ByteRange whole{0, inflated.payload.size()};
      DirectionMap single;
      filter->scan_ranges(inflated.payload, {&whole, 1}, kDirectionWindowBytes, single);
      const DirectionMap chunked = scan_partition_directions(inflated.payload, *filter);
      EXPECT_EQ(chunked, single) << path.filename() << " " << name;
      DirectionMap offset_by_offset;
      by_offset->scan_ranges(inflated.payload, {&whole, 1}, kDirectionWindowBytes,
                             offset_by_offset);
      EXPECT_EQ(offset_by_offset, single) << path.filename() << " " << name;
      for (const auto& [id, histogram] : single) {
        EXPECT_TRUE(ids->contains(id));
        for (const auto& [code, count] : histogram) {
          EXPECT_GE(code, 0);
          EXPECT_LT(code, 9000);
          EXPECT_GT(count, 0u);
        }
      }
      partitions += 1;
      elements_with_directions += single.size();
      scanned_bytes += inflated.payload.size();
    }
  });
  EXPECT_GT(partitions.load(), 0u);
  EXPECT_GT(elements_with_directions.load(), 0u);
  RecordProperty("partitions", std::to_string(partitions.load()));
  RecordProperty("elements_with_directions", std::to_string(elements_with_directions.load()));
  RecordProperty("scanned_bytes", std::to_string(scanned_bytes.load()));
}

}  // namespace
}  // namespace quelmar
