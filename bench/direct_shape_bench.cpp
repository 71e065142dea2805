// Creating one DirectShape (a 12-triangle box with a payload) in the largest
// real project, from its bytes to the verified new bytes, beside its limit:
// twice a one-record commit of the same partition (a pin edit of an element
// whose records lie in the partition the new element goes to, also from the
// bytes to the new bytes). Both report the CPU time of every thread beside
// the wall time: the reads inflate frames on the pool, and on a busy
// machine the wall time mostly measures the wait for it.
//
// Both also on the editor's path (the file handed over, its record
// locations found when it was opened), which is what the limit is held to:
// from bytes, the creation alone needs the scan of every partition that a
// one-record commit of bytes can stop short of.
//
// Beside them, the stages a creation has and a one-record commit of bytes
// does not, each from the bytes on as a creation pays it: the scan that
// finds where every record lies (the anchor search's whole cost; the check
// that no record is stored under a new id and the commit reuse it), and a
// read-back of every record of the partition the new records went to (what
// the creation read back before it read only the runs the commit rewrote).

#include <array>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/create.hpp"
#include "quelmar/direct_shape/partition_records.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/pin_edit.hpp"

namespace {

using namespace quelmar;
namespace fs = std::filesystem;

DirectShapeRequest box() {
  DirectShapeRequest r;
  r.name = "box";
  r.category = -2000151;
  r.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  r.triangles = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                 {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  return r;
}

struct Largest {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> with_box;  // the bytes with one box created
  std::string anchor_stream;
  std::optional<PinnableElement> pin;
};

const Largest& largest() {
  static const Largest l = [] {
    Largest out;
    fs::path best;
    std::uintmax_t size = 0;
    for (const fs::path& path : corpus::corpus_paths())
      if (path.extension() == ".rvt" && fs::file_size(path) > size) {
        size = fs::file_size(path);
        best = path;
      }
    std::ifstream in(best, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), {});
    auto file = RvtFile::open_bytes(out.bytes);
    if (!file) return out;
    auto anchor = find_insertion_anchor(*file, {});
    auto locations = record_locations(*file);
    if (!anchor || !locations) return out;
    const auto at = (*locations)->find(static_cast<std::uint64_t>(*anchor), kElementFrameKind);
    if (at.empty()) return out;
    out.anchor_stream = (*locations)->streams[at.front().stream].name;
    out.pin = first_pinnable_element(*file);
    const DirectShapeRequest request = box();
    if (auto written =
            create_direct_shapes(out.bytes, std::span(&request, 1), {{0, "payload"}}, {}))
      out.with_box = std::move(written->bytes);
    return out;
  }();
  return l;
}

void BM_CreateOneDirectShape(benchmark::State& state) {
  const Largest& l = largest();
  const DirectShapeRequest request = box();
  for (auto _ : state) {
    auto written = create_direct_shapes(l.bytes, std::span(&request, 1), {{0, "payload"}}, {});
    if (!written) {
      state.SkipWithError(written.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(written->bytes.data());
  }
  state.SetLabel(l.anchor_stream);
}
BENCHMARK(BM_CreateOneDirectShape)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The limit's unit: a one-record commit in the same partition.
void BM_OneRecordCommitOfThatPartition(benchmark::State& state) {
  const Largest& l = largest();
  if (!l.pin || l.pin->stream != l.anchor_stream) {
    state.SkipWithError("no pinnable element in the partition new elements go to");
    return;
  }
  for (auto _ : state) {
    std::vector<RecordEdit> edits;
    edits.push_back(set_pinned_record_edit(static_cast<std::int64_t>(l.pin->id), !l.pin->locked));
    auto report = apply_record_edits(l.bytes, std::move(edits));
    if (!report || report->applied.empty()) {
      state.SkipWithError("the pin edit did not commit");
      return;
    }
    benchmark::DoNotOptimize(report->bytes.data());
  }
  state.SetLabel(l.pin->stream);
}
BENCHMARK(BM_OneRecordCommitOfThatPartition)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Both again on the editor's path: the project opened once, with its class
// table and where its records lie read when it was opened (outside the
// timing), then handed over to the creation or the commit, which write its
// bytes in place.
std::optional<RvtFile> opened_as_the_editor_holds_it(benchmark::State& state, const Largest& l) {
  state.PauseTiming();
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(l.bytes));
  if (!file || !class_table(*file) || !record_locations(*file)) {
    state.SkipWithError("the project's records cannot be located");
    return std::nullopt;
  }
  state.ResumeTiming();
  return std::move(*file);
}

void BM_CreateOneDirectShapeHandedOver(benchmark::State& state) {
  const Largest& l = largest();
  const DirectShapeRequest request = box();
  for (auto _ : state) {
    auto file = opened_as_the_editor_holds_it(state, l);
    if (!file) return;
    auto written =
        create_direct_shapes(std::move(*file), std::span(&request, 1), {{0, "payload"}}, {});
    if (!written) {
      state.SkipWithError(written.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(written->bytes.data());
  }
  state.SetLabel(l.anchor_stream);
}
BENCHMARK(BM_CreateOneDirectShapeHandedOver)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_OneRecordCommitOfThatPartitionHandedOver(benchmark::State& state) {
  const Largest& l = largest();
  if (!l.pin || l.pin->stream != l.anchor_stream) {
    state.SkipWithError("no pinnable element in the partition new elements go to");
    return;
  }
  for (auto _ : state) {
    auto file = opened_as_the_editor_holds_it(state, l);
    if (!file) return;
    std::vector<RecordEdit> edits;
    edits.push_back(set_pinned_record_edit(static_cast<std::int64_t>(l.pin->id), !l.pin->locked));
    auto report = commit_record_edits(std::move(*file), {.edits = std::move(edits)});
    if (!report || report->applied.empty()) {
      state.SkipWithError("the pin edit did not commit");
      return;
    }
    benchmark::DoNotOptimize(report->bytes.data());
  }
  state.SetLabel(l.pin->stream);
}
BENCHMARK(BM_OneRecordCommitOfThatPartitionHandedOver)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The scan behind the anchor search, on a file just opened.
void BM_StageRecordLocations(benchmark::State& state) {
  const Largest& l = largest();
  for (auto _ : state) {
    auto file = RvtFile::open_bytes(l.bytes);
    if (!file) {
      state.SkipWithError(file.error().display().c_str());
      return;
    }
    auto locations = record_locations(*file);
    if (!locations) {
      state.SkipWithError(locations.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(locations->get());
  }
}
BENCHMARK(BM_StageRecordLocations)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Every record of the partition the box went to, read back from the new
// bytes: the cost the creation's check no longer pays.
void BM_StageReadBackOfThatPartition(benchmark::State& state) {
  const Largest& l = largest();
  if (l.with_box.empty()) {
    state.SkipWithError("the box was not created");
    return;
  }
  constexpr std::array<std::uint32_t, 3> kinds = {kPlainFrameKind, kElementFrameKind,
                                                  kGraphicsFrameKind};
  const std::array<std::string, 1> only = {l.anchor_stream};
  for (auto _ : state) {
    auto file = RvtFile::open_bytes(l.with_box);
    if (!file) {
      state.SkipWithError(file.error().display().c_str());
      return;
    }
    std::size_t records = 0;
    auto read = for_each_partition_record(
        *file, commit_id_width(*file), kinds,
        [&](const PartitionRecord&) {
          ++records;
          return true;
        },
        only);
    if (!read) {
      state.SkipWithError(read.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetLabel(l.anchor_stream);
}
BENCHMARK(BM_StageReadBackOfThatPartition)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
