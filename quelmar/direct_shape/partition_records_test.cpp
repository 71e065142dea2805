// Reading back only the runs of frames a commit rebuilt: a run is read whole
// when any of its frames differs from the input's, every other run is left
// alone, and anything that does not pair up frame for frame is handed back
// to the caller to read whole.

#include "quelmar/direct_shape/partition_records.hpp"

#include <set>

#include <gtest/gtest.h>

#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using partitions_testing::Bytes;
using partitions_testing::FrameSpec;
using partitions_testing::RecordSpec;

constexpr unsigned kWidth = 4;
constexpr std::array<std::uint32_t, 3> kKinds = {kPlainFrameKind, kElementFrameKind,
                                                 kGraphicsFrameKind};

// Builds the joined bytes of one record per id. The id also goes into making the body, and plain
// runs are framed differently from the other kinds, hence the last argument.
Bytes run_of(std::initializer_list<std::uint64_t> ids, std::uint32_t kind) {
  std::vector<RecordSpec> records;
  for (const std::uint64_t id : ids)
    records.push_back(
        {id, partitions_testing::record_body(40, 30, static_cast<std::uint32_t>(id))});
  return partitions_testing::record_run(records, kWidth, kind == kPlainFrameKind);
}

FrameSpec frame(std::uint32_t kind, Bytes inflated) {
  FrameSpec f;
  f.kind = kind;
  f.inflated = std::move(inflated);
  return f;
}

// Headers, element records cut into two frames, graphics records.
std::vector<FrameSpec> frames_of(std::initializer_list<std::uint64_t> element_ids) {
  std::vector<FrameSpec> frames;
  frames.push_back(frame(kPlainFrameKind, run_of({1, 2, 3}, kPlainFrameKind)));
  const Bytes elements = run_of(element_ids, kElementFrameKind);
  // One cut, at byte 20 of the run, gives two element frames. The list is therefore plain at 0,
  // element at 1 and 2, graphics at 3, and the cases that alter `broken[2]` or `back()` depend on
  // that order.
  const std::array<std::size_t, 1> cut = {20};
  for (FrameSpec& f : partitions_testing::slice_run(elements, cut, kElementFrameKind))
    frames.push_back(std::move(f));
  frames.push_back(frame(kGraphicsFrameKind, run_of({1, 2}, kGraphicsFrameKind)));
  return frames;
}

Bytes payload_of(const std::vector<FrameSpec>& frames) {
  return partitions_testing::build_partition(frames).payload;
}

// `done` is the reader's own return value. The records form a set, so the order of visits is not
// checked and a record visited twice would count once.
struct Visited {
  bool done = false;
  std::set<std::pair<std::uint32_t, std::uint64_t>> records;  // (kind, id)
};

// The visitor asks to stop once `stop_after` distinct records are held: with 1, the first insert
// makes the size 1, and 1 < 1 is false. The default of 1000 is far above what these payloads hold,
// so it never stops them.
Visited read_changed(const Bytes& before, const Bytes& after, std::size_t stop_after = 1000) {
  Visited v;
  v.done = for_each_changed_run_record(before, after, "Partitions/1", kWidth, kKinds, 1 << 20,
                                       [&](const PartitionRecord& r) {
                                         v.records.insert({r.frame_kind, r.id});
                                         return v.records.size() < stop_after;
                                       });
  return v;
}

TEST(ChangedRunRecords, OnlyRunsHoldingARebuiltFrameAreRead) {
  // Both payloads have four frames, and only the element run differs. Records 1 to 3 are expected
  // along with 9 because the run is read whole. The graphics frame starts later in the inflated
  // bytes once the run has grown, yet its records must stay out of the set.
  const Bytes before = payload_of(frames_of({1, 2, 3}));
  const Bytes after = payload_of(frames_of({1, 2, 3, 9}));  // a record added at the run's end
  const Visited v = read_changed(before, after);
  EXPECT_TRUE(v.done);
  using K = std::pair<std::uint32_t, std::uint64_t>;
  EXPECT_EQ(v.records, (std::set<K>{{kElementFrameKind, 1},
                                    {kElementFrameKind, 2},
                                    {kElementFrameKind, 3},
                                    {kElementFrameKind, 9}}));
  // Equal payloads give true with nothing visited: the result says that the frames paired up, not
  // that a record was found.
  EXPECT_TRUE(read_changed(before, before).done);
  EXPECT_TRUE(read_changed(before, before).records.empty());
  // Stopping early is still a finished read, so false keeps its one meaning, that the caller has
  // to read everything.
  const Visited stopped = read_changed(before, after, 1);
  EXPECT_TRUE(stopped.done);
  EXPECT_EQ(stopped.records.size(), 1u);
}

TEST(ChangedRunRecords, WhatDoesNotPairUpFrameForFrameIsLeftToAWholeRead) {
  const std::vector<FrameSpec> input = frames_of({1, 2, 3});
  const Bytes before = payload_of(input);
  struct Case {
    const char* what;
    std::vector<FrameSpec> after;
  };
  // Five frames against the input's four.
  std::vector<FrameSpec> one_more = frames_of({1, 2, 3, 9});
  one_more.push_back(frame(kGraphicsFrameKind, run_of({9}, kGraphicsFrameKind)));
  // The bytes stay the same and only the last frame's kind changes, so comparing contents alone
  // would not notice it.
  std::vector<FrameSpec> other_kind = input;
  other_kind.back().kind = kElementFrameKind;
  std::vector<FrameSpec> broken = frames_of({1, 2, 3, 9});
  // Index 2 is the second element frame, the one holding the added record 9, so the damage is in a
  // frame that differs from the input and has to be read.
  broken[2].corrupt_member = true;
  const Case cases[] = {
      {"another frame count", one_more},
      {"another kind at a place", other_kind},
      {"a rebuilt frame that does not inflate", broken},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(read_changed(before, payload_of(c.after)).done) << c.what;
  // The two buffers are equal, yet the answer is false, unlike the equal payloads above that do
  // hold frames.
  EXPECT_FALSE(read_changed(Bytes(64, 0), Bytes(64, 0)).done) << "no frames";
}

}  // namespace
}  // namespace quelmar
