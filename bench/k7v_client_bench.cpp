// The editor's own work in a native wall cut, against a bridge that answers
// at once, on the Revit 2023 project of the corpus with the most walls: the
// tag commit, the exchange and the restore commit, the check of the returned
// opening and the native-addition commit, twenty cuts a run. Side by side,
// its limit's base: twenty plain saves of the same project (one parameter
// edit of the same wall, the editor's whole native save).
//
// No real file holds an opening Revit 2023 cut, so Revit's part is played by
// copying one of the project's walls under a new id: the returned document
// then holds a new element, the restore takes its tag out, the check reads
// it (and refuses it: it is no opening), and the commit takes it as the
// addition, re-reading the model as it would for a real opening.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/base/units.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/native_rect_openings/rect_opening_check.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "src/app/mcp_live/issues/review_opening.hpp"
#include "src/app/mcp_live/k7v/k7v_fake_bridge_test_support.hpp"
#include "src/app/mcp_live/k7v/k7v_scripted_bridge_test_support.hpp"
#include "src/app/mcp_live/k7v/native_wall_cut.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/native_hosted_wall_copy/prepared_opening.hpp"
#include "src/model/save/save_native.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using dorvek::ElementId;
using dorvek::Model;

constexpr int kCuts = 20;
using quelmar::kMetresPerFoot;

// `bytes` with a copy of wall `source` under the file's next free id.
std::optional<std::pair<std::int64_t, Bytes>> with_copied_wall(const Bytes& bytes,
                                                               std::int64_t source) {
  auto file = quelmar::RvtFile::open_bytes(bytes);
  if (!file) return std::nullopt;
  auto next = quelmar::next_free_element_id(*file);
  auto records = quelmar::stored_element_records(*file, source);
  if (!next || !records || records->empty()) return std::nullopt;
  quelmar::CommitRequest commit;
  for (const auto& [kind, record] : *records) {
    quelmar::RecordEdit copy;
    copy.new_record_id = static_cast<std::uint64_t>(*next);
    copy.label = "copy";
    copy.element_id = static_cast<std::uint64_t>(source);
    copy.record_kind = static_cast<std::uint8_t>(kind - quelmar::kPlainFrameKind);
    copy.edit_fn = quelmar::copy_edit_wrapper(quelmar::no_change_edit, source, *next);
    commit.edits.push_back(std::move(copy));
  }
  auto report = quelmar::commit_record_edits(Bytes(bytes), std::move(commit));
  if (!report || !report->rejected.empty()) return std::nullopt;
  return std::pair{*next, std::move(report->bytes)};
}

struct Project {
  std::string name;
  Bytes source;
  std::optional<Model> model;
  ElementId wall = 0;   // the wall cut
  ElementId donor = 0;  // the wall whose copy stands in for the opening
  std::int64_t new_id = 0;
  dorvek::NativeCutRequest request;
  dorvek::testing::Script script;
};

// The Revit 2023 project with the most walls the native path takes, and its
// first such wall.
Project* project() {
  static std::optional<Project> chosen = []() -> std::optional<Project> {
    std::optional<Project> best;
    std::size_t most = 0;
    for (const auto& path : quelmar::corpus::corpus_paths()) {
      const std::string name = path.filename().string();
      if (!name.starts_with("2023_") || path.extension() != ".rvt") continue;
      Bytes bytes = quelmar::corpus::read_file_bytes(path);
      auto opened = Model::from_rvt_bytes(bytes, name);
      if (!opened) continue;
      const Model& m = opened->first;
      std::vector<ElementId> walls;
      for (const auto& [id, element] : m.elements)
        if (id > 0 && element.wall_line && !dorvek::takes_drafted_path(m, id) &&
            dorvek::wall_frame(m, id))
          walls.push_back(id);
      if (walls.size() < 2 || walls.size() <= most) continue;
      most = walls.size();
      Project p;
      p.name = name;
      p.source = std::move(bytes);
      p.model = std::move(opened->first);
      p.wall = walls.front();
      p.donor = walls.back();
      best = std::move(p);
    }
    if (!best) return std::nullopt;
    Project& p = *best;
    const Model& m = *p.model;
    const auto frame = dorvek::wall_frame(m, p.wall);
    const double base = frame->start[2] * kMetresPerFoot;
    const double height = m.element(p.wall)->wall_line->height * kMetresPerFoot;
    const double half = frame->thickness * kMetresPerFoot / 2;
    auto& s = p.script;
    s.wall = p.wall;
    s.start = {frame->start[0] * kMetresPerFoot, frame->start[1] * kMetresPerFoot, base};
    s.end = {frame->end[0] * kMetresPerFoot, frame->end[1] * kMetresPerFoot, base};
    s.min = {std::min(s.start[0], s.end[0]) - half, std::min(s.start[1], s.end[1]) - half, base};
    s.max = {std::max(s.start[0], s.end[0]) + half, std::max(s.start[1], s.end[1]) + half,
             base + height};
    auto copied = with_copied_wall(p.source, p.donor);
    if (!copied) return std::nullopt;
    p.new_id = copied->first;
    s.opening_id = std::to_string(p.new_id);
    p.request.wall_id = p.wall;
    p.request.centre_x = (s.start[0] + s.end[0]) / 2;
    p.request.centre_y = (s.start[1] + s.end[1]) / 2;
    p.request.width = std::min(0.9, std::hypot(s.end[0] - s.start[0], s.end[1] - s.start[1]) / 3);
    p.request.height = std::min(2.1, height / 2);
    p.request.bottom = base;
    return best;
  }();
  return chosen ? &*chosen : nullptr;
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void BM_NativeCutClientWork(benchmark::State& state) {
  Project* p = project();
  if (!p) {
    state.SkipWithError("no Revit 2023 corpus project with two native walls");
    return;
  }
  state.SetLabel(p->name);
  dorvek::testing::K7vPortLock lock;
  dorvek::testing::Script script = p->script;
  // Revit's own work, precomputed where it can be: the returned document is
  // the working copy with the donor's copy, written by the fake.
  script.after_detach = [&](const fs::path& compact) {
    std::ifstream in(compact, std::ios::binary);
    const Bytes working((std::istreambuf_iterator<char>(in)), {});
    if (auto copied = with_copied_wall(working, p->donor)) write_bytes(compact, copied->second);
  };
  dorvek::testing::FakeK7vBridge bridge(
      [&](const dorvek::testing::FakeK7vRequest& r) { return dorvek::testing::answer(script, r); });
  const quelmar::RectOpeningRequest asked{
      p->request.centre_x / kMetresPerFoot, p->request.centre_y / kMetresPerFoot,
      p->request.width / kMetresPerFoot, p->request.height / kMetresPerFoot,
      p->request.bottom / kMetresPerFoot};
  for (auto _ : state) {
    for (int i = 0; i < kCuts; ++i) {
      script.reviews = 0;
      auto cut = dorvek::cut_native_opening_via_k7v(p->source, p->request);
      if (!cut) {
        state.SkipWithError(cut.error().c_str());
        return;
      }
      benchmark::DoNotOptimize(
          quelmar::verify_native_rect_opening(cut->bytes, p->wall, cut->opening_id, asked));
      state.PauseTiming();
      Model model = *p->model;
      state.ResumeTiming();
      dorvek::PreparedNativeOpening prepared;
      prepared.baseline_length = p->source.size();
      prepared.baseline_crc = quelmar::crc32(p->source);
      prepared.host_wall = p->wall;
      prepared.new_opening = cut->opening_id;
      prepared.result = quelmar::SharedBytes(std::move(cut->bytes));
      auto committed =
          model.commit_native_addition(dorvek::prepared_opening_addition(std::move(prepared)));
      if (!committed) {
        state.SkipWithError(committed.error().c_str());
        return;
      }
      state.PauseTiming();
      model = Model();
      state.ResumeTiming();
    }
  }
  state.counters["cuts"] = kCuts;
}
BENCHMARK(BM_NativeCutClientWork)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit's base: the editor's native save of one parameter edit of the
// same wall, twenty times.
void BM_PlainSaves(benchmark::State& state) {
  Project* p = project();
  if (!p) {
    state.SkipWithError("no Revit 2023 corpus project with two native walls");
    return;
  }
  state.SetLabel(p->name);
  Model model = *p->model;
  auto edited = model.apply_edit(dorvek::edit::SetParam{p->wall, -1010106, std::string("A")});
  if (!edited) {
    state.SkipWithError(edited.error().c_str());
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kCuts; ++i) {
      auto saved = dorvek::save_native(model);
      if (!saved || !saved->unwritable.empty()) {
        state.SkipWithError(saved ? "unwritable edits" : saved.error().c_str());
        return;
      }
      benchmark::DoNotOptimize(saved->bytes.size());
    }
  }
  state.counters["saves"] = kCuts;
}
BENCHMARK(BM_PlainSaves)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
