// The run scan with the next batch inflating ahead on the pool: what it
// hands over, skips, reports and fails with is what the scan that inflates
// each batch at its turn gives, at any thread count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/held_frames.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

// How the scan's source hands over stored bytes: sliced out of the payload
// in memory, or copied into the scan's scratch buffer, as the stream's
// reader puts them (the buffers a batch read ahead keeps and frees).
enum class Stored : std::uint8_t { Sliced, Copied };

// Every read of stored bytes, every before_batch call and every hand-over,
// in the order they came.
using ScanLog = std::vector<std::string>;

// Stored bytes from the payload, but a frame at `refused_at` does not read
// (a stream cut short under the scan).
class LoggingFrameSource final : public StoredFrameSource {
 public:
  LoggingFrameSource(std::span<const std::uint8_t> payload, std::optional<std::uint64_t> at,
                     Stored how, ScanLog& log)
      : payload_(payload), refused_at_(at), how_(how), log_(log) {}
  RvtResult<std::span<const std::uint8_t>> stored(const StreamedFrameEntry& frame,
                                                  UninitBytes& scratch) override {
    log_.push_back(fmt::format("read {}", frame.member_offset));
    if (frame.member_offset == refused_at_)
      return fail(RvtError::malformed(fmt::format("frame at {} cut short", frame.member_offset)));
    auto bytes = payload_.stored(frame, scratch);
    if (!bytes || how_ == Stored::Sliced) return bytes;
    scratch.assign(bytes->begin(), bytes->end());
    return std::span<const std::uint8_t>(scratch);
  }

 private:
  PayloadFrameSource payload_;
  std::optional<std::uint64_t> refused_at_;
  Stored how_;
  ScanLog& log_;
};

// Everything a scan tells its caller, in the order it tells it.
struct ScanTrace {
  std::vector<std::string> visits;  // each hand-over's place and bytes
  std::vector<InflatedFrame> inflated;
  std::string outcome;
  ScanLog log;  // differs where the batch ahead is read early, so not compared

  friend bool operator==(const ScanTrace& a, const ScanTrace& b) {
    return a.visits == b.visits && a.inflated == b.inflated && a.outcome == b.outcome;
  }
  friend void PrintTo(const ScanTrace& t, std::ostream* os) {
    *os << t.outcome << ", " << t.inflated.size() << " frames inflated, hand-overs:";
    for (const std::string& visit : t.visits) *os << "\n  " << visit;
  }
};

// Stored bytes from another source, each read logged.
class LoggedReads final : public StoredFrameSource {
 public:
  LoggedReads(StoredFrameSource& source, ScanLog& log) : source_(source), log_(log) {}
  RvtResult<std::span<const std::uint8_t>> stored(const StreamedFrameEntry& frame,
                                                  UninitBytes& scratch) override {
    log_.push_back(fmt::format("read {}", frame.member_offset));
    return source_.stored(frame, scratch);
  }

 private:
  StoredFrameSource& source_;
  ScanLog& log_;
};

// Frames an earlier read kept inflated for the scan: the frames at these
// indexes, each group of `group` of them (in the list's order) joined, as a
// scan of their segments keeps them.
struct KeptFrames {
  std::vector<std::size_t> frames;
  std::size_t group = 1;
  // What the first frame was kept from, against what the stream stores:
  // 0 the same bytes, 1 one byte changed, 2 one byte fewer.
  int first_stored = 0;
  // The first group's first byte changed: the scan hands on what was kept.
  bool first_changed = false;
};

struct ScanSetup {
  std::optional<std::uint64_t> refused_at;
  std::optional<std::size_t> stop_after;
  bool inflate_ahead = false;
  int threads = 1;
  Stored stored = Stored::Sliced;
  // When set, the stored bytes come from it (and `refused_at` and `stored`
  // are not used).
  StoredFrameSource* source = nullptr;
  const KeptFrames* kept = nullptr;
};

constexpr std::uint64_t kTestBatchBytes = 3 * (48 << 10);

ScanTrace trace_scan(std::span<const StreamedFrameEntry> frames, const Bytes& payload,
                     const ScanSetup& setup) {
  ScanTrace trace;
  LoggingFrameSource logging(payload, setup.refused_at, setup.stored, trace.log);
  LoggedReads logged(setup.source ? *setup.source : logging, trace.log);
  StoredFrameSource& source = setup.source ? static_cast<StoredFrameSource&>(logged) : logging;
  const RunVisitor visitor = [&](const RunView& view) -> RvtResult<VisitStep> {
    trace.visits.push_back(fmt::format("{} {} {} {:08x}", view.frame_kind, view.run_origin,
                                       view.run_consumed, crc32(view.bytes)));
    trace.log.push_back("visit");
    return setup.stop_after && trace.visits.size() == *setup.stop_after ? VisitStep::Stop
                                                                        : VisitStep::Continue;
  };
  RunScanRequest request{.frame_kind = kElementFrameKind,
                         .id_width = 4,
                         .max_inflated_bytes = 1 << 20,
                         .unreadable = UnreadableFrame::Skip,
                         .visit_bytes = 16 << 10,
                         .batch_bytes = kTestBatchBytes,
                         .inflate_ahead = setup.inflate_ahead,
                         .slice_bytes = 8 << 10,
                         .inflated_frames = &trace.inflated,
                         .before_batch = [&](std::uint64_t bytes) {
                           trace.log.push_back(fmt::format("batch {}", bytes));
                         }};
  HeldFrames held(std::uint64_t{1} << 30);
  if (setup.kept) {
    const KeptFrames& kept = *setup.kept;
    for (std::size_t at = 0; at < kept.frames.size(); at += kept.group) {
      std::vector<std::uint8_t> joined;
      std::vector<HeldFramePlace> places;
      Bytes other_stored;
      for (std::size_t k = at; k < std::min(kept.frames.size(), at + kept.group); ++k) {
        const StreamedFrameEntry& f = frames[kept.frames[k]];
        const FrameJob job{std::span(payload).subspan(f.member_offset, f.stored_len),
                           f.member_offset, f.records_len, f.frame_kind};
        auto inflated = inflate_streamed_frame(job, 1 << 20);
        EXPECT_TRUE(inflated) << "frame " << kept.frames[k] << " kept";
        if (!inflated) continue;
        joined.insert(joined.end(), inflated->begin(), inflated->end());
        std::span<const std::uint8_t> stored = job.stored;
        if (k == 0 && kept.first_stored != 0) {
          other_stored.assign(stored.begin(), stored.end());
          if (kept.first_stored == 1)
            other_stored[other_stored.size() / 2] ^= 1;
          else
            other_stored.pop_back();
          stored = other_stored;
        }
        places.push_back({f.member_offset, stored, joined.size()});
      }
      if (at == 0 && kept.first_changed && !joined.empty()) joined[0] ^= 0x5A;
      EXPECT_TRUE(held.hold("Partitions/8", joined, places));
    }
    held.seal();
  }
  request.held_frames = held.stream_frames("Partitions/8");
  tbb::task_arena arena(setup.threads);
  RvtResult<RunScanStats> stats = RunScanStats{};
  arena.execute([&] { stats = scan_runs(frames, source, request, visitor); });
  trace.outcome = stats ? fmt::format("stopped {} inflated {} skipped {} bytes {} visits {}",
                                      stats->stopped, stats->frames_inflated, stats->skipped_frames,
                                      stats->bytes_inflated, stats->visits)
                        : "error " + stats.error().display();
  return trace;
}

// How a run of element records is made and cut into frames: each record's
// body `least_body` bytes and up to `body_spread` more, the first cut
// `first_cut_early` bytes before `frame_bytes` and each next one
// `frame_bytes` on and `at % cut_jitter` more (none when 0), so that the
// frames are not all alike.
struct ElementRunShape {
  std::uint32_t least_body = 0;
  std::uint32_t body_spread = 1;
  std::size_t first_cut_early = 0;
  std::size_t cut_jitter = 0;
};

// Appends the frames of a run of `records` element records, their ids from
// `id` on (left past them), cut about every `frame_bytes` as `shape` says.
void append_element_run(std::vector<FrameSpec>& specs, std::uint32_t& id, std::size_t records,
                        std::size_t frame_bytes, const ElementRunShape& shape) {
  std::vector<RecordSpec> run_records;
  for (std::size_t k = 0; k < records; ++k, ++id)
    run_records.push_back(
        {id, record_body(static_cast<std::uint16_t>(12 + id % 40),
                         shape.least_body + (id * 7919) % shape.body_spread, id)});
  const Bytes run = record_run(run_records, 4, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = frame_bytes - shape.first_cut_early; at < run.size();
       at += frame_bytes + (shape.cut_jitter ? at % shape.cut_jitter : 0))
    cuts.push_back(at);
  for (auto& f : slice_run(run, cuts, kElementFrameKind)) specs.push_back(std::move(f));
}

// Element runs of records crossing their frames' borders, a run broken by a
// plain and a graphics frame (so that batches span frames of other kinds,
// and the batch ahead starts after them), a frame that does not inflate
// (the run is broken there), and a frame that states few records but
// stores more than a batch, which no batch ahead takes.
struct AheadPartition {
  BuiltPartition built;
  std::vector<StreamedFrameEntry> frames;
};

AheadPartition ahead_partition() {
  std::vector<FrameSpec> specs;
  std::uint32_t id = 1;
  const auto element_run = [&](std::size_t records, std::size_t frame_bytes) {
    append_element_run(specs, id, records, frame_bytes, {300, 9000, 13, 211});
  };
  const auto other = [&](std::uint32_t kind) {
    FrameSpec f;
    f.kind = kind;
    f.inflated = record_run({}, 4, kind == kPlainFrameKind);
    specs.push_back(std::move(f));
  };
  element_run(120, 48 << 10);
  other(kPlainFrameKind);
  element_run(40, 40 << 10);
  other(kGraphicsFrameKind);
  other(kPlainFrameKind);
  const std::size_t large = specs.size();
  element_run(60, 400 << 10);
  specs[large].records_len = 4096;
  const std::size_t damaged = specs.size() + 1;
  element_run(90, 48 << 10);
  specs[damaged].corrupt_member = true;
  other(kPlainFrameKind);
  element_run(60, 30 << 10);
  AheadPartition p;
  p.built = build_partition(specs);
  for (const PartitionFrame& f : partition_frames_of(p.built.payload).frames)
    p.frames.push_back({f.member_offset, f.stored_len, f.records_len, f.frame_kind});
  return p;
}

TEST(RunScanAhead, HandsOverSkipsAndFailsAsTheScanThatInflatesEachBatchAtItsTurn) {
  const AheadPartition p = ahead_partition();
  std::vector<std::size_t> elements;  // indexes of the element frames
  std::optional<std::size_t> after_others;
  for (std::size_t k = 0; k < p.frames.size(); ++k) {
    if (p.frames[k].frame_kind != kElementFrameKind) continue;
    if (!after_others && k > 0 && p.frames[k - 1].frame_kind != kElementFrameKind) after_others = k;
    elements.push_back(k);
  }
  ASSERT_GT(elements.size(), 20u);
  ASSERT_TRUE(after_others);
  struct Case {
    const char* what;
    std::optional<std::size_t> refused;  // of the frames
    std::optional<std::size_t> stop_after;
  };
  const Case cases[] = {
      {"every frame read", std::nullopt, std::nullopt},
      // The first frame of the second batch, read while the first batch is
      // handed on: the first batch's records still reach the visitor.
      {"a batch's first frame does not read", elements[3], std::nullopt},
      {"a later frame of a batch does not read", elements[4], std::nullopt},
      {"a frame after frames of other kinds does not read", after_others, std::nullopt},
      {"the visitor stops at the first hand-over", std::nullopt, 1},
      {"the visitor stops while the next batch inflates", std::nullopt, 5},
  };
  for (const Case& c : cases) {
    const std::optional<std::uint64_t> refused_at =
        c.refused ? std::optional(p.frames[*c.refused].member_offset) : std::nullopt;
    const ScanTrace want = trace_scan(p.frames, p.built.payload,
                                      {.refused_at = refused_at, .stop_after = c.stop_after});
    ASSERT_FALSE(want.visits.empty()) << c.what;
    for (const Stored stored : {Stored::Sliced, Stored::Copied}) {
      for (const int threads : {1, 8}) {
        SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads, stored bytes "
                                          << (stored == Stored::Copied ? "copied" : "sliced"));
        for (int round = 0; round < 4; ++round)
          EXPECT_EQ(trace_scan(p.frames, p.built.payload,
                               {.refused_at = refused_at,
                                .stop_after = c.stop_after,
                                .inflate_ahead = true,
                                .threads = threads,
                                .stored = stored}),
                    want);
      }
    }
  }
}

// Frames an earlier read kept inflated are handed on as inflating them
// gives them, whichever frames were kept, alone or joined, beside frames
// inflated at their turn or ahead; a kept frame is still read first, so
// that a read that fails fails as it does without it, and one kept from
// other stored bytes than the scan reads is inflated.
TEST(RunScanAhead, FramesKeptInflatedHandOverWhatInflatingThemGives) {
  const AheadPartition p = ahead_partition();
  std::vector<std::size_t> elements;  // inflating, as a scan of segments keeps them
  for (std::size_t k = 0; k < p.frames.size(); ++k) {
    if (p.frames[k].frame_kind != kElementFrameKind) continue;
    const FrameJob job{
        std::span(p.built.payload).subspan(p.frames[k].member_offset, p.frames[k].stored_len),
        p.frames[k].member_offset, p.frames[k].records_len, p.frames[k].frame_kind};
    if (inflate_streamed_frame(job, 1 << 20)) elements.push_back(k);
  }
  ASSERT_GT(elements.size(), 20u);
  std::vector<std::size_t> every_other;
  for (std::size_t k = 1; k < elements.size(); k += 2) every_other.push_back(elements[k]);
  struct Case {
    const char* what;
    KeptFrames kept;
    std::optional<std::size_t> refused;  // of the frames
    bool same = true;
  };
  const Case cases[] = {
      {"every frame kept alone", {elements}, std::nullopt, true},
      {"every frame kept in groups of three", {elements, 3}, std::nullopt, true},
      {"every other frame kept", {every_other}, std::nullopt, true},
      {"a batch's first frame kept", {{elements[3]}}, std::nullopt, true},
      {"a kept frame does not read", {elements}, elements[4], true},
      {"the frame kept from other stored bytes", {{elements[2]}, 1, 1}, std::nullopt, true},
      {"the frame kept from fewer stored bytes", {{elements[2]}, 1, 2}, std::nullopt, true},
      {"the bytes kept changed", {{elements[2]}, 1, 0, true}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::optional<std::uint64_t> refused_at =
        c.refused ? std::optional(p.frames[*c.refused].member_offset) : std::nullopt;
    const ScanTrace want = trace_scan(p.frames, p.built.payload,
                                      {.refused_at = refused_at, .stop_after = std::nullopt});
    for (const bool ahead : {false, true}) {
      for (const int threads : {1, 8}) {
        SCOPED_TRACE(::testing::Message()
                     << c.what << ", " << threads << " threads" << (ahead ? ", ahead" : ""));
        const ScanTrace got = trace_scan(p.frames, p.built.payload,
                                         {.refused_at = refused_at,
                                          .stop_after = std::nullopt,
                                          .inflate_ahead = ahead,
                                          .threads = threads,
                                          .kept = &c.kept});
        EXPECT_EQ(got == want, c.same) << ::testing::PrintToString(got);
        EXPECT_EQ(got.inflated, want.inflated);
        EXPECT_EQ(got.outcome, want.outcome);
      }
    }
  }
}

// The hand-overs logged before the read of the frame at `offset`.
std::size_t visits_before_read(const ScanLog& log, std::uint64_t offset) {
  const auto read = std::ranges::find(log, fmt::format("read {}", offset));
  EXPECT_NE(read, log.end()) << "frame at " << offset << " never read";
  return static_cast<std::size_t>(std::count(log.begin(), read, std::string("visit")));
}

// Each before_batch call and the read that follows it (the batch's first
// frame): what a caller that makes room for a batch sees.
std::vector<std::string> batches_announced(const ScanLog& log) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < log.size(); ++k) {
    if (!log[k].starts_with("batch ")) continue;
    out.push_back(log[k] + " then " + (k + 1 < log.size() ? log[k + 1] : "nothing"));
  }
  return out;
}

// A frame that states few records but stores more than a batch is read only
// at its turn, once the batch before has been handed on whole, as the scan
// without a batch ahead reads it: read early it was held beside that batch,
// a frame of up to the frame limit.
TEST(RunScanAhead, AFrameStoredPastABatchIsReadOnlyAtItsTurn) {
  const AheadPartition p = ahead_partition();
  const auto large = std::ranges::find_if(p.frames, [](const StreamedFrameEntry& f) {
    return f.frame_kind == kElementFrameKind && f.stored_len > kTestBatchBytes &&
           f.records_len <= kTestBatchBytes;
  });
  ASSERT_NE(large, p.frames.end());
  const ScanTrace want = trace_scan(p.frames, p.built.payload, {});
  const std::size_t want_before = visits_before_read(want.log, large->member_offset);
  ASSERT_GT(want_before, 0u);
  for (const Stored stored : {Stored::Sliced, Stored::Copied}) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      const ScanTrace got = trace_scan(
          p.frames, p.built.payload, {.inflate_ahead = true, .threads = threads, .stored = stored});
      EXPECT_EQ(visits_before_read(got.log, large->member_offset), want_before);
    }
  }
}

// before_batch runs once per batch, each time just before the batch's first
// frame is read, with what the scan without a batch ahead gives it: also
// for a batch whose read ahead fails at its first frame, which is read
// again at its turn.
TEST(RunScanAhead, BeforeBatchRunsOncePerBatchBeforeItsFirstRead) {
  const AheadPartition p = ahead_partition();
  std::vector<std::size_t> elements;
  for (std::size_t k = 0; k < p.frames.size(); ++k)
    if (p.frames[k].frame_kind == kElementFrameKind) elements.push_back(k);
  struct Case {
    const char* what;
    std::optional<std::size_t> refused;  // of the frames
  };
  const Case cases[] = {
      {"every frame read", std::nullopt},
      {"a batch's first frame does not read", elements[3]},
      {"a later frame of a batch does not read", elements[4]},
  };
  for (const Case& c : cases) {
    const std::optional<std::uint64_t> refused_at =
        c.refused ? std::optional(p.frames[*c.refused].member_offset) : std::nullopt;
    const auto want =
        batches_announced(trace_scan(p.frames, p.built.payload, {.refused_at = refused_at}).log);
    ASSERT_GT(want.size(), 1u) << c.what;
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
      EXPECT_EQ(batches_announced(trace_scan(p.frames, p.built.payload,
                                             {.refused_at = refused_at,
                                              .inflate_ahead = true,
                                              .threads = threads,
                                              .stored = Stored::Copied})
                                      .log),
                want);
    }
  }
}

// The payload as a file holds it, read through a position it keeps: a
// read goes on from where the one before it stopped, unless the reader is
// moved first. A read that reaches `fault_at` places the bytes before it,
// and the reads there fail: until a read starts elsewhere (`Once`, a fault
// that passes once the stream has moved on), or always (a stream cut short
// under the scan). The stream's reader is left inside the frame.
class PositionedPayload final : public RawStreamSource {
 public:
  enum class Faults : std::uint8_t { Once, Always };

  PositionedPayload(const Bytes& payload, std::uint64_t fault_at, Faults faults, int& failed)
      : payload_(payload), fault_at_(fault_at), faults_(faults), failed_(failed) {}
  std::uint64_t length() const override { return payload_.size(); }
  std::uint64_t position() const override { return pos_; }
  RvtResult<std::size_t> read(std::span<std::uint8_t> dest) override {
    std::size_t n = pos_ >= payload_.size() ? 0 : std::min(dest.size(), payload_.size() - pos_);
    if (met_ && pos_ != fault_at_ && faults_ == Faults::Once) armed_ = false;
    if (armed_ && pos_ <= fault_at_ && fault_at_ < pos_ + n) {
      if (pos_ == fault_at_) {
        met_ = true;
        ++failed_;
        return fail(RvtError::io(fmt::format("read at {} failed", pos_)));
      }
      n = static_cast<std::size_t>(fault_at_ - pos_);
    }
    std::copy_n(payload_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dest.begin());
    pos_ += n;
    return n;
  }
  RvtResult<void> seek_to(std::uint64_t offset) override {
    pos_ = offset;
    return {};
  }

 private:
  const Bytes& payload_;
  std::uint64_t fault_at_;
  Faults faults_;
  int& failed_;
  bool armed_ = true;
  bool met_ = false;
  std::uint64_t pos_ = 0;
};

// A batch whose read ahead fails at its first frame, through a reader that
// keeps a position (the stream's, as the walk reads a file), is read again
// at its turn from that frame's first byte, not from where the failed read
// left the reader: the same hand-overs, frames and outcome as the scan that
// reads each batch at its turn. A read that fails once reads whole at its
// turn; one that fails every time fails the scan there, with its error.
TEST(RunScanAhead, ABatchWhoseReadAheadFailedIsReadAgainFromItsFirstFrameThroughAReader) {
  const AheadPartition p = ahead_partition();
  // The first frame of the second batch, read ahead while the first batch
  // is handed on; the read fails half-way through its stored bytes.
  const auto announced = batches_announced(trace_scan(p.frames, p.built.payload, {}).log);
  ASSERT_GT(announced.size(), 2u);
  const auto first = std::ranges::find_if(p.frames, [&](const StreamedFrameEntry& f) {
    return announced[1].ends_with(fmt::format(" then read {}", f.member_offset));
  });
  ASSERT_NE(first, p.frames.end());
  const std::uint64_t fault_at = first->member_offset + first->stored_len / 2;
  const auto through_reader = [&](PositionedPayload::Faults faults, const ScanSetup& setup,
                                  int& failed) {
    CrcFileStreamReader reader(
        std::make_unique<PositionedPayload>(p.built.payload, fault_at, faults, failed), false);
    ReaderFrameSource source(reader, 1 << 20);
    ScanSetup through = setup;
    through.source = &source;
    return trace_scan(p.frames, p.built.payload, through);
  };
  const auto reads_of = [](const ScanLog& log, std::uint64_t offset) {
    return std::ranges::count(log, fmt::format("read {}", offset));
  };
  struct Case {
    const char* what;
    PositionedPayload::Faults faults;
    bool scan_fails;
  };
  const Case cases[] = {
      {"the read ahead fails once", PositionedPayload::Faults::Once, false},
      {"the frame fails at every read", PositionedPayload::Faults::Always, true},
  };
  for (const Case& c : cases) {
    // Without a batch ahead, a fault that passes is met by the read at its
    // turn, which it fails; met by the read ahead, it has passed by the
    // turn, and the scan is that of every frame read whole.
    int failed_without = 0;
    const ScanTrace want = c.faults == PositionedPayload::Faults::Once
                               ? trace_scan(p.frames, p.built.payload, {})
                               : through_reader(c.faults, {}, failed_without);
    ASSERT_EQ(want.outcome.starts_with("error"), c.scan_fails) << c.what << ": " << want.outcome;
    ASSERT_FALSE(want.visits.empty()) << c.what;
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
      int failed = 0;
      const ScanTrace got =
          through_reader(c.faults, {.inflate_ahead = true, .threads = threads}, failed);
      EXPECT_EQ(got, want);
      // Read early, where it failed, and again at its turn.
      EXPECT_GE(failed, 1);
      EXPECT_EQ(reads_of(got.log, first->member_offset), 2);
    }
  }
}

// Stored bytes read through the stream's own reader into the batches'
// buffers, as an open reads them: frames larger than the frame read into
// the same buffer before them and smaller, a frame that does not inflate
// between them, and frames stored past a batch. Each frame's bytes are its
// own alone (the tail of a longer frame read before would fail a shorter
// one's trailer, or reach the visitor as records), as the scan that slices
// them out of the payload finds them, at any thread count, with the batch
// ahead and without.
TEST(RunScanAhead, FramesReadThroughTheStreamGiveWhatTheirBytesInMemoryGive) {
  std::vector<FrameSpec> specs;
  std::uint32_t id = 1;
  // Random bodies, so that a frame stores about what it inflates to.
  const auto element_run = [&](std::size_t records, std::size_t frame_bytes) {
    append_element_run(specs, id, records, frame_bytes, {200, 3000, 0, 0});
  };
  element_run(300, 4 << 10);
  element_run(30, 40 << 10);
  const std::size_t past_batch = specs.size();
  element_run(200, 300 << 10);
  ASSERT_GT(specs[past_batch].inflated.size(), kTestBatchBytes);
  element_run(40, 20 << 10);
  specs[specs.size() - 2].corrupt_member = true;
  element_run(60, 60 << 10);
  element_run(200, 3 << 10);
  element_run(40, 50 << 10);
  const BuiltPartition built = build_partition(specs);
  const RvtFile file =
      make_file(std::vector<std::pair<std::string, Bytes>>{{"Partitions/1", built.payload}});
  auto read = read_partition(file, "Partitions/1");
  ASSERT_TRUE(read.has_value());
  const std::vector<StreamedFrameEntry> frames = read->frames;
  ASSERT_EQ(frames.size(), specs.size());
  const ScanTrace want = trace_scan(frames, built.payload, {});
  ASSERT_NE(want.outcome.find("skipped 1 "), std::string::npos) << want.outcome;
  for (const bool ahead : {false, true}) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, batch ahead " << ahead);
      auto partition = read_partition(file, "Partitions/1");
      ASSERT_TRUE(partition.has_value());
      ReaderFrameSource source(partition->reader, partition->max_inflated_bytes);
      const ScanTrace got = trace_scan(
          frames, built.payload, {.inflate_ahead = ahead, .threads = threads, .source = &source});
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
}  // namespace quelmar
