// A partition of a file held in memory is walked from the file's own bytes
// (its heads parsed and its frames inflated where they lie), one read from
// its path through copies: both walks hand over the same runs, and a damaged
// file fails or skips alike on both.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/partitions/test_support.hpp"

// A namespace of its own: the test files of a unit share one anonymous one.
namespace quelmar::frames_in_place_testing {
namespace {

using namespace partitions_testing;

constexpr unsigned kWidth = 4;

// Records of every kind in runs sliced into frames of a few kilobytes (their
// bodies do not compress, so the partition spans several checksum blocks
// and some frames step over a block's parity), each record once.
struct MixedPartition {
  BuiltPartition built;
  std::vector<FrameSpec> specs;
  std::map<std::uint32_t, std::vector<std::uint64_t>> ids_by_kind;
};

// Changes a run's bytes before it is sliced into frames: the `nth` run of
// its kind.
using RunRewrite = std::function<void(std::uint32_t kind, int nth, Bytes& run)>;

MixedPartition mixed_partition(const RunRewrite& rewrite = nullptr) {
  MixedPartition p;
  std::uint64_t id = 1;
  std::map<std::uint32_t, int> runs_of_kind;
  const auto add_run = [&](std::uint32_t kind, int records) {
    const bool plain = kind == kPlainFrameKind;
    Bytes run;
    std::vector<std::size_t> cuts;
    for (int k = 0; k < records; ++k, ++id) {
      append_record(run, id,
                    record_body(30, 700 + (id * 7919) % 2600, static_cast<std::uint32_t>(id)),
                    kWidth, plain);
      p.ids_by_kind[kind].push_back(id);
      // Some cuts inside records, some on their borders.
      if (k % 2 == 1) cuts.push_back(id % 3 == 0 ? run.size() : run.size() - 333);
    }
    append_end_record(run, kWidth, plain);
    if (rewrite) rewrite(kind, runs_of_kind[kind]++, run);
    for (auto& f : slice_run(run, cuts, kind)) p.specs.push_back(std::move(f));
  };
  add_run(kGraphicsFrameKind, 14);
  add_run(kElementFrameKind, 20);
  add_run(kPlainFrameKind, 6);
  add_run(kGraphicsFrameKind, 9);
  add_run(kElementFrameKind, 16);
  p.built = build_partition(p.specs);
  return p;
}

// What a walk of each kind hands over, or the error it ends with.
struct Walked {
  std::string index_error;
  std::map<std::uint32_t, std::vector<std::string>> views;  // origin, consumed, CRC of the bytes
  std::map<std::uint32_t, std::vector<std::uint64_t>> ids;
  std::map<std::uint32_t, std::uint64_t> skipped;
  std::map<std::uint32_t, std::string> errors;
  friend bool operator==(const Walked&, const Walked&) = default;
};

Walked walk(const RvtFile& file, std::uint64_t batch_bytes, UnreadableFrame unreadable) {
  Walked out;
  auto partition = read_partition(file, "Partitions/1");
  if (!partition) {
    out.index_error = partition.error().display();
    return out;
  }
  for (const std::uint32_t kind : {kGraphicsFrameKind, kElementFrameKind, kPlainFrameKind}) {
    ReaderFrameSource source(partition->reader, partition->max_inflated_bytes);
    const RunScanRequest request{.frame_kind = kind,
                                 .id_width = kWidth,
                                 .max_inflated_bytes = partition->max_inflated_bytes,
                                 .unreadable = unreadable,
                                 .visit_bytes = 8 << 10,
                                 .batch_bytes = batch_bytes};
    const RunVisitor visitor = [&](const RunView& view) -> RvtResult<VisitStep> {
      out.views[kind].push_back(
          fmt::format("{} {} {:08x}", view.run_origin, view.run_consumed, crc32(view.bytes)));
      const auto spans = kind == kPlainFrameKind ? scan_plain_records(view.bytes, kWidth)
                                                 : scan_tagged_records(view.bytes, kWidth);
      for (const RecordSpan& span : spans)
        if (kind == kPlainFrameKind || record_checksum_matches(view.bytes, span))
          out.ids[kind].push_back(span.id);
      return VisitStep::Continue;
    };
    const auto stats = scan_runs(partition->frames, source, request, visitor);
    if (stats)
      out.skipped[kind] = stats->skipped_frames;
    else
      out.errors[kind] = stats.error().display();
  }
  return out;
}

// The same bytes opened in memory and from a file at their path, or the
// errors of the opens.
class TwoOpens {
 public:
  explicit TwoOpens(const Bytes& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("quelmar_frames_in_place_" + std::to_string(::getpid()) + ".rvt")) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto held = RvtFile::open_shared(SharedBytes(bytes), {});
    auto from_path = RvtFile::open_path(path_.string());
    if (held) held_.emplace(std::move(*held));
    if (from_path) from_path_.emplace(std::move(*from_path));
    if (!held) held_error_ = held.error().display();
    if (!from_path) from_path_error_ = from_path.error().display();
  }
  ~TwoOpens() {
    from_path_.reset();
    std::filesystem::remove(path_);
  }
  bool ok() const { return held_ && from_path_; }
  const RvtFile& held() const { return *held_; }
  const RvtFile& from_path() const { return *from_path_; }
  const std::string& held_error() const { return held_error_; }
  const std::string& from_path_error() const { return from_path_error_; }

 private:
  std::filesystem::path path_;
  std::optional<RvtFile> held_;
  std::optional<RvtFile> from_path_;
  std::string held_error_, from_path_error_;
};

Bytes file_bytes_of(const BuiltPartition& built) {
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", built.payload}};
  const RvtFile file = make_file(streams);
  const auto span = file.bytes().span();
  return Bytes(span.begin(), span.end());
}

// Where in the file the partition's payload byte `at` lies (the writer puts
// a stream's sectors one after the other).
std::uint64_t file_offset_of_payload(const Bytes& file, const Bytes& payload, std::uint64_t at) {
  const auto framed = encode_checksum_blocks(payload).value();
  const std::uint64_t raw =
      at + checksum_block_overhead_bytes * (at / checksum_block_payload_bytes);
  const auto found = std::search(file.begin(), file.end(), framed.begin(), framed.begin() + 4096);
  EXPECT_NE(found, file.end());
  return static_cast<std::uint64_t>(found - file.begin()) + raw;
}

// Frames whose stored bytes step over a block's parity: the walk from memory
// copies those, and must hand over what the copying walk hands over.
TEST(FramesInPlace, AWalkFromMemoryHandsOverWhatTheWalkFromThePathDoes) {
  const MixedPartition p = mixed_partition();
  ASSERT_GT(p.built.payload.size(), 2 * checksum_block_payload_bytes);
  std::size_t over_parity = 0;
  for (std::size_t k = 0; k < p.specs.size(); ++k) {
    const std::uint64_t from = p.built.member_offsets[k] - kFrameHeaderBytes;
    const std::uint64_t to = p.built.member_offsets[k] + stored_bytes_of(p.specs[k]).size();
    over_parity += from / checksum_block_payload_bytes != to / checksum_block_payload_bytes;
  }
  ASSERT_GE(over_parity, 2u) << "the fixture steps over the parity of both full blocks";
  const TwoOpens opens(file_bytes_of(p.built));
  ASSERT_TRUE(opens.ok());
  for (const std::uint64_t batch_bytes : {std::uint64_t{0}, kBatchBytes}) {
    SCOPED_TRACE(batch_bytes);
    const Walked held = walk(opens.held(), batch_bytes, UnreadableFrame::Fail);
    EXPECT_EQ(held, walk(opens.from_path(), batch_bytes, UnreadableFrame::Fail));
    // Every record once, none lost or doubled at a frame's edge.
    EXPECT_TRUE(held.errors.empty());
    EXPECT_EQ(held.ids, p.ids_by_kind);
  }
}

// A frame of a file held in memory is handed to the inflater where it lies,
// unless a block's parity lies among its bytes; from the path every frame
// is read into the scan's own buffer.
TEST(FramesInPlace, OnlyAFrameThatStepsOverParityIsCopied) {
  const MixedPartition p = mixed_partition();
  const TwoOpens opens(file_bytes_of(p.built));
  ASSERT_TRUE(opens.ok());
  for (const RvtFile* file : {&opens.held(), &opens.from_path()}) {
    auto partition = read_partition(*file, "Partitions/1");
    ASSERT_TRUE(partition.has_value());
    ReaderFrameSource source(partition->reader, partition->max_inflated_bytes);
    std::size_t copied = 0, in_place = 0;
    for (const StreamedFrameEntry& frame : partition->frames) {
      UninitBytes scratch;
      const auto stored = source.stored(frame, scratch);
      ASSERT_TRUE(stored.has_value());
      const std::uint64_t first = frame.member_offset / checksum_block_payload_bytes;
      const std::uint64_t last =
          (frame.member_offset + frame.stored_len - 1) / checksum_block_payload_bytes;
      const bool held_whole = file == &opens.held() && first == last;
      EXPECT_EQ(scratch.empty(), held_whole) << frame.member_offset;
      (scratch.empty() ? in_place : copied) += 1;
      const auto at = std::find(p.built.member_offsets.begin(), p.built.member_offsets.end(),
                                frame.member_offset);
      ASSERT_NE(at, p.built.member_offsets.end());
      const Bytes expected = stored_bytes_of(p.specs[at - p.built.member_offsets.begin()]);
      EXPECT_TRUE(std::ranges::equal(*stored, expected)) << frame.member_offset;
    }
    EXPECT_EQ(copied + in_place, p.specs.size());
  }
}

struct DamageCase {
  const char* behaviour;
  // Changes the records before they are stored.
  RunRewrite rewrite = nullptr;
  // Changes the file's bytes, given the partition it holds.
  std::function<void(Bytes& file, const MixedPartition& p)> damage = nullptr;
  // The frame kind whose walk fails at the damage (Fail) or skips one
  // frame (Skip), and a piece of its error; 0 where no frame is refused.
  std::uint32_t kind = 0;
  const char* error = "";
};

// The frame of element records at this place among the partition's frames.
std::uint64_t element_member(const MixedPartition& p, std::size_t nth) {
  std::size_t seen = 0;
  for (std::size_t k = 0; k < p.specs.size(); ++k)
    if (p.specs[k].kind == kElementFrameKind && seen++ == nth) return p.built.member_offsets[k];
  ADD_FAILURE() << "no element frame " << nth;
  return 0;
}

std::uint32_t stored_len_at(const Bytes& payload, std::uint64_t member) {
  return load_u32le(payload.data() + member - kFrameHeaderBytes);
}

const DamageCase kDamageCases[] = {
    {"a_member_whose_crc_does_not_match", nullptr,
     [](Bytes& file, const MixedPartition& p) {
       // The member's CRC-32, before its length and the frame's trailer.
       const Bytes& payload = p.built.payload;
       const std::uint64_t member = element_member(p, 3);
       const std::uint64_t crc_at = member + stored_len_at(payload, member) - 8 - 8;
       file[file_offset_of_payload(file, payload, crc_at)] ^= 0x5A;
     },
     kElementFrameKind, "incorrect data check"},
    {"a_stored_size_past_the_member", nullptr,
     [](Bytes& file, const MixedPartition& p) {
       // The header states more stored bytes than the member and its
       // trailer take: the next frame's head becomes part of this frame.
       const Bytes& payload = p.built.payload;
       const std::uint64_t member = element_member(p, 5);
       const std::uint64_t at = file_offset_of_payload(file, payload, member - kFrameHeaderBytes);
       store_u32le(file.data() + at, stored_len_at(payload, member) + 40);
     },
     kElementFrameKind, ""},
    {"a_record_stating_a_body_past_its_run",
     [](std::uint32_t kind, int nth, Bytes& run) {
       // The second element run's first record: its frames check, and the
       // record is waited for to the run's end, then handed over cut.
       if (kind == kElementFrameKind && nth == 1)
         store_u32le(run.data() + kWidth + 4, load_u32le(run.data() + kWidth + 4) + 100000);
     },
     nullptr, 0, ""},
    {"a_stream_cut_short_inside_a_frame", nullptr,
     [](Bytes& file, const MixedPartition& p) {
       // The stream's directory entry ("1", a stream) states half its length.
       const std::uint64_t half = p.built.payload.size() / 2 + 1000;
       const std::uint64_t raw =
           half + checksum_block_overhead_bytes * (half / checksum_block_payload_bytes);
       std::size_t entries = 0;
       for (std::size_t at = 0; at + 128 <= file.size(); at += 128)
         if (load_u32le(file.data() + at) == 0x31 && load_u16le(file.data() + at + 64) == 4 &&
             file[at + 66] == 2) {
           store_u64le(file.data() + at + 120, raw);
           ++entries;
         }
       EXPECT_EQ(entries, 1u);
     },
     0, ""},
    // Refused by both opens alike: a shortened file's chains do not read.
    {"a_file_cut_short_inside_the_partition", nullptr,
     [](Bytes& file, const MixedPartition& p) {
       file.resize(file_offset_of_payload(file, p.built.payload, p.built.payload.size() / 2));
     },
     0, "runs past the end of the file"},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.behaviour; }

class FramesInPlaceDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FramesInPlaceDamage, FailsOrSkipsAlikeFromMemoryAndFromThePath) {
  const DamageCase& c = GetParam();
  const MixedPartition p = mixed_partition(c.rewrite);
  Bytes file = file_bytes_of(p.built);
  if (c.damage) c.damage(file, p);
  const TwoOpens opens(file);
  if (!opens.ok()) {
    EXPECT_EQ(opens.held_error(), opens.from_path_error());
    EXPECT_NE(opens.held_error().find(c.error), std::string::npos) << opens.held_error();
    return;
  }
  for (const UnreadableFrame unreadable : {UnreadableFrame::Skip, UnreadableFrame::Fail})
    for (const std::uint64_t batch_bytes : {std::uint64_t{0}, kBatchBytes}) {
      SCOPED_TRACE(::testing::Message() << (unreadable == UnreadableFrame::Fail ? "fail" : "skip")
                                        << " " << batch_bytes);
      const Walked held = walk(opens.held(), batch_bytes, unreadable);
      EXPECT_EQ(held, walk(opens.from_path(), batch_bytes, unreadable));
      EXPECT_NE(held.ids, p.ids_by_kind) << "the damage shows";
      if (c.kind == 0) continue;
      if (unreadable == UnreadableFrame::Skip) {
        EXPECT_EQ(held.skipped.at(c.kind), 1u);
      } else {
        ASSERT_TRUE(held.errors.contains(c.kind));
        EXPECT_NE(held.errors.at(c.kind).find(c.error), std::string::npos)
            << held.errors.at(c.kind);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, FramesInPlaceDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.behaviour); });

}  // namespace
}  // namespace quelmar::frames_in_place_testing
