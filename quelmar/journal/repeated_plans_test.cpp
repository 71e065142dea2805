// The plans an editor makes of every edit on one open project, each after
// many others on the same file: every plan decides what the save's commit of
// the same journal decides, whichever plans came before it and however many
// threads ask at once; and a partition frame that does not inflate is
// refused by every plan, not only by the first.

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/writeback/commit_state.hpp"
#include "quelmar/writeback/plan_cache.hpp"

namespace quelmar {
namespace {

using namespace edit_op;

// A project of several partitions (worksets): the same frame numbers name
// other frames in each.
constexpr const char* kProject = "2020_revit-walls_v20.rvt";
constexpr std::int64_t kCommentsParam = -1010106;

EditJournal journal_of(EditCommand command) {
  EditJournal j{"doc", {}};
  push_edit_command(j, std::move(command));
  return j;
}

// What a plan or a commit decided, as one text: the labels applied, the
// refusals with their reasons, or the error.
std::string decision_of(const RvtResult<CommitPlan>& plan) {
  if (!plan) return "error: " + plan.error().display();
  std::string out;
  for (const std::string& label : plan->applied) out += "applied " + label + "\n";
  for (const auto& [label, reason] : plan->rejected)
    out += "refused " + label + ": " + reason + "\n";
  return out;
}

std::string decision_of(const RvtResult<CommitReport>& report) {
  if (!report) return "error: " + report.error().display();
  return decision_of(RvtResult<CommitPlan>(CommitPlan{report->applied, report->rejected}));
}

// Edits of every kind a parameter change, a move or a delete makes, on
// elements spread over the element table (so over several partitions and
// segments), and on an element the file does not have.
std::vector<EditJournal> journals_for(const RvtFile& file) {
  auto table = read_element_table(file);
  if (!table || table->ids.empty()) return {};
  std::vector<std::int64_t> ids = table->ids;
  std::sort(ids.begin(), ids.end());
  constexpr std::size_t kElements = 6;
  std::vector<EditJournal> out;
  for (std::size_t k = 0; k < kElements; ++k) {
    const std::int64_t id = ids[(ids.size() - 1) * k / (kElements - 1)];
    out.push_back(journal_of({SetParam{id, kCommentsParam, std::string("reviewed")}}));
    out.push_back(journal_of({Move{id, 1.5, 0, 0}}));
    out.push_back(journal_of({SetPinned{id, true}}));
    out.push_back(journal_of({Delete{id}}));
  }
  const std::int64_t missing = ids.back() + 1000;
  out.push_back(journal_of({SetParam{missing, kCommentsParam, std::string("x")}}));
  out.push_back(journal_of({Delete{missing}}));
  return out;
}

TEST(RepeatedPlans, EachDecidesWhatTheCommitDecidesWhateverCameBefore) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file(kProject));
  auto opened = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(opened) << opened.error().display();
  const std::vector<EditJournal> journals = journals_for(*opened);
  ASSERT_FALSE(journals.empty());
  // The save's answer: each journal committed on bytes of its own.
  std::vector<std::string> committed;
  std::size_t applied = 0;
  for (const EditJournal& j : journals) {
    committed.push_back(decision_of(apply_edit_journal(j, bytes)));
    applied += committed.back().starts_with("applied");
  }
  ASSERT_GT(applied, 0u) << "no journal applies: the plans would only be compared on refusals";

  // The partitions read as a commit reads a project's, and every one read
  // as a commit reads a large stream (from the segment it needs on).
  struct Reading {
    const char* name;
    std::uint64_t large_stream_bytes;
  };
  for (const Reading& reading : {Reading{"as they are", commit_detail::kCommitLimit},
                                 Reading{"every stream as a large one", 0}}) {
    SCOPED_TRACE(reading.name);
    auto file = RvtFile::open_bytes(bytes);
    ASSERT_TRUE(file);
    const auto plan = [&](const EditJournal& j) {
      auto edits = EditCommand::record_edits(j, *file);
      if (!edits) return "error: " + edits.error().display();
      return decision_of(commit_detail::plan_record_edits_with(
          *file, CommitRequest{std::move(*edits)},
          commit_detail::CommitOptions{.large_stream_bytes = reading.large_stream_bytes}));
    };
    // In order, in reverse order (each plan after others that kept other
    // segments), and from several threads at once on the one file.
    for (std::size_t i = 0; i < journals.size(); ++i)
      EXPECT_EQ(plan(journals[i]), committed[i]) << i;
    for (std::size_t i = journals.size(); i-- > 0;) EXPECT_EQ(plan(journals[i]), committed[i]) << i;
    constexpr std::size_t kThreads = 4;
    std::vector<std::vector<std::string>> planned(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t n = 0; n < journals.size(); ++n)
          planned[t].push_back(plan(journals[(n * (t + 1)) % journals.size()]));
      });
    for (std::thread& t : threads) t.join();
    for (std::size_t t = 0; t < kThreads; ++t)
      for (std::size_t n = 0; n < journals.size(); ++n)
        EXPECT_EQ(planned[t][n], committed[(n * (t + 1)) % journals.size()]) << t << " " << n;
    // The plans after the first were served from what the first ones kept.
    const auto cache = commit_detail::plan_cache(*file);
    ASSERT_TRUE(cache);
    EXPECT_GT(cache->kept_bytes(), 0u);
  }
  // The editor's question goes the same way.
  for (std::size_t i = 0; i < journals.size(); ++i)
    EXPECT_EQ(decision_of(plan_edit_commands(journals[i], *opened)), committed[i]) << i;
}

// The project's bytes with the inside of the gzip member of each frame
// (stream, frame index) zeroed in the file, behind its stream's checksum
// blocks as they are stored.
std::vector<std::uint8_t> with_frames_zeroed(
    const RvtFile& file, const RecordLocations& locations,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& frames) {
  std::vector<std::uint8_t> out = *file.bytes().copy();
  for (const auto& [stream, index] : frames) {
    const LocatedStream& located = locations.streams[stream];
    const PartitionFrame& frame = located.frames[index];
    const auto extents = file.compound().stream_extents(located.name);
    if (!extents) return {};
    // Payload offsets to stored ones: each block stores its payload first.
    const auto stored_offset = [&](std::uint64_t payload_at) {
      std::uint64_t payload = 0, stored = 0;
      for (const ChecksumBlockInfo& b : located.blocks) {
        if (payload_at < payload + b.payload_len) return stored + (payload_at - payload);
        payload += b.payload_len;
        stored += b.block_len;
      }
      return stored;
    };
    const auto file_offset = [&](std::uint64_t at) -> std::optional<std::uint64_t> {
      for (const ByteExtent& e : *extents) {
        if (at < e.length) return e.offset + at;
        at -= e.length;
      }
      return std::nullopt;
    };
    for (std::uint64_t p = frame.member_offset + 16;
         p + 16 < frame.member_offset + frame.stored_len; ++p)
      if (const auto at = file_offset(stored_offset(p))) out[*at] = 0;
  }
  return out;
}

TEST(RepeatedPlans, AFrameThatDoesNotInflateIsRefusedByEveryPlan) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file(kProject));
  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file) << file.error().display();
  auto locations = record_locations(*file);
  ASSERT_TRUE(locations) << locations.error().display();
  const std::vector<EditJournal> journals = journals_for(*file);
  // The first comments edit the commit applies, and the first frame of
  // each of its element's records.
  const EditJournal* edit = nullptr;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;
  for (const EditJournal& j : journals) {
    const EditCommand& command = j.commands.front();
    if (command.kind() != EditCommand::kSetParam) continue;
    auto report = apply_edit_journal(j, bytes);
    if (!report || report->applied.empty()) continue;
    for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
      for (const RecordLocation& l :
           (*locations)->find(static_cast<std::uint64_t>(command.element()), kind))
        if ((*locations)->streams[l.stream].frames[l.first_frame].stored_len > 64)
          frames.emplace_back(l.stream, l.first_frame);
    edit = &j;
    break;
  }
  ASSERT_TRUE(edit && !frames.empty()) << "no comments edit the commit applies";
  auto damaged = RvtFile::open_bytes(with_frames_zeroed(*file, **locations, frames));
  ASSERT_TRUE(damaged) << damaged.error().display();

  const std::string first = decision_of(plan_edit_commands(*edit, *damaged));
  EXPECT_FALSE(first.starts_with("applied")) << first;
  for (int again = 0; again < 3; ++again)
    EXPECT_EQ(decision_of(plan_edit_commands(*edit, *damaged)), first);
  // An edit planned on the sound file meanwhile still applies.
  EXPECT_TRUE(decision_of(plan_edit_commands(*edit, *file)).starts_with("applied"));
}

}  // namespace
}  // namespace quelmar
