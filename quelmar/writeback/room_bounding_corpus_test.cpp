// Room Bounding on every floor and roof of every real project: each is set
// to 0 and to 1 through the guarded parameter edit of the commit, and the
// project read again holds both stored copies agreeing at the value in the
// partition the commit wrote. Records whose copies are not trusted are
// refused with the Room Bounding text and the bytes stay as they were.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/access/room_bounding.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/parameter_edit.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Stored {
  std::string stream;
  std::optional<RoomBoundingState> state;
};

// Every element record of a floor or roof class in the runs of element
// frames of every partition, decoded, by element id: an element stored in
// more than one partition has one entry per copy.
std::multimap<std::uint64_t, Stored> floors_and_roofs(const RvtFile& file) {
  std::multimap<std::uint64_t, Stored> out;
  auto owned = class_table(file);
  if (!owned) return out;
  const ClassTable& table = **owned;
  const unsigned id_width = element_id_width(table);
  const auto scan_run = [&](const std::string& stream, const Bytes& run) {
    for (const RecordSpan& r : scan_tagged_records(run, id_width)) {
      if (r.len < 2) continue;
      const auto body = std::span<const std::uint8_t>(run).subspan(r.offset, r.len);
      const ClassDef* root = table.class_def(load_u16le(body.data()));
      if (!root || (root->name != "Floor" && root->name != "Roof" && root->name != "ProfileRoof"))
        continue;
      const DecodedRecord record =
          decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      out.emplace(r.id, Stored{stream, read_room_bounding(table, record)});
    }
  };
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file.read_stream_payload(name, file.limits().max_stream_bytes);
    if (!payload) continue;
    Bytes run;
    for (const PartitionFrame& frame : partition_frames_of(*payload).frames) {
      if (frame.frame_kind != kElementFrameKind) {
        scan_run(name, run);
        run.clear();
        continue;
      }
      auto bytes = inflate_partition_frame(*payload, frame, file.limits().max_inflated_bytes);
      if (!bytes) break;
      run.insert(run.end(), bytes->begin(), bytes->end());
    }
    scan_run(name, run);
  }
  return out;
}

class RoomBoundingCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(RoomBoundingCorpus, EveryFloorAndRoofTakesBothValues) {
  const Bytes bytes = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  auto opened = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  const auto stored = floors_and_roofs(*opened);
  if (stored.empty()) GTEST_SKIP() << "no floor or roof";
  std::set<std::uint64_t> ids;
  for (const auto& [id, s] : stored) ids.insert(id);
  for (const std::int64_t value : {0, 1}) {
    for (const std::uint64_t id : ids) {
      SCOPED_TRACE(fmt::format("element {} set to {}", id, value));
      // The copy the commit edits is the current one; the others are older
      // revisions it leaves alone. All copies of a corpus element agree on
      // whether they can be read.
      const auto [first, last] = stored.equal_range(id);
      const Stored& current = first->second;
      auto report =
          apply_parameter_changes(bytes, {{std::int64_t{value}, id, kWallRoomBoundingParam}});
      ASSERT_TRUE(report.has_value()) << report.error().display();
      if (!current.state) {
        ASSERT_EQ(report->rejected.size(), 1u);
        EXPECT_EQ(report->rejected[0].second,
                  "native Room Bounding fields are missing or disagree");
        EXPECT_EQ(report->bytes, bytes);
        continue;
      }
      ASSERT_TRUE(report->rejected.empty()) << report->rejected[0].second;
      if (current.state->bounding == (value == 1)) {
        EXPECT_EQ(report->bytes, bytes) << "the stored value is not written again";
        continue;
      }
      ASSERT_EQ(report->streams.size(), 1u);
      auto reopened = RvtFile::open_bytes(report->bytes);
      ASSERT_TRUE(reopened.has_value()) << reopened.error().display();
      const auto written = floors_and_roofs(*reopened);
      const auto [w_first, w_last] = written.equal_range(id);
      ASSERT_EQ(std::distance(w_first, w_last), std::distance(first, last));
      for (auto now = w_first, before = first; now != w_last; ++now, ++before) {
        ASSERT_TRUE(now->second.state.has_value()) << now->second.stream;
        const bool rewritten = now->second.stream == report->streams[0];
        EXPECT_EQ(now->second.state->bounding,
                  rewritten ? value == 1 : before->second.state->bounding)
            << now->second.stream;
      }
    }
  }
}

TEST(RoomBoundingCorpus, LittleHouseRoofsWithoutABoundingCellAreRefused) {
  auto opened =
      RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file("2019_LittleHouse.rvt")));
  ASSERT_TRUE(opened.has_value());
  const auto stored = floors_and_roofs(*opened);
  for (const std::uint64_t id : {128823u, 128791u}) {
    const auto found = stored.find(id);
    ASSERT_NE(found, stored.end()) << id;
    EXPECT_FALSE(found->second.state.has_value()) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RoomBoundingCorpus, ::testing::ValuesIn(corpus::project_files()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace quelmar
