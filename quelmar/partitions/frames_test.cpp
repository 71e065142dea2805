// The frame layer: both indexers, the trailer rule, resynchronisation after
// damage, and inflating frames within their limits.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "quelmar/base/leak_check.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_inflate_ahead.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

// A reader over bytes in memory, for the streamed indexer without a file.
class MemorySource final : public RawStreamSource {
 public:
  explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t length() const override { return bytes_.size(); }
  std::uint64_t position() const override { return pos_; }
  RvtResult<std::size_t> read(std::span<std::uint8_t> dest) override {
    const std::size_t n = pos_ >= bytes_.size() ? 0 : std::min(dest.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dest.begin());
    pos_ += n;
    return n;
  }
  RvtResult<void> seek_to(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(offset);
    return {};
  }

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

RvtResult<StreamedPartition> index_bytes(Bytes payload) {
  return index_partition(
      CrcFileStreamReader(std::make_unique<MemorySource>(std::move(payload)), false),
      "Partitions/1", ReadLimits{}.max_inflated_bytes);
}

std::vector<std::uint64_t> whole_offsets(const Bytes& payload) {
  std::vector<std::uint64_t> out;
  for (const auto& f : partition_frames_of(payload).frames) out.push_back(f.member_offset);
  return out;
}

std::vector<std::uint64_t> streamed_offsets(const Bytes& payload) {
  std::vector<std::uint64_t> out;
  auto p = index_bytes(payload);
  if (p) {
    for (const auto& f : p->frames) out.push_back(f.member_offset);
  }
  return out;
}

FrameSpec frame_of(std::uint32_t kind, std::size_t n, std::uint32_t seed) {
  FrameSpec f;
  f.kind = kind;
  f.inflated = quelmar::testing::random_bytes(n, seed);
  return f;
}

// Each indexed frame as a job to inflate, as the partition's inflation hands
// them on.
std::vector<FrameJob> jobs_of(const PartitionIndex& index, std::span<const std::uint8_t> payload) {
  std::vector<FrameJob> jobs;
  for (const auto& f : index.frames)
    jobs.push_back({payload.subspan(f.member_offset, f.stored_len), f.member_offset,
                    static_cast<std::uint32_t>(f.records_len), f.frame_kind});
  return jobs;
}

TEST(PartitionIndex, ListsEveryFrameWithHeaderWordsTagsAndTotals) {
  std::vector<FrameSpec> specs = {frame_of(101, 300, 1), frame_of(102, 5000, 2),
                                  frame_of(103, 40, 3)};
  specs[1].tag_a = 0x0E47;
  specs[1].tag_b = 0x0E4E;
  const auto built = build_partition(specs);
  const PartitionIndex index = partition_frames_of(built.payload);
  ASSERT_EQ(index.frames.size(), 3u);
  EXPECT_EQ(index.first_frame_offset, 28u);
  EXPECT_EQ(index.payload_len, built.payload.size());
  std::uint64_t stored = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& f = index.frames[i];
    EXPECT_EQ(f.member_offset, built.member_offsets[i]);
    EXPECT_EQ(f.header_offset + 16, f.member_offset);
    EXPECT_EQ(f.frame_kind, specs[i].kind);
    EXPECT_EQ(f.records_len, specs[i].inflated.size());
    EXPECT_EQ(f.tag_a, specs[i].tag_a);
    EXPECT_EQ(f.tag_b, specs[i].tag_b);
    stored += f.stored_len;
    auto inflated = inflate_partition_frame(built.payload, f, 1 << 20);
    ASSERT_TRUE(inflated.has_value()) << inflated.error().display();
    EXPECT_EQ(*inflated, specs[i].inflated);
  }
  EXPECT_EQ(index.stored_total, stored);
  EXPECT_EQ(index.records_total, 5340u);

  auto streamed = index_bytes(built.payload);
  ASSERT_TRUE(streamed.has_value());
  ASSERT_EQ(streamed->frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(streamed->frames[i].member_offset, index.frames[i].member_offset);
    EXPECT_EQ(streamed->frames[i].stored_len, index.frames[i].stored_len);
    EXPECT_EQ(streamed->frames[i].frame_kind, index.frames[i].frame_kind);
  }
}

TEST(FrameTrailer, IsRecognisedByItsLengthWordAndTagDistance) {
  struct Case {
    const char* what;
    std::uint16_t tag_a, tag_b;
    bool length_matches;
    bool trailer;
  };
  const Case cases[] = {
      {"2018+ distance 7 (2023 tags)", 0x0E47, 0x0E4E, true, true},
      {"2018+ distance 7 (2026 tags)", 0x0F21, 0x0F28, true, true},
      {"2013-2017 distance 5", 0x0A10, 0x0A15, true, true},
      {"2012 distance 2", 0x0800, 0x0802, true, true},
      {"distance taken modulo 65536", 0xFFFE, 0x0003, true, true},
      {"other distance", 0x0F21, 0x0F24, true, false},
      {"known tags but wrong length word", 0x0F21, 0x0F28, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stored(100, 0x55);
    store_u16le(stored.data() + 92, c.tag_a);
    store_u32le(stored.data() + 94, c.length_matches ? 100 : 99);
    store_u16le(stored.data() + 98, c.tag_b);
    EXPECT_EQ(stored_member_len(stored), c.trailer ? 92u : 100u);
  }
  EXPECT_EQ(stored_member_len(Bytes(7, 0)), 7u);
}

TEST(PartitionIndex, FrameWithoutTrailerInflatesWholeStoredData) {
  std::vector<FrameSpec> specs = {frame_of(102, 2000, 4)};
  specs[0].trailer = false;
  const auto built = build_partition(specs);
  const auto index = partition_frames_of(built.payload);
  ASSERT_EQ(index.frames.size(), 1u);
  EXPECT_EQ(frame_member_len(built.payload, index.frames[0]), index.frames[0].stored_len);
  auto inflated = inflate_partition_frame(built.payload, index.frames[0], 1 << 20);
  ASSERT_TRUE(inflated.has_value());
  EXPECT_EQ(*inflated, specs[0].inflated);
}

TEST(PartitionIndex, DamagedHeaderResynchronisesOnTheNextMember) {
  const std::vector<FrameSpec> specs = {frame_of(101, 500, 5), frame_of(102, 700, 6),
                                        frame_of(103, 900, 7)};
  struct Damage {
    const char* what;
    std::size_t field;  // header word of the second frame
    std::uint32_t value;
  };
  const Damage damages[] = {
      {"stored length past the payload", 0, 0x7FFFFFFF},
      {"stored length zero", 0, 0},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    auto built = build_partition(specs);
    store_u32le(built.payload.data() + built.member_offsets[1] - 16 + d.field, d.value);
    // The second frame is lost, its successor is found again 16 bytes
    // before its gzip signature, by both indexers.
    const std::vector<std::uint64_t> expected = {built.member_offsets[0], built.member_offsets[2]};
    EXPECT_EQ(whole_offsets(built.payload), expected);
    EXPECT_EQ(streamed_offsets(built.payload), expected);
  }
}

TEST(PartitionIndex, GarbageBetweenRunsIsSkippedAcrossSearchWindows) {
  auto first = build_partition(std::vector<FrameSpec>{frame_of(101, 800, 8)});
  BuiltPartition second;
  append_frame(second, frame_of(102, 800, 9));
  Bytes payload = first.payload;
  // 100 KiB without a signature, and the next member's signature placed so
  // that it straddles the streamed indexer's first two windows.
  Bytes garbage(100 * 1024, 0x00);
  const std::uint64_t garbage_at = payload.size();
  const std::uint64_t window_end = garbage_at + 65536 - 1;  // the search starts one byte in
  const std::uint64_t frame_at = window_end - 1 - 16;
  garbage.resize(frame_at - garbage_at);
  payload.insert(payload.end(), garbage.begin(), garbage.end());
  payload.insert(payload.end(), second.payload.begin(), second.payload.end());
  const std::vector<std::uint64_t> expected = {first.member_offsets[0], frame_at + 16};
  EXPECT_EQ(whole_offsets(payload), expected);
  EXPECT_EQ(streamed_offsets(payload), expected);
}

TEST(PartitionIndex, FramesHoldingOnlyTheEndRecordAreIndexed) {
  // Every partition of an empty document holds frames whose records_len is 0.
  std::vector<FrameSpec> specs;
  for (const std::uint32_t kind : {101u, 102u, 103u}) {
    FrameSpec f;
    f.kind = kind;
    f.inflated = record_run({}, 4, kind == 101);
    f.records_len = 0;
    specs.push_back(f);
  }
  const auto built = build_partition(specs);
  EXPECT_EQ(whole_offsets(built.payload), built.member_offsets);
  EXPECT_EQ(streamed_offsets(built.payload), built.member_offsets);
  const auto index = partition_frames_of(built.payload);
  EXPECT_EQ(index.records_total, 0u);
}

// The two indexers differ where a frame is too short to hold a member.
TEST(PartitionIndex, IndexersDifferOnStoredLengthsBelowThree) {
  // A 2-byte stored region 1F 8B whose tail begins with 08, then a real frame.
  Bytes payload(28, 0);
  Bytes tiny(16 + 2 + 8, 0);
  store_u32le(tiny.data(), 2);
  store_u32le(tiny.data() + 4, 1);
  store_u32le(tiny.data() + 8, 102);
  tiny[16] = 0x1F;
  tiny[17] = 0x8B;
  tiny[18] = 0x08;
  payload.insert(payload.end(), tiny.begin(), tiny.end());
  BuiltPartition real;
  append_frame(real, frame_of(102, 300, 10));
  const std::uint64_t real_member = payload.size() + 16;
  payload.insert(payload.end(), real.payload.begin(), real.payload.end());
  // Whole-payload rule: any non-zero stored length with a signature behind it.
  EXPECT_EQ(whole_offsets(payload), (std::vector<std::uint64_t>{44, real_member}));
  // Streamed rule: at least three stored bytes.
  EXPECT_EQ(streamed_offsets(payload), (std::vector<std::uint64_t>{real_member}));
}

TEST(PartitionIndex, ShortPayloadsHaveNoFrames) {
  for (const std::size_t n : {0u, 28u, 46u}) {
    SCOPED_TRACE(n);
    Bytes payload(n, 0);
    EXPECT_TRUE(partition_frames_of(payload).frames.empty());
    auto streamed = index_bytes(payload);
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(streamed.error().kind(), RvtErrorKind::MalformedData);
    EXPECT_EQ(streamed.error().text(), "partition 'Partitions/1' has no readable frame headers");
  }
}

TEST(PartitionIndex, FrameEndingExactlyAtThePayloadEndIsTaken) {
  auto built = build_partition(std::vector<FrameSpec>{frame_of(102, 300, 11)});
  EXPECT_EQ(whole_offsets(built.payload).size(), 1u);
  EXPECT_EQ(streamed_offsets(built.payload).size(), 1u);
  built.payload.pop_back();  // one byte short of the frame's tail
  EXPECT_TRUE(whole_offsets(built.payload).empty());
  EXPECT_TRUE(streamed_offsets(built.payload).empty());
}

TEST(InflateMember, OutputLimitAndADamagedTrailer) {
  const Bytes data = quelmar::testing::random_bytes(1000, 12);
  const Bytes member = quelmar::testing::gzip_member(data);
  Bytes out = {9, 9};
  ASSERT_TRUE(inflate_member_into(member, 1000, 1000, out).has_value());
  EXPECT_EQ(out.size(), 1002u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 2));

  Bytes over = {9};
  auto refused = inflate_member_into(member, 1000, 999, over);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), RvtErrorKind::DecompressionLimit);
  EXPECT_EQ(refused.error().text(), "partition frame output exceeds 999 bytes");
  EXPECT_EQ(over, Bytes{9});

  // A wrong trailer CRC is damage: refused, with nothing appended.
  Bytes bad_crc = member;
  bad_crc[bad_crc.size() - 8] ^= 0xFF;
  Bytes damaged = {9};
  auto refused_crc = inflate_member_into(bad_crc, 0, 1000, damaged);
  ASSERT_FALSE(refused_crc.has_value());
  EXPECT_EQ(refused_crc.error().kind(), RvtErrorKind::DecompressionFailed);
  EXPECT_EQ(refused_crc.error().text(), "gzip member: incorrect data check");
  EXPECT_EQ(damaged, Bytes{9});
}

// The whole-member pass trusts a member's stated size only as far as the
// decoder confirms it: a trailer that lies about the size or the CRC is
// damage on every pass, and so are bytes left after the member (a stored
// length that reaches into the next frame), and the limit holds whatever the
// trailer says.
TEST(InflateMember, AStatedSizeThatLiesIsDamage) {
  const Bytes data = quelmar::testing::random_bytes(5000, 21);
  const Bytes member = quelmar::testing::gzip_member(data);
  const auto stated = [&](std::uint32_t size) {
    Bytes m = member;
    store_u32le(m.data() + m.size() - 4, size);
    return m;
  };
  struct Case {
    const char* what;
    Bytes member;
    // How the refusal starts; none: the member reads whole.
    const char* fault = nullptr;
  };
  Bytes trailing = member;
  trailing.insert(trailing.end(), {1, 2, 3, 4});
  Bytes bad_crc = member;
  bad_crc[bad_crc.size() - 8] ^= 0xFF;
  Bytes flipped = member;
  flipped[flipped.size() / 2] ^= 0x10;
  Bytes cut = member;
  cut.resize(cut.size() - 20);
  const Case cases[] = {
      {"as written", member},
      {"bytes after the member", trailing,
       "gzip member: 4 bytes follow the member inside its frame"},
      {"a size too small", stated(4000), "gzip member: incorrect length check"},
      {"a size too large", stated(6000), "gzip member: incorrect length check"},
      {"no size", stated(0), "gzip member: incorrect length check"},
      {"a size past what deflate can expand to", stated(0xFFFFFFFFu),
       "gzip member: incorrect length check"},
      {"a wrong CRC", bad_crc, "gzip member: incorrect data check"},
      // Whatever zlib makes of the flip (bad deflate data, or data whose
      // CRC-32 does not match), it is refused.
      {"a byte flipped in the deflate data", flipped, "gzip member: "},
      {"a member cut short", cut, "gzip member: the member ends before its data does"},
  };
  // The same into a buffer that grows without zeroing (the scans' frames):
  // a refused member leaves it at its length before, whatever the room the
  // whole-member pass wrote into.
  const auto check = [&]<class Out>(const Case& c, Out out) {
    const auto done = inflate_member_into(c.member, 5000, 1 << 20, out);
    if (c.fault) {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error().kind(), RvtErrorKind::DecompressionFailed);
      EXPECT_TRUE(done.error().text().starts_with(c.fault)) << done.error().text();
      EXPECT_EQ(out, Out{7});
      return;
    }
    ASSERT_TRUE(done.has_value()) << done.error().display();
    ASSERT_EQ(out.size(), 5001u);
    EXPECT_EQ(out[0], 7);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 1));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check(c, Bytes{7});
    check(c, UninitBytes{7});
  }
  // The trailer's size under the limit does not lift the limit.
  Bytes over;
  auto refused = inflate_member_into(stated(100), 5000, 4999, over);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), RvtErrorKind::DecompressionLimit);
  EXPECT_TRUE(over.empty());
}

TEST(InflateFrame, FailuresOfTheFrameItself) {
  auto built = build_partition(std::vector<FrameSpec>{frame_of(102, 300, 13)});
  auto frame = partition_frames_of(built.payload).frames.at(0);
  PartitionFrame past = frame;
  past.member_offset = built.payload.size() - 10;
  auto truncated = inflate_partition_frame(built.payload, past, 1 << 20);
  ASSERT_FALSE(truncated.has_value());
  EXPECT_EQ(truncated.error().text(), "truncated partition frame");
  EXPECT_FALSE(try_inflate_partition_frame(built.payload, past).has_value());
  PartitionFrame overflow = frame;
  overflow.member_offset = UINT64_MAX - 4;
  auto overflowed = inflate_partition_frame(built.payload, overflow, 1 << 20);
  ASSERT_FALSE(overflowed.has_value());
  EXPECT_EQ(overflowed.error().text(), "partition frame offset overflow");
}

// Taking each frame as soon as it has inflated gives what inflating each
// frame alone gives, a damaged frame and a frame over the limit included, on
// one thread (every frame inflated in take) and on many, whether the caller
// or the pool starts the first frame (a group made before its turn), and in
// a group of one frame.
TEST(InflateFrame, AheadOfTheTakeGivesWhatEachFrameAloneGives) {
  std::vector<FrameSpec> specs;
  for (std::uint32_t i = 0; i < 24; ++i) specs.push_back(frame_of(102, 3000 + 997 * i, 40 + i));
  specs[5].corrupt_member = true;
  specs[11].inflated = quelmar::testing::random_bytes(40000, 99);  // over the limit below
  const auto built = build_partition(specs);
  const PartitionIndex index = partition_frames_of(built.payload);
  ASSERT_EQ(index.frames.size(), specs.size());
  const std::vector<FrameJob> jobs = jobs_of(index, built.payload);
  const std::uint64_t limit = 30000;
  std::vector<std::string> want;
  for (const FrameJob& job : jobs) {
    auto bytes = inflate_streamed_frame(job, limit);
    want.push_back(bytes ? std::string(bytes->begin(), bytes->end()) : bytes.error().display());
  }
  EXPECT_NE(want[5].find("partition frame"), std::string::npos);
  EXPECT_NE(want[11].find("exceeds"), std::string::npos);
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const tbb::global_control pool(tbb::global_control::max_allowed_parallelism,
                                   static_cast<std::size_t>(threads));
    for (const auto first :
         {FrameInflateAhead::FirstFrame::Caller, FrameInflateAhead::FirstFrame::Pool}) {
      for (const std::size_t group : {jobs.size(), std::size_t{1}}) {
        SCOPED_TRACE(fmt::format("{} first, {} frames",
                                 first == FrameInflateAhead::FirstFrame::Pool ? "pool" : "caller",
                                 group));
        for (int round = 0; round < 20; ++round) {
          std::vector<UninitBytes> outputs(group);
          std::vector<UninitBytes> stored(group, UninitBytes(16, 1));
          const auto grouped = std::span(jobs).first(group);
          FrameInflateAhead ahead(grouped, limit, outputs, stored, first);
          for (std::size_t i = 0; i < group; ++i) {
            auto bytes = ahead.take(i);
            const std::string got =
                bytes ? std::string(bytes->begin(), bytes->end()) : bytes.error().display();
            ASSERT_EQ(got, want[i]) << "frame " << i;
            EXPECT_TRUE(stored[i].empty()) << "stored bytes kept past the frame's inflation";
          }
        }
      }
    }
  }
}

// A frame larger than a job's share of the limit and within the whole of
// it inflates whole whichever thread reaches it first: a job of the pool
// or the taking thread, which inflates later frames while it waits for one
// another thread is inflating; either hands it back for the full limit. So
// does one past the smaller share of a group made before its turn.
TEST(InflateFrame, AheadOfTheTakeAFramePastAJobsShareInflatesWhole) {
  using First = FrameInflateAhead::FirstFrame;
  struct Case {
    const char* what;
    First first;
    std::uint64_t large_bytes;
  };
  const Case cases[] = {
      {"past the share of a group taken at once", First::Caller,
       FrameInflateAhead::kParallelShareBytes + 4096},
      {"past the share of a group made ahead", First::Pool,
       FrameInflateAhead::kAheadShareBytes + 4096},
      {"past both shares, of a group made ahead", First::Pool,
       FrameInflateAhead::kParallelShareBytes + 4096},
  };
  for (const Case& c : cases) {
    std::vector<FrameSpec> specs;
    for (std::uint32_t i = 0; i < 8; ++i) specs.push_back(frame_of(102, 20000 + 997 * i, 70 + i));
    const std::size_t large = 5;
    specs[large].inflated.assign(c.large_bytes, 0x5A);
    for (std::size_t k = 0; k < specs[large].inflated.size(); k += 4093)
      specs[large].inflated[k] = static_cast<std::uint8_t>(k);
    const auto built = build_partition(specs);
    const PartitionIndex index = partition_frames_of(built.payload);
    ASSERT_EQ(index.frames.size(), specs.size());
    const std::vector<FrameJob> jobs = jobs_of(index, built.payload);
    const std::uint64_t limit = FrameInflateAhead::kParallelShareBytes * 2;
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
      const tbb::global_control pool(tbb::global_control::max_allowed_parallelism,
                                     static_cast<std::size_t>(threads));
      for (int round = 0; round < 4; ++round) {
        std::vector<UninitBytes> outputs(jobs.size());
        std::vector<UninitBytes> stored(jobs.size(), UninitBytes(16, 1));
        FrameInflateAhead ahead(jobs, limit, outputs, stored, c.first);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
          auto bytes = ahead.take(i);
          ASSERT_TRUE(bytes) << "frame " << i << ": " << bytes.error().display();
          ASSERT_TRUE(std::ranges::equal(*bytes, specs[i].inflated)) << "frame " << i;
        }
      }
    }
  }
}

// The thread that takes the frames feeds the rest of the pool: while it
// takes them, or lets the group go once they are taken (or before, a scan
// that stopped), it takes up none of the work it handed the pool meanwhile,
// which may be a decoding of many milliseconds the scan would stand still
// for. The group's
// buffers go as soon as it does; a job the pool starts late must not touch
// them (the sanitized build sees it).
TEST(InflateFrame, AheadOfTheTakeRunsNoOtherWorkOfThePoolOnTheTakingThread) {
  std::vector<FrameSpec> specs;
  for (std::uint32_t i = 0; i < 16; ++i) specs.push_back(frame_of(102, 4000 + 331 * i, 60 + i));
  const auto built = build_partition(specs);
  const PartitionIndex index = partition_frames_of(built.payload);
  ASSERT_EQ(index.frames.size(), specs.size());
  for (const int threads : {1, 8}) {
    for (const std::size_t taken : {std::size_t{16}, std::size_t{1}, std::size_t{0}}) {
      SCOPED_TRACE(fmt::format("{} threads, {} frames taken", threads, taken));
      const tbb::global_control pool(tbb::global_control::max_allowed_parallelism,
                                     static_cast<std::size_t>(threads));
      const std::thread::id taker = std::this_thread::get_id();
      std::atomic<bool> taking{false};
      std::atomic<int> run_by_taker{0};
      // Work the taking thread hands the pool as it goes, as a scan hands
      // on the records of each frame taken.
      tbb::task_group other;
      const auto hand_on = [&] {
        for (int k = 0; k < 4; ++k)
          other.run([&] {
            if (taking.load() && std::this_thread::get_id() == taker) ++run_by_taker;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          });
      };
      {
        const std::vector<FrameJob> jobs = jobs_of(index, built.payload);
        std::vector<UninitBytes> outputs(jobs.size());
        taking = true;
        {
          FrameInflateAhead ahead(jobs, 1 << 20, outputs);
          for (std::size_t i = 0; i < taken; ++i) {
            auto bytes = ahead.take(i);
            ASSERT_TRUE(bytes) << bytes.error().display();
            EXPECT_EQ(bytes->size(), specs[i].inflated.size());
            hand_on();
          }
          hand_on();
        }
        taking = false;
      }
      other.wait();
      EXPECT_EQ(run_by_taker.load(), 0);
    }
  }
}

// A group let go while the pool is busy leaves its jobs waiting, each
// holding the group's states from the pool's own memory, which the leak
// check does not scan. A check made then (as a fuzzer makes after every
// input) must not report the states leaked.
TEST(InflateFrame, JobsLeftWaitingOnABusyPoolHoldNothingTheLeakCheckReports) {
#ifndef QUELMAR_LEAK_CHECKED
  GTEST_SKIP() << "the leak check runs in the sanitized build";
#else
  const int workers = tbb::this_task_arena::max_concurrency() - 1;
  if (workers < 1) GTEST_SKIP() << "a pool of one thread leaves no job behind";
  std::vector<FrameSpec> specs;
  for (std::uint32_t i = 0; i < 16; ++i) specs.push_back(frame_of(102, 2000 + 331 * i, 60 + i));
  const auto built = build_partition(specs);
  const PartitionIndex index = partition_frames_of(built.payload);
  ASSERT_EQ(index.frames.size(), specs.size());
  const std::vector<FrameJob> jobs = jobs_of(index, built.payload);
  // Every worker of the pool held until the check is made.
  std::atomic<int> holding{0};
  std::atomic<bool> released{false};
  tbb::task_group busy;
  for (int k = 0; k < workers; ++k)
    busy.run([&] {
      ++holding;
      while (!released.load()) std::this_thread::yield();
    });
  while (holding.load() < workers) std::this_thread::yield();
  {
    std::vector<UninitBytes> outputs(jobs.size());
    FrameInflateAhead ahead(jobs, 1 << 20, outputs);
    auto first = ahead.take(0);
    ASSERT_TRUE(first) << first.error().display();
  }
  const int leaks = __lsan_do_recoverable_leak_check();
  released = true;
  busy.wait();
  EXPECT_EQ(leaks, 0);
#endif
}

TEST(InflatePartition, FrameThatYieldsNothingIsLeftOutAndCounted) {
  std::vector<FrameSpec> specs = {frame_of(101, 300, 14), frame_of(102, 300, 15),
                                  frame_of(103, 300, 16)};
  specs[1].corrupt_member = true;
  const auto built = build_partition(specs);
  const InflatedPartition inflated = inflate_partition(built.payload);
  ASSERT_EQ(inflated.spans.size(), 2u);
  EXPECT_EQ(inflated.skipped_frames, 1u);
  EXPECT_EQ(inflated.spans[0], (FrameSpan{0, 300, 101}));
  // The frame after the hole says so: the spans touch only in the payload.
  EXPECT_EQ(inflated.spans[1], (FrameSpan{300, 300, 103, true}));
  Bytes expected = specs[0].inflated;
  expected.insert(expected.end(), specs[2].inflated.begin(), specs[2].inflated.end());
  EXPECT_EQ(inflated.payload, expected);
}

// A frame whose deflate data decodes but whose CRC-32 or length does not
// match is damage like one that does not decode: left out and counted.
TEST(InflatePartition, AFrameWhoseTrailerFailsIsLeftOutAndCounted) {
  const std::vector<FrameSpec> specs = {frame_of(102, 300, 31), frame_of(102, 300, 32)};
  for (const std::size_t from_end : {std::size_t{8}, std::size_t{4}}) {  // the CRC, the length
    auto built = build_partition(specs);
    const PartitionFrame first = partition_frames_of(built.payload).frames.at(0);
    built.payload[first.member_offset + frame_member_len(built.payload, first) - from_end] ^= 1;
    const InflatedPartition inflated = inflate_partition(built.payload);
    EXPECT_EQ(inflated.skipped_frames, 1u) << from_end;
    ASSERT_EQ(inflated.spans.size(), 1u) << from_end;
    EXPECT_EQ(inflated.payload, specs[1].inflated) << from_end;
  }
}

// A frame whose header does not read (its stored length past the payload,
// or naught) is passed over by both indexes, which find the next frame by
// its member; the frame is lost and must be counted, or the model read
// without it passes for the whole. Each such frame counts once, the first
// and a middle one alike; a sound partition counts none.
TEST(PartitionIndexes, AFrameWhoseHeaderDoesNotReadIsCountedNotPassedOver) {
  const std::vector<FrameSpec> specs = {frame_of(102, 300, 51), frame_of(102, 300, 52),
                                        frame_of(102, 300, 53), frame_of(102, 300, 54)};
  struct Case {
    const char* what;
    std::vector<std::size_t> damaged;  // frames whose header's stored length is spoilt
    std::uint32_t stored;
    std::uint64_t counted;
  };
  const Case cases[] = {
      {"sound", {}, 0, 0},
      {"first frame, 2 GiB", {0}, 0x8000'0000u, 1},
      {"middle frame, 2 GiB", {1}, 0x8000'0000u, 1},
      {"middle frame, naught", {2}, 0, 1},
      {"two frames apart", {0, 2}, 0x8000'0000u, 2},
      {"two frames together", {1, 2}, 0x8000'0000u, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto built = build_partition(specs);
    const PartitionIndex sound = partition_frames_of(built.payload);
    ASSERT_EQ(sound.frames.size(), specs.size());
    for (const std::size_t k : c.damaged)
      store_u32le(built.payload.data() + sound.frames[k].header_offset, c.stored);
    const std::size_t kept = specs.size() - c.damaged.size();

    const PartitionIndex whole = partition_frames_of(built.payload);
    EXPECT_EQ(whole.frames.size(), kept);
    EXPECT_EQ(whole.unreadable_headers, c.counted);
    const InflatedPartition inflated = inflate_partition(built.payload);
    EXPECT_EQ(inflated.spans.size(), kept);
    EXPECT_EQ(inflated.skipped_frames, c.counted);

    auto streamed = index_bytes(built.payload);
    ASSERT_TRUE(streamed) << streamed.error().display();
    EXPECT_EQ(streamed->frames.size(), kept);
    EXPECT_EQ(streamed->unreadable_headers, c.counted);
  }
}

// The index walked in stretches on the pool is the one walk's, wherever
// the stretches begin: in the middle of a frame, inside bytes without a
// member, on a damaged header, inside a frame longer than a stretch, or
// before bytes that only look like a frame's head (a member stored without
// compression holding a head and a signature) whose walk never meets the
// partition's own. A stretch whose reader does not open leaves the walk to
// the one reader.
TEST(PartitionIndex, WalkedInStretchesItIsTheOneWalk) {
  const auto frames_of_sizes = [](std::uint32_t seed) {
    std::vector<FrameSpec> specs;
    for (std::uint32_t k = 0; k < 40; ++k)
      specs.push_back(frame_of(101 + k % 3, 50 + (k * 977 + seed) % 3000, seed + k));
    return specs;
  };
  const auto sound = [&] { return build_partition(frames_of_sizes(1)).payload; };
  const auto damaged = [&] {
    auto built = build_partition(frames_of_sizes(2));
    for (const std::size_t k : {3u, 4u, 21u})
      store_u32le(built.payload.data() + built.member_offsets[k] - 16, 0x8000'0000u);
    return built.payload;
  };
  const auto garbage_between = [&] {
    Bytes payload = build_partition(frames_of_sizes(3)).payload;
    payload.insert(payload.end(), 100 * 1024, 0x00);
    BuiltPartition more;
    for (const FrameSpec& f : frames_of_sizes(4)) append_frame(more, f);
    payload.insert(payload.end(), more.payload.begin(), more.payload.end());
    return payload;
  };
  const auto one_long_frame = [&] {
    std::vector<FrameSpec> specs = frames_of_sizes(5);
    specs.insert(specs.begin() + 10, frame_of(103, 200 * 1024, 99));
    return build_partition(specs).payload;
  };
  const auto looks_like_a_head = [&] {
    // The head of a frame that would end where the payload does, inside a
    // frame stored without compression.
    Bytes built = build_partition(frames_of_sizes(6)).payload;
    Bytes fake(16 + 3, 0);
    store_u32le(fake.data() + 4, 10);
    store_u32le(fake.data() + 8, 102);
    fake[16] = 0x1F;
    fake[17] = 0x8B;
    fake[18] = 0x08;
    Bytes inflated = quelmar::testing::random_bytes(30000, 7);
    inflated.insert(inflated.end(), fake.begin(), fake.end());
    const Bytes tail = quelmar::testing::random_bytes(4000, 8);
    inflated.insert(inflated.end(), tail.begin(), tail.end());
    // The frame that holds them, its member stored without compression.
    const Bytes stored = quelmar::testing::gzip_member(inflated, 0);
    Bytes holder(16, 0);
    store_u32le(holder.data(), static_cast<std::uint32_t>(stored.size()));
    store_u32le(holder.data() + 4, static_cast<std::uint32_t>(inflated.size()));
    store_u32le(holder.data() + 8, 102);
    holder.insert(holder.end(), stored.begin(), stored.end());
    holder.insert(holder.end(), {4, 0, 0, 0, 0, 0, 0, 0});
    const std::size_t at = built.size();
    built.insert(built.end(), holder.begin(), holder.end());
    BuiltPartition after;
    for (const FrameSpec& g : frames_of_sizes(7)) append_frame(after, g);
    built.insert(built.end(), after.payload.begin(), after.payload.end());
    // Where the fake head lies, its stored length reaches the payload's end.
    const auto found = std::search(built.begin() + static_cast<std::ptrdiff_t>(at), built.end(),
                                   fake.begin() + 4, fake.end());
    EXPECT_NE(found, built.end());
    const auto head = static_cast<std::uint64_t>(found - built.begin()) - 4;
    store_u32le(built.data() + head, static_cast<std::uint32_t>(built.size() - head - 24));
    return built;
  };
  const auto cut_short = [&] {
    Bytes payload = build_partition(frames_of_sizes(8)).payload;
    payload.resize(payload.size() - 700);
    return payload;
  };
  const auto no_frames = [] { return Bytes(300 * 1024, 0x5A); };
  struct Case {
    const char* what;
    std::function<Bytes()> payload;
  };
  const Case cases[] = {
      {"sound frames of many sizes", sound},
      {"damaged headers", damaged},
      {"bytes without a member between frames", garbage_between},
      {"a frame longer than many stretches", one_long_frame},
      {"bytes that look like a head inside a frame", looks_like_a_head},
      {"a payload cut short inside a frame", cut_short},
      {"no frame at all", no_frames},
  };
  const auto reader_of = [](const Bytes& payload) {
    return CrcFileStreamReader(std::make_unique<MemorySource>(payload), false);
  };
  const auto described = [](const RvtResult<StreamedPartition>& p) {
    if (!p) return p.error().display();
    std::string out = fmt::format("{} unreadable;", p->unreadable_headers);
    for (const auto& f : p->frames)
      out +=
          fmt::format(" {}+{}/{}/{}", f.member_offset, f.stored_len, f.records_len, f.frame_kind);
    return out;
  };
  const std::uint64_t limit = ReadLimits{}.max_inflated_bytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes payload = c.payload();
    const std::string one_walk = described(index_partition(reader_of(payload), "P", limit));
    for (const std::size_t stretches : {1u, 2u, 3u, 5u, 8u, 13u, 32u, 100u}) {
      SCOPED_TRACE(stretches);
      const ReaderOpener opener = [&]() -> RvtResult<CrcFileStreamReader> {
        return reader_of(payload);
      };
      EXPECT_EQ(described(index_partition_in_stretches(reader_of(payload), opener, "P", limit,
                                                       stretches)),
                one_walk);
      std::atomic<int> opened{0};
      const ReaderOpener failing = [&]() -> RvtResult<CrcFileStreamReader> {
        if (opened++ % 2 == 1) return fail(RvtError::io("the stream did not open"));
        return reader_of(payload);
      };
      EXPECT_EQ(described(index_partition_in_stretches(reader_of(payload), failing, "P", limit,
                                                       stretches)),
                one_walk);
    }
  }
}

// A stored length that a flipped bit made reach over the next frame: the
// first member still decodes with a good trailer, but the frame it swallows
// would be lost without a word. It is damage: left out and counted.
TEST(InflatePartition, AStoredLengthReachingIntoTheNextFrameIsDamage) {
  const std::vector<FrameSpec> specs = {frame_of(102, 300, 41), frame_of(102, 300, 42),
                                        frame_of(102, 300, 43)};
  auto built = build_partition(specs);
  const PartitionIndex before = partition_frames_of(built.payload);
  ASSERT_EQ(before.frames.size(), 3u);
  const PartitionFrame& first = before.frames[0];
  const PartitionFrame& second = before.frames[1];
  // The first frame's stored data now ends where the second frame's does.
  const std::uint64_t reach = second.member_offset + second.stored_len - first.member_offset;
  store_u32le(built.payload.data() + first.header_offset, static_cast<std::uint32_t>(reach));
  const PartitionIndex after = partition_frames_of(built.payload);
  ASSERT_EQ(after.frames.size(), 2u);
  auto refused = inflate_partition_frame(built.payload, after.frames[0], 1 << 20);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), RvtErrorKind::DecompressionFailed);
  EXPECT_TRUE(refused.error().text().ends_with("bytes follow the member inside its frame"))
      << refused.error().text();
  const InflatedPartition inflated = inflate_partition(built.payload);
  EXPECT_EQ(inflated.skipped_frames, 1u);
  EXPECT_EQ(inflated.payload, specs[2].inflated);
}

TEST(InflatePartition, WithoutFramesEveryGzipMemberIsJoined) {
  const Bytes a = quelmar::testing::random_bytes(200, 17);
  const Bytes b = quelmar::testing::random_bytes(300, 18);
  Bytes payload(5, 0x1F);  // lone 1F bytes before the first member
  for (const Bytes* part : {&a, &b}) {
    const Bytes m = quelmar::testing::gzip_member(*part);
    payload.insert(payload.end(), m.begin(), m.end());
  }
  const InflatedPartition inflated = inflate_partition(payload);
  EXPECT_TRUE(inflated.spans.empty());
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(inflated.payload, expected);
  // The total limit keeps the members before the one that would pass it.
  EXPECT_EQ(inflate_all_gzip_members(payload, 1 << 20, 400).size(), 1u);
}

}  // namespace
}  // namespace quelmar
