// The walk over every run of every partition stream: which streams it
// visits and in what order, that it reads each to the end, and how an
// unreadable frame or a visit's error ends it.

#include "quelmar/partitions/partition_walk.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

constexpr unsigned kWidth = 4;

// One element frame a record, then a plain frame; the frame of `broken_id`
// does not inflate.
Bytes partition_of(std::initializer_list<std::uint64_t> ids, std::uint64_t broken_id = 0) {
  std::vector<FrameSpec> frames;
  for (const std::uint64_t id : ids) {
    FrameSpec f;
    f.inflated = record_run(
        std::vector<RecordSpec>{{id, record_body(30, 60, static_cast<std::uint32_t>(id))}}, kWidth,
        false);
    f.corrupt_member = id == broken_id;
    frames.push_back(std::move(f));
  }
  FrameSpec plain;  // of another kind: never handed to an element walk
  plain.kind = kPlainFrameKind;
  plain.inflated = record_run(std::vector<RecordSpec>{{99, record_body(30, 60, 99)}}, kWidth, true);
  frames.push_back(std::move(plain));
  return build_partition(frames).payload;
}

struct Met {
  std::string stream;
  std::uint64_t id;
  friend bool operator==(const Met&, const Met&) = default;
};

TEST(PartitionRunWalk, VisitsEveryStreamInListingOrderToTheEndUnlessAFrameOrAVisitFails) {
  const std::pair<std::string, Bytes> streams[] = {
      {"Partitions/1", partition_of({1, 2, 3})},
      {"Partitions/2", partition_of({4, 5}, /*broken_id=*/4)},
      {"Partitions/3", partition_of({6})},
  };
  const RvtFile file = make_file(streams);
  const RvtError refusal = RvtError::malformed("the visit refuses record 5");
  const struct {
    const char* what;
    UnreadableFrame unreadable;
    bool refuse_5;
    std::vector<Met> met;
    std::optional<RvtErrorKind> error;
  } cases[] = {
      {"the broken frame left out, the rest read to the end",
       UnreadableFrame::Skip,
       false,
       {{"Partitions/1", 1},
        {"Partitions/1", 2},
        {"Partitions/1", 3},
        {"Partitions/2", 5},
        {"Partitions/3", 6}},
       std::nullopt},
      {"the broken frame ends the walk",
       UnreadableFrame::Fail,
       false,
       {{"Partitions/1", 1}, {"Partitions/1", 2}, {"Partitions/1", 3}},
       RvtErrorKind::DecompressionFailed},
      {"a visit's error ends the walk at once",
       UnreadableFrame::Skip,
       true,
       {{"Partitions/1", 1}, {"Partitions/1", 2}, {"Partitions/1", 3}, {"Partitions/2", 5}},
       RvtErrorKind::MalformedData},
  };
  for (const auto& c : cases) {
    std::vector<Met> met;
    const PartitionRunWalk walk{kWidth, {c.unreadable, kElementFrameKind}, {}, nullptr};
    const auto walked = for_each_partition_run(
        file, walk, [&](std::string_view stream, const RunView& run) -> RvtResult<void> {
          for (const RecordSpan& span : scan_tagged_records(run.bytes, kWidth)) {
            met.push_back({std::string(stream), span.id});
            if (c.refuse_5 && span.id == 5) return fail(refusal);
          }
          return {};
        });
    EXPECT_EQ(met, c.met) << c.what;
    ASSERT_EQ(walked.has_value(), !c.error) << c.what;
    if (c.error) {
      EXPECT_EQ(walked.error().kind(), *c.error) << c.what;
    }
    if (c.refuse_5) {
      EXPECT_EQ(walked.error().text(), refusal.text()) << c.what;
    }
  }
}

}  // namespace
}  // namespace quelmar
