// Floor offsets written into 2023_02-03_OfficeLayout, side by side with as
// many one-record commits of the same floor.
//
//   BM_FloorOffsets/kind:0 the writer: 40 offsets of floor 305873 in turn,
//                      each in the bytes the one before it wrote, with the
//                      record index that write handed on, as a save hands
//                      it from floor to floor (profile proof, dependency
//                      scan, pinned commit and the writer's own read-back
//                      of the project).
//   BM_FloorOffsets/kind:1 the peer: 40 commits of one record each (the
//                      floor pinned and unpinned in turn), each read back
//                      by the commit as every commit is.
//   BM_OffsetTrial/kind:0 the trial an offset typed in the window runs:
//                      the whole save with the new offset, bytes dropped.
//   BM_OffsetTrial/kind:1 the peer: one save of the model holding that
//                      offset.
//
//   BM_Ungroup/kind:0  the placed model group of 2019_LittleHouse and of
//                      2021_LittleHouse dissolved, each from the stored
//                      project, 10 rounds (the writer's two commits and
//                      its read-back of the groups).
//   BM_Ungroup/kind:1  the peer: as many one-record commits of the same
//                      projects (the group's first member pinned).
//
//   BM_UngroupAndPlace/kind:0  both projects' placed model groups placed
//                      again and dissolved, 10 rounds: a copy of the
//                      placement is placed on free copies of its members
//                      (made before the clock starts), and the placement
//                      it was copied from is dissolved.
//   BM_UngroupAndPlace/kind:1  the peer: one one-record commit per project
//                      and round, as BM_Ungroup's.
//   BM_UngroupAndPlace/kind:2  the placements alone, on the same bytes.
//   Under callgrind, --toggle-collect='*group_rounds*' counts the rounds
//   of any of the three kinds alone, without reading the projects and
//   making the copies.
//
// Limits: BM_FloorOffsets kind 0 at most twice kind 1; BM_OffsetTrial kind
// 0 at most 1.5 times kind 1; BM_UngroupAndPlace kind 0 at most 3 times
// kind 1 (BM_Ungroup measures the dissolving alone).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_threads.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/floor_offset.hpp"
#include "quelmar/native_groups/free_copies_test_support.hpp"
#include "quelmar/native_groups/place_group.hpp"
#include "quelmar/native_groups/project_groups.hpp"
#include "quelmar/native_groups/ungroup.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "src/model/save/floor_offset_trial.hpp"
#include "src/model/save/save_native.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWrites = 40;
constexpr std::int64_t kFloor = 305873;
constexpr const char* kProject = "2023_02-03_OfficeLayout.rvt";

const Bytes& project() {
  static const Bytes bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject));
  return bytes;
}

std::size_t floor_offsets() {
  quelmar::SharedBytes bytes{Bytes(project())};
  // As a save hands it from one floor to the next: each write finds the
  // floor through the index of the bytes the one before it wrote.
  quelmar::SegmentIndexCarry carry;
  std::size_t made = 0;
  for (int i = 0; i < kWrites; ++i) {
    auto written =
        quelmar::set_floor_offset(bytes, kFloor, (i % 2 == 0 ? 1.0 : -0.5) + i * 1e-3, carry);
    if (!written) return 0;
    bytes = std::move(*written);
    ++made;
  }
  return made;
}

std::size_t one_record_commits() {
  Bytes bytes = project();
  std::size_t made = 0;
  for (int i = 0; i < kWrites; ++i) {
    std::vector<quelmar::RecordEdit> edits;
    edits.push_back(quelmar::set_pinned_record_edit(kFloor, i % 2 == 0));
    auto report = quelmar::apply_record_edits(std::move(bytes), std::move(edits));
    if (!report || report->applied.size() != 1) return 0;
    bytes = std::move(report->bytes);
    ++made;
  }
  return made;
}

void BM_FloorOffsets(benchmark::State& state) {
  const bool peer = state.range(0) == 1;
  std::size_t made = 0;
  bench_threads::timed_runs(state, 8,
                            [&] { made = peer ? one_record_commits() : floor_offsets(); });
  if (made != kWrites) state.SkipWithError("a write or its read-back failed");
  state.SetLabel(peer ? "one-record commits" : "floor offsets");
}

void BM_OffsetTrial(benchmark::State& state) {
  static const dorvek::Model model = [] {
    auto opened = dorvek::Model::from_rvt_bytes(project(), kProject);
    return opened ? std::move(opened->first) : dorvek::Model{};
  }();
  const auto stored = model.floor_level_offset(kFloor);
  if (!stored) return state.SkipWithError("the floor does not read");
  const std::map<dorvek::ElementId, double> offsets{{kFloor, *stored + 1.0}};
  static const dorvek::Model holding = [&] {
    dorvek::Model m = model;
    m.floor_offsets = offsets;
    return m;
  }();
  const bool peer = state.range(0) == 1;
  bool ok = true;
  bench_threads::timed_runs(state, 8, [&] {
    if (peer) {
      auto saved = dorvek::save_native(holding);
      ok = ok && saved && saved->unwritable.empty();
    } else {
      ok = ok && dorvek::floor_offset_trial_save(model, offsets).has_value();
    }
  });
  if (!ok) state.SkipWithError("the save refused the offset");
  state.SetLabel(peer ? "one save" : "offset trial");
}

struct PlacedGroup {
  const char* file;
  std::int64_t group;
  std::int64_t member;  // its first member
};
constexpr PlacedGroup kGroups[] = {{"2019_LittleHouse.rvt", 131567, 131217},
                                   {"2021_LittleHouse.rvt", 131567, 131217}};
constexpr int kUngroupRounds = 10;

void BM_Ungroup(benchmark::State& state) {
  static const std::vector<Bytes> projects = [] {
    std::vector<Bytes> out;
    for (const PlacedGroup& g : kGroups)
      out.push_back(quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(g.file)));
    return out;
  }();
  const bool peer = state.range(0) == 1;
  bool ok = true;
  bench_threads::timed_runs(state, 8, [&] {
    for (int round = 0; round < kUngroupRounds; ++round)
      for (std::size_t k = 0; k < std::size(kGroups); ++k) {
        if (peer) {
          std::vector<quelmar::RecordEdit> edits;
          edits.push_back(quelmar::set_pinned_record_edit(kGroups[k].member, round % 2 == 0));
          auto report = quelmar::apply_record_edits(Bytes(projects[k]), std::move(edits));
          ok = ok && report && report->applied.size() == 1;
        } else {
          ok = ok && quelmar::ungroup_model_group(Bytes(projects[k]), kGroups[k].group).has_value();
        }
      }
  });
  if (!ok) state.SkipWithError("an ungrouping or a commit failed");
  state.SetLabel(peer ? "one-record commits" : "ungroupings");
}

// Each project with free copies of its placed group's members, 10 ft off,
// and that group.
struct GroupRound {
  Bytes bytes;
  std::int64_t donor = 0;
  std::vector<std::int64_t> copies;
};

// The rounds of one run of BM_UngroupAndPlace, of kind 0, 1 or 2. Not
// inlined, so that a run under callgrind can count it alone
// (--toggle-collect='*group_rounds*').
[[gnu::noinline]] bool group_rounds(int kind, const std::vector<GroupRound>& prepared) {
  bool ok = true;
  for (int round = 0; round < kUngroupRounds; ++round)
    for (std::size_t k = 0; k < std::size(kGroups); ++k) {
      if (kind == 1) {
        std::vector<quelmar::RecordEdit> edits;
        edits.push_back(quelmar::set_pinned_record_edit(kGroups[k].member, round % 2 == 0));
        auto report = quelmar::apply_record_edits(Bytes(prepared[k].bytes), std::move(edits));
        ok = ok && report && report->applied.size() == 1;
      } else if (kind == 2) {
        ok = ok && quelmar::place_model_group(Bytes(prepared[k].bytes), prepared[k].donor,
                                              prepared[k].copies)
                       .has_value();
      } else {
        // As a save runs them: the groups are read once, and each writer
        // hands on the reading its check made of what it wrote.
        auto project = quelmar::GroupedProject::read(Bytes(prepared[k].bytes));
        if (!project) {
          ok = false;
          continue;
        }
        auto placed =
            quelmar::place_model_group(std::move(*project), prepared[k].donor, prepared[k].copies);
        ok =
            ok && placed &&
            quelmar::ungroup_model_group(std::move(placed->project), prepared[k].donor).has_value();
      }
    }
  return ok;
}

void BM_UngroupAndPlace(benchmark::State& state) {
  static const std::vector<Bytes> projects = [] {
    std::vector<Bytes> out;
    for (const PlacedGroup& g : kGroups)
      out.push_back(quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(g.file)));
    return out;
  }();
  static const std::vector<GroupRound> prepared = [] {
    std::vector<GroupRound> out;
    for (std::size_t k = 0; k < std::size(kGroups); ++k) {
      auto read = quelmar::read_project_groups(quelmar::SharedBytes(Bytes(projects[k])),
                                               quelmar::ReadLimits{});
      if (!read) return std::vector<GroupRound>{};
      for (const quelmar::ModelGroup& g : read->groups) {
        if (g.id != kGroups[k].group) continue;
        auto copies = quelmar::testing::with_free_copies(projects[k], g, {10, 0, 0});
        out.push_back({std::move(copies.bytes), g.id, std::move(copies.copies)});
      }
    }
    return out;
  }();
  if (prepared.size() != std::size(kGroups) ||
      std::ranges::any_of(prepared, [](const GroupRound& r) { return r.bytes.empty(); })) {
    state.SkipWithError("the free copies were not made");
    return;
  }
  const int kind = static_cast<int>(state.range(0));
  bool ok = true;
  bench_threads::timed_runs(state, 8, [&] { ok = group_rounds(kind, prepared) && ok; });
  if (!ok) state.SkipWithError("a placement, an ungrouping or a commit failed");
  state.SetLabel(kind == 1   ? "one-record commits"
                 : kind == 2 ? "placements"
                             : "placements and ungroupings");
}

}  // namespace

BENCHMARK(BM_UngroupAndPlace)
    ->ArgsProduct({{0, 1, 2}})
    ->ArgNames({"kind"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Ungroup)
    ->ArgsProduct({{0, 1}})
    ->ArgNames({"kind"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FloorOffsets)
    ->ArgsProduct({{0, 1}})
    ->ArgNames({"kind"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_OffsetTrial)
    ->ArgsProduct({{0, 1}})
    ->ArgNames({"kind"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
