// Floor offsets written into real Revit 2023 projects: +300 mm, -150 mm and
// back to the stored value, each read again as a new project: the floor's
// elevations follow the offset, only its partition and the document's
// global streams change, and the last step gives the stored elevations
// back. Floors others depend on and other releases are refused with the
// project left as it was.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/floor_offset.hpp"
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

}  // namespace
}  // namespace quelmar
