// Floor offsets written into real Revit 2023 projects: +300 mm, -150 mm and
// back to the stored value, each read again as a new project: the floor's
// elevations follow the offset, only its partition and the document's
// global streams change, and the last step gives the stored elevations
// back. Floors others depend on and other releases are refused with the
// project left as it was, and a floor's parts are read only in its own
// partition.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/floor_offset.hpp"
#include "quelmar/native_floors/floor_outline_checks.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

struct Floor {
  const char* file;
  std::int64_t id;
};

FloorProfile profile_of(const SharedBytes& bytes, std::int64_t id, std::string* partition) {
  auto file = RvtFile::open_shared(bytes, kNativeFloorLimits);
  EXPECT_TRUE(file.has_value());
  auto classes = class_table(*file);
  EXPECT_TRUE(classes.has_value());
  const NativeRecordLookup lookup(*file, **classes);
  auto read = read_native_floor_profile(lookup, id);
  EXPECT_TRUE(read.has_value()) << read.error().display();
  if (!read) return {};
  if (partition) *partition = read->partition;
  return read->profile;
}

// The streams whose bytes differ, by name; streams only in one file count.
std::vector<std::string> changed_streams(const SharedBytes& a, const SharedBytes& b) {
  auto fa = RvtFile::open_shared(a, kNativeFloorLimits);
  auto fb = RvtFile::open_shared(b, kNativeFloorLimits);
  std::vector<std::string> out;
  if (!fa || !fb) return {"(unreadable)"};
  const auto names_a = fa->list_streams(), names_b = fb->list_streams();
  if (names_a != names_b) return {"(stream list)"};
  for (const std::string& name : names_a) {
    auto sa = fa->read_stream(name, fa->limits().max_stream_bytes);
    auto sb = fb->read_stream(name, fb->limits().max_stream_bytes);
    if (!sa || !sb || *sa != *sb) out.push_back(name);
  }
  return out;
}

TEST(FloorOffsetCorpus, FloorsMoveByTheirOffsetAndBack) {
  for (const Floor& floor :
       {Floor{"2023_02-03_OfficeLayout.rvt", 305873}, Floor{"2023_02-03_OfficeLayout.rvt", 309627},
        Floor{"2023_unwrapElement.rvt", 2679}}) {
    SCOPED_TRACE(std::string(floor.file) + " floor " + std::to_string(floor.id));
    const SharedBytes original(corpus::read_file_bytes(corpus::corpus_file(floor.file)));
    std::string partition;
    const FloorProfile stored = profile_of(original, floor.id, &partition);
    SharedBytes current = original;
    for (const double mm : {300.0, -150.0, 0.0}) {
      SCOPED_TRACE(mm);
      const double offset = mm == 0 ? stored.height_offset : stored.height_offset + mm / 304.8;
      auto written = set_floor_offset(current, floor.id, offset);
      ASSERT_TRUE(written.has_value()) << written.error().display();
      std::string now_in;
      const FloorProfile now = profile_of(*written, floor.id, &now_in);
      EXPECT_EQ(now_in, partition);
      EXPECT_EQ(now.height_offset, offset);
      EXPECT_NEAR(now.bottom - stored.bottom, offset - stored.height_offset, 1e-9);
      EXPECT_NEAR(now.top - stored.top, offset - stored.height_offset, 1e-9);
      EXPECT_EQ(now.loops, stored.loops);
      for (const std::string& name : changed_streams(current, *written))
        EXPECT_TRUE(name == partition || name.starts_with("Global/")) << name;
      // The offset it now has again changes nothing.
      auto again = set_floor_offset(*written, floor.id, offset);
      ASSERT_TRUE(again.has_value()) << again.error().display();
      EXPECT_EQ(again->span().data(), written->span().data());
      current = std::move(*written);
    }
    const FloorProfile back = profile_of(current, floor.id, nullptr);
    EXPECT_NEAR(back.bottom, stored.bottom, 1e-9);
    EXPECT_NEAR(back.top, stored.top, 1e-9);
  }
}

TEST(FloorOffsetCorpus, RefusalsLeaveTheProjectAsItWas) {
  struct Case {
    const char* file;
    std::int64_t floor;
    double offset;
    const char* text;
  };
  const Case cases[] = {
      {"2023_unwrapElement.rvt", 2708, 1.0, "element 2708: element 1990 may depend on this floor"},
      {"2023_unwrapElement.rvt", 2679, std::nan(""), "element 2679: floor offset must be finite"},
      {"2023_unwrapElement.rvt", 2679, 1e308 * 10, "element 2679: floor offset must be finite"},
      {"2023_unwrapElement.rvt", 2679, 1e9,
       "element 2679: floor offset is outside the supported coordinate range"},
      {"2026_02-03_OfficeLayout.rvt", 305873, 1.0,
       "element 305873: native floor offset is supported for Revit 2023"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.floor));
    const auto bytes = corpus::read_file_bytes(corpus::corpus_file(c.file));
    const SharedBytes shared(bytes);
    auto written = set_floor_offset(shared, c.floor, c.offset);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text(), c.text);
    EXPECT_TRUE(std::ranges::equal(shared.span(), bytes));
  }
}

// The header and graphics parts of a floor must lie in the partition its
// element record is read from: asked in another partition of the project,
// the parts are refused as split.
TEST(FloorOffsetCorpus, PartsOutsideTheFloorsPartitionAreRefusedAsSplit) {
  const SharedBytes bytes(corpus::read_file_bytes(corpus::corpus_file("2019_LittleHouse.rvt")));
  auto file = RvtFile::open_shared(bytes, kNativeFloorLimits);
  ASSERT_TRUE(file.has_value());
  auto classes = class_table(*file);
  ASSERT_TRUE(classes.has_value());
  const auto floor_tag = (*classes)->tag_of("Floor");
  ASSERT_TRUE(floor_tag.has_value());
  const NativeRecordLookup lookup(*file, **classes);
  auto runs = lookup.runs(kElementFrameKind);
  ASSERT_TRUE(runs.has_value()) << runs.error().display();
  std::size_t checked = 0;
  for (const InflatedRun& run : **runs)
    for (const RecordSpan& r : run.records) {
      if (r.len < 2 || load_u16le(run.bytes.data() + r.offset) != *floor_tag) continue;
      const auto id = static_cast<std::int64_t>(r.id);
      auto read = read_native_floor_profile(lookup, id);
      if (!read || !read_active_floor_parts(lookup, id, read->partition)) continue;
      for (const std::string& partition : file->list_streams()) {
        if (!partition.starts_with("Partitions/") || partition == read->partition) continue;
        ++checked;
        auto parts = read_active_floor_parts(lookup, id, partition);
        ASSERT_FALSE(parts.has_value()) << id << " in " << partition;
        EXPECT_EQ(parts.error().text(), "element " + std::to_string(id) +
                                            ": active floor records are split across partitions");
      }
    }
  EXPECT_GT(checked, 0u);
}

// Every floor of every real project: the profile reads or is refused with
// the floor's own text, and in a Revit 2023 project a raised floor is
// written and read back or refused the same way, never anything else.
class FloorSweepCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FloorSweepCorpus, EveryFloorReadsOrIsRefusedWithItsId) {
  const SharedBytes bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  auto file = RvtFile::open_shared(bytes, kNativeFloorLimits);
  if (!file) GTEST_SKIP() << file.error().display();
  auto classes = class_table(*file);
  if (!classes) GTEST_SKIP() << classes.error().display();
  const auto floor_tag = (*classes)->tag_of("Floor");
  if (!floor_tag) GTEST_SKIP() << "no floor class";
  const NativeRecordLookup lookup(*file, **classes);
  auto runs = lookup.runs(kElementFrameKind);
  ASSERT_TRUE(runs.has_value()) << runs.error().display();
  std::vector<std::int64_t> floors;
  for (const InflatedRun& run : **runs)
    for (const RecordSpan& r : run.records)
      if (r.len >= 2 && load_u16le(run.bytes.data() + r.offset) == *floor_tag &&
          std::ranges::find(floors, static_cast<std::int64_t>(r.id)) == floors.end())
        floors.push_back(static_cast<std::int64_t>(r.id));
  if (floors.empty()) GTEST_SKIP() << "no floor";
  const bool writable = basic_file_info(*file).value().version == 2023;
  for (const std::int64_t id : floors) {
    const std::string own = "element " + std::to_string(id) + ": ";
    auto read = read_native_floor_profile(lookup, id);
    if (!read) {
      EXPECT_TRUE(read.error().text().starts_with(own)) << read.error().display();
      continue;
    }
    EXPECT_EQ(read->profile.floor_id, id);
    EXPECT_LT(read->profile.bottom, read->profile.top);
    // Real floors are sound outlines: the writers' outline check refuses none.
    EXPECT_EQ(floor_outline_fault(read->profile.loops), std::nullopt) << id;
    auto written = set_floor_offset(bytes, id, read->profile.height_offset + 0.1);
    if (!written) {
      EXPECT_TRUE(written.error().text().starts_with(own)) << written.error().display();
      if (!writable) {
        EXPECT_EQ(written.error().text(), own + "native floor offset is supported for Revit 2023");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FloorSweepCorpus, ::testing::ValuesIn(corpus::project_files()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace quelmar
