// The plain pass handed its chunks one at a time: selected against the scan
// as the partition's plain records found it, decoded on the pool and merged
// in the order the chunks came, it must decide every record as the one-call
// pass over the same chunks does, however the records fall into chunks and
// however many wait at once.

#include "quelmar/grep_mesh/deferred_record_passes.hpp"

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using partitions_testing::RecordSpec;

constexpr std::int64_t kFurniture = -2000080, kWalls = -2000011, kAreas = -2003200,
                       kMass = -2003400;

struct Fixture {
  testing::HeaderRecords headers;
  unsigned width = element_id_width(*headers.table);

  RecordSpec record(std::uint64_t id, std::int64_t category, std::int64_t family = -1) const {
    return {id, headers.body(category, family)};
  }

  // Instances that may move (8 decided in an earlier partition), elements
  // with graphics (13 hidden already), 12 both.
  GeometryScan scan() const {
    auto scan = GeometryScan::create(headers.table);
    EXPECT_TRUE(scan);
    for (const std::int64_t id : {5, 6, 8, 10, 12, 15}) scan->movable[id] = {1, 2, 3, 0};
    scan->plain_seen.insert(8);
    for (const std::int64_t id : {7, 9, 12, 13}) scan->graphics[id] = GrepBuild{};
    scan->hidden.insert(13);
    return std::move(*scan);
  }
};

// What the plain records decided.
struct Decided {
  std::vector<std::int64_t> movable;
  std::unordered_set<std::int64_t> hidden;
  std::map<std::int64_t, std::int64_t> hidden_masses;
  std::map<std::int64_t, std::int64_t> categories;
  std::unordered_set<std::int64_t> plain_seen;

  explicit Decided(const GeometryScan& scan)
      : hidden(scan.hidden),
        hidden_masses(scan.hidden_masses),
        categories(scan.element_category),
        plain_seen(scan.plain_seen) {
    for (const auto& [id, placement] : scan.movable) movable.push_back(id);
  }
  friend bool operator==(const Decided&, const Decided&) = default;
};

TEST(DeferredRecordPasses, PlainChunksDecideAsTheOneCallPassInAnyChunking) {
  const Fixture f;
  // Record order across the chunks; a chunking cuts it into chunks.
  // 15's first record names no category: its second, of an instance
  // already decided, is not looked at.
  const RecordSpec no_category{15, partitions_testing::record_body(1, 12, 3)};
  const std::vector<RecordSpec> records = {
      f.record(5, kFurniture),      f.record(6, kWalls), f.record(7, kAreas),
      f.record(10, kFurniture, 44), no_category,         f.record(12, kMass),
      f.record(5, kWalls),          f.record(7, kMass),  f.record(9, kWalls),
      f.record(9, kMass),           f.record(8, kWalls), f.record(15, kWalls),
      f.record(12, kWalls),         f.record(13, kMass), f.record(6, kFurniture),
      f.record(14, kWalls),
  };

  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;  // records per chunk, in order
    // A chunk of bytes that do not read as records after chunk k.
    std::optional<std::size_t> damaged_after;
  };
  const Case cases[] = {
      {"one chunk", {16}, std::nullopt},
      {"a chunk per record", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, std::nullopt},
      {"two records of one id in one chunk", {6, 4, 6}, std::nullopt},
      {"two records of one id in chunks one after the other", {9, 1, 6}, std::nullopt},
      {"empty chunks between", {0, 3, 0, 0, 7, 0, 6, 0}, std::nullopt},
      {"a damaged chunk between", {4, 7, 5}, 1},
  };
  const auto chunks_of = [&](const Case& c) {
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> chunks;
    std::size_t at = 0;
    for (std::size_t k = 0; k < c.sizes.size(); ++k) {
      const std::span<const RecordSpec> part(records.data() + at, c.sizes[k]);
      at += c.sizes[k];
      chunks.push_back(std::make_shared<const std::vector<std::uint8_t>>(
          partitions_testing::record_run(part, f.width, true)));
      if (c.damaged_after == k)
        chunks.push_back(std::make_shared<const std::vector<std::uint8_t>>(
            quelmar::testing::random_bytes(300, 17)));
    }
    EXPECT_EQ(at, records.size());
    return chunks;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chunks = chunks_of(c);
    GeometryScan one_call = f.scan();
    for (const auto& chunk : chunks)
      plain_record_pass(one_call, *chunk, scan_plain_records(*chunk, f.width));
    const Decided expected(one_call);
    EXPECT_TRUE(expected.hidden.contains(7)) << "the fixture hides an element";
    EXPECT_FALSE(expected.movable.empty()) << "the fixture keeps an instance movable";

    for (const int threads : {1, 8}) {
      for (const std::size_t window : {1u, 2u, 64u}) {
        for (const bool found_on_pool : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << threads << " threads, window " << window
                       << (found_on_pool ? ", records found on the pool" : ""));
          GeometryScan deferred_scan = f.scan();
          tbb::task_arena(threads).execute([&] {
            DeferredRecordPasses deferred(deferred_scan, window, std::size_t{1} << 20);
            std::vector<std::vector<RecordSpan>> found(chunks.size());
            for (std::size_t k = 0; k < chunks.size(); ++k) {
              const SharedChunk chunk{chunks[k], *chunks[k], nullptr, nullptr};
              if (found_on_pool) {
                deferred.add_plain(chunk, [&](std::span<const std::uint8_t> bytes) {
                  return scan_plain_records(bytes, f.width);
                });
              } else {
                found[k] = scan_plain_records(*chunks[k], f.width);
                deferred.add_plain(chunk, found[k]);
              }
            }
            deferred.finish();
          });
          EXPECT_EQ(Decided(deferred_scan), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
