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

#include "quelmar/base/sorted_id_map.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using partitions_testing::Bytes;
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
  SortedIdMap<std::int64_t> categories;
  std::unordered_set<std::int64_t> plain_seen;

  explicit Decided(const GeometryScan& scan)
      : hidden(scan.hidden),
        hidden_masses(scan.hidden_masses),
        categories(SortedIdMap<std::int64_t>::first_of_each(scan.element_category)),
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

// What the graphics records a scan took gave.
struct GraphicsTaken {
  std::uint64_t records = 0, errors = 0;
  std::vector<std::int64_t> with_graphics;
  explicit GraphicsTaken(const GeometryScan& scan)
      : records(scan.graphics_records), errors(scan.graphics_errors) {
    for (const std::int64_t id : {1, 2, 3, 5, 6})
      if (scan.graphics.contains(id)) with_graphics.push_back(id);
  }
  friend bool operator==(const GraphicsTaken&, const GraphicsTaken&) = default;
};

// The graphics chunks of runs of frames, handed on one at a time: an
// element's first copy in a run is the one taken, whether it reads or not,
// and its later copies in the run are not (the first's error counts once,
// and a later copy that would read gives no graphics); a new run, which the
// caller tells by emptying its set, takes every element again. As the
// one-call pass over the same runs decides, however the runs fall into
// chunks and however many chunks wait at once.
TEST(DeferredRecordPasses, GraphicsChunksTakeAnElementsFirstCopyInEachRun) {
  // A graphics class with one field: a record that stores it reads, one
  // cut short before it does not.
  testing::TableBuilder b;
  b.add("Element", {});
  const std::uint16_t grep = b.add("GRep", {testing::field("m_x", testing::type_word(4))});
  const auto table = std::make_shared<const ClassTable>(b.build());
  const unsigned width = element_id_width(*table);
  DecodedRecord graphics;
  graphics.objects.push_back({std::nullopt, Object{grep, {testing::named("m_x", av::Int{7})}}});
  const auto reads = encode_record_body(*table, OverrideLengths{}, graphics).value_or(Bytes{});
  ASSERT_FALSE(reads.empty());
  const Bytes fails(reads.begin(), reads.begin() + 2);
  const auto good = [&](std::uint64_t id) { return RecordSpec{id, reads}; };
  const auto bad = [&](std::uint64_t id) { return RecordSpec{id, fails}; };
  // Element 2's first copy fails and its second would read; 5's first copy
  // in the first run fails, in the second it reads.
  const std::vector<std::vector<RecordSpec>> runs = {
      {good(1), bad(2), bad(5), good(2), good(3), bad(2)},
      {good(2), good(5), good(1), good(5), bad(6)},
  };
  struct Case {
    const char* what;
    std::size_t per_chunk;  // records per chunk
  };
  const Case cases[] = {{"a chunk per run", 100}, {"a chunk per record", 1}, {"chunks of two", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run's chunks, their bytes and their records.
    std::vector<std::vector<std::shared_ptr<const Bytes>>> chunks(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
      for (std::size_t at = 0; at < runs[r].size(); at += c.per_chunk) {
        const std::span<const RecordSpec> part(runs[r].data() + at,
                                               std::min(c.per_chunk, runs[r].size() - at));
        chunks[r].push_back(
            std::make_shared<const Bytes>(partitions_testing::record_run(part, width, false)));
      }
    auto one_call = GeometryScan::create(table);
    ASSERT_TRUE(one_call);
    for (const auto& run : chunks) {
      ElementIdWords run_seen;
      for (const auto& chunk : run)
        graphics_record_pass(*one_call, *chunk, scan_tagged_records(*chunk, width), run_seen);
    }
    const GraphicsTaken expected(*one_call);
    EXPECT_EQ(expected.errors, 3u) << "the fixture's failing first copies";
    EXPECT_EQ(expected.with_graphics, (std::vector<std::int64_t>{1, 2, 3, 5}));
    for (const int threads : {1, 8}) {
      for (const std::size_t window : {1u, 4u}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, window " << window);
        auto deferred_scan = GeometryScan::create(table);
        ASSERT_TRUE(deferred_scan);
        tbb::task_arena(threads).execute([&] {
          DeferredRecordPasses deferred(*deferred_scan, window, std::size_t{1} << 20);
          for (const auto& run : chunks) {
            bool run_starts = true;
            for (const auto& chunk : run) {
              const std::vector<RecordSpan> records = scan_tagged_records(*chunk, width);
              deferred.add_graphics({chunk, *chunk, nullptr, nullptr}, records, run_starts);
              run_starts = false;
            }
          }
          deferred.finish();
        });
        EXPECT_EQ(GraphicsTaken(*deferred_scan), expected);
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
