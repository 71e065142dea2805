// Replaying a 1,000-command edit journal on the largest real file against
// one commit of the same record edits built directly: the journal's own
// cost (translation, labels, the batch decision) beside the commit it ends
// in. Each command pins or unpins one live project element.

#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace {

using namespace quelmar;
namespace fs = std::filesystem;

// Input shared by both benchmarks. The journal stays empty when the file can't be opened or
// sampled, and both benchmarks test for that and skip.
struct Project {
  std::vector<std::uint8_t> bytes;
  EditJournal journal;
};

const Project& project() {
  // Built once, on the first call. Both benchmarks call this before their timed loop, so scanning
  // and decoding the file stay out of the figures.
  static const Project p = [] {
    Project out;
    fs::path best;
    std::uintmax_t size = 0;
    for (const fs::path& path : corpus::corpus_paths())
      if (path.extension() == ".rvt" && fs::file_size(path) > size) {
        size = fs::file_size(path);
        best = path;
      }
    out.bytes = corpus::read_file_bytes(best);
    // The reader gets its own copy, because the original bytes must stay here as the input of
    // every commit.
    auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(out.bytes));
    if (!file) return out;
    auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 24);
    if (!sample) return out;
    for (const auto& run : sample->runs) {
      for (const RecordSpan& span : run.records) {
        // This leaves only the inner loop. Later runs are still entered but stop at their first
        // span, so the journal never exceeds 1000 commands.
        if (out.journal.commands.size() == 1000) break;
        if (span.id == 0 || !record_checksum_matches(run.payload, span)) continue;
        const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
        DecodedRecord d =
            decode_record(*sample->table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
        // The error and emptiness tests come first, so objects[0] is read only when it exists.
        const auto locked =
            d.error || d.objects.empty() ? std::nullopt : d.objects[0].object.locked_flag();
        if (!locked) continue;
        const auto id = static_cast<std::int64_t>(span.id);
        // The flipped value is tried on the decoded record first, and a record that yields no edit
        // gets no command.
        if (!element_lock_edit(id, !*locked, d)) continue;
        // A locked element gets SetPinned with false and an unlocked one with true, so no command
        // asks for the state already stored.
        out.journal.commands.push_back({edit_op::SetPinned{id, !*locked}});
      }
    }
    return out;
  }();
  return p;
}

void BM_JournalReplay(benchmark::State& state) {
  const Project& p = project();
  if (p.journal.commands.empty()) {
    state.SkipWithError("no pinnable element in the largest file");
    return;
  }
  for (auto _ : state) {
    auto report = apply_edit_journal(p.journal, std::vector<std::uint8_t>(p.bytes));
    // An empty applied list counts as failure too, otherwise a replay that changed nothing would
    // be reported as a fast one.
    if (!report || report->applied.empty()) {
      state.SkipWithError("the journal did not commit");
      return;
    }
    benchmark::DoNotOptimize(report->bytes.data());
  }
  state.counters["commands"] = static_cast<double>(p.journal.commands.size());
}
BENCHMARK(BM_JournalReplay)->Unit(benchmark::kMillisecond);

// The limit: one commit of the same edits.
void BM_CommitSameEdits(benchmark::State& state) {
  const Project& p = project();
  if (p.journal.commands.empty()) {
    state.SkipWithError("no pinnable element in the largest file");
    return;
  }
  for (auto _ : state) {
    // Rebuilt in every iteration because the commit consumes the vector, so building the edits is
    // part of this time. The copy of the file bytes is timed here as it is in the replay.
    std::vector<RecordEdit> edits;
    edits.reserve(p.journal.commands.size());
    for (const EditCommand& c : p.journal.commands) {
      const auto& pin = std::get<edit_op::SetPinned>(c.op);
      edits.push_back(set_pinned_record_edit(pin.element, pin.pinned));
    }
    auto report = apply_record_edits(std::vector<std::uint8_t>(p.bytes), std::move(edits));
    if (!report || report->applied.empty()) {
      state.SkipWithError("the commit failed");
      return;
    }
    benchmark::DoNotOptimize(report->bytes.data());
  }
  state.counters["commands"] = static_cast<double>(p.journal.commands.size());
}
BENCHMARK(BM_CommitSameEdits)->Unit(benchmark::kMillisecond);

}  // namespace
