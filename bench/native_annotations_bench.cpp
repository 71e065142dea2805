// Native annotations written in bulk, side by side with the copy edits they
// are measured against.
//
//   BM_NativeAnnotations/kind:0 the writers: 1,000 detail lines in one commit
//                      into the first floor plan of 2023_02-03_OfficeLayout,
//                      read back by the writer, and 200 grids in one commit
//                      into 2023_Revit_2023 (its office layout has no grid
//                      to copy), read back by the grid reader.
//   BM_NativeAnnotations/kind:1 the peer: the same numbers of the library's
//                      copy commands, committed per project as one journal,
//                      read back by an open and the element ids.
//
// Limit: kind 0 at most twice kind 1, at 1 and at 8 threads.

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_threads.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/native_detail_lines/detail_line_writer.hpp"
#include "quelmar/native_grids/grid_creation.hpp"
#include "quelmar/native_grids/grid_records.hpp"
#include "src/model/model.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both kinds take their amounts from these two counts: the writers through the lists built in
// workload(), the copies as the count handed to copied(). Changing one here keeps the two sides
// equal.
constexpr std::size_t kLines = 1000;
constexpr std::size_t kGrids = 200;

// The input shared by both kinds. A non-empty error means that filling stopped early or found no
// source, so the other fields may be empty or zero and must not be used.
struct Workload {
  Bytes office;  // detail lines go here
  Bytes grids;   // grids go here
  std::vector<quelmar::NewDetailLine> lines;
  std::vector<quelmar::NativeGrid> new_grids;
  std::int64_t office_source = 0;
  std::int64_t grid_source = 0;
  std::string error;
};

// Takes the first element in the map's own order that has an insert and is not pinned. The result
// 0 stands for both a failed open and no match; it cannot be mistaken for an element, since ids
// below 1 are passed over.
std::int64_t first_instance(const Bytes& bytes, const char* name) {
  auto opened = dorvek::Model::from_rvt_bytes(bytes, name);
  if (!opened) return 0;
  for (const auto& [id, e] : opened->first.elements)
    if (id >= 1 && e.insert && !opened->first.pinned.contains(id)) return id;
  return 0;
}

// The static is filled on the first call and is const afterwards, so later calls cost no file
// reading and every run starts from the same bytes.
const Workload& workload() {
  static const Workload w = [] {
    Workload out;
    out.office = quelmar::corpus::read_file_bytes(
        quelmar::corpus::corpus_file("2023_02-03_OfficeLayout.rvt"));
    out.grids =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_Revit_2023.rvt"));
    auto office = quelmar::RvtFile::open_bytes(out.office);
    auto project = quelmar::RvtFile::open_bytes(out.grids);
    if (!office || !project) {
      out.error = "the corpus projects do not open";
      return out;
    }
    auto scan = quelmar::scan_native_detail_lines(*office, false);
    auto records = quelmar::read_grid_records(*project);
    if (!scan || scan->first_plans.empty() || !records || records->grids.empty()) {
      out.error = "no floor plan or no grid to write into";
      return out;
    }
    const std::int64_t level = scan->first_plans.begin()->first;
    for (std::size_t i = 0; i < kLines; ++i) {
      const double y = static_cast<double>(i) * 0.5;
      out.lines.push_back({{0, y}, {20, y + 1}, level});
    }
    const quelmar::NativeGrid first = records->grids.front().line;
    const double dx = first.end[0] - first.start[0], dy = first.end[1] - first.start[1];
    const double length = std::hypot(dx, dy);
    for (std::size_t i = 0; i < kGrids; ++i) {
      // Starting from a copy of a grid the project already holds keeps every field that is not set
      // below.
      quelmar::NativeGrid g = first;
      // (-dy, dx) / length is the unit normal of the source grid, so each new grid is parallel to
      // it. With a source from (0, 0) to (100, 0), grid 0 lies at y = 5 and grid 199 at y = 1000;
      // the i + 1 keeps grid 0 off the source itself.
      const double at = 5.0 * static_cast<double>(i + 1);
      g.name = "N" + std::to_string(i);
      g.start = {first.start[0] - dy / length * at, first.start[1] + dx / length * at};
      g.end = {first.end[0] - dy / length * at, first.end[1] + dx / length * at};
      out.new_grids.push_back(g);
    }
    out.office_source = first_instance(out.office, "2023_02-03_OfficeLayout.rvt");
    out.grid_source = first_instance(out.grids, "2023_Revit_2023.rvt");
    if (out.office_source == 0 || out.grid_source == 0) out.error = "no instance to copy";
    return out;
  }();
  return w;
}

// One rejected line or grid fails the whole run with 0. Otherwise the result adds a grid count,
// which includes the grids already in the project, to a byte count, so it tells success from
// failure and is no number of annotations.
std::size_t written_annotations(const Workload& w) {
  auto lines = quelmar::create_native_detail_lines(w.office, w.lines);
  if (!lines || !lines->rejected.empty()) return 0;
  auto grids = quelmar::create_native_grids(w.grids, w.new_grids);
  if (!grids || !grids->rejected.empty()) return 0;
  auto file = quelmar::RvtFile::open_bytes(std::move(grids->bytes));
  if (!file) return 0;
  auto back = quelmar::read_grid_records(*file);
  return back ? back->grids.size() + lines->bytes.size() : 0;
}

// Copy i is shifted by 1 + i along the first axis, so copy 0 does not land on its source. The
// result counts all element ids of the reopened file, not the copies alone.
std::size_t copied(const Bytes& bytes, std::int64_t source, std::size_t count) {
  quelmar::EditJournal journal{"copies", {}};
  for (std::size_t i = 0; i < count; ++i)
    quelmar::push_edit_command(
        journal, quelmar::EditCommand{quelmar::edit_op::Copy{source, 1.0 + double(i), 0, 0}});
  // The journal takes its own copy of the bytes, which leaves the shared workload unchanged for
  // the next run.
  auto report = quelmar::apply_edit_journal(journal, Bytes(bytes));
  if (!report || !report->rejected.empty()) return 0;
  auto file = quelmar::RvtFile::open_bytes(std::move(report->bytes));
  if (!file) return 0;
  auto ids = quelmar::element_id_set(*file);
  return ids ? (*ids)->size() : 0;
}

void BM_NativeAnnotations(benchmark::State& state) {
  // Fetched before timed_runs, so the first call's file reading and model opening stay out of the
  // timed function.
  const Workload& w = workload();
  if (!w.error.empty()) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  const bool peer = state.range(0) == 1;
  std::size_t made = 0;
  bench_threads::timed_runs(state, static_cast<int>(state.range(1)), [&] {
    made = peer ? copied(w.office, w.office_source, kLines) + copied(w.grids, w.grid_source, kGrids)
                : written_annotations(w);
  });
  if (made == 0) state.SkipWithError("a write or its read-back failed");
  state.SetLabel(peer ? "copy commands" : "detail lines and grids");
}

}  // namespace

// The product gives four runs, with range(0) as the kind and range(1) as the thread count passed
// to timed_runs.
BENCHMARK(BM_NativeAnnotations)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
