// The footprint roof reader on every roof of every real project: a Revit
// 2023 roof reads as a rectangle or is refused with one of the reader's
// texts; a roof of another release is refused by the gate before anything
// is read.

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/native_roofs/roof_test_support.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

class FootprintRoofCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FootprintRoofCorpus, EveryRoofReadsOrIsRefusedWithAReaderText) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  if (!file) GTEST_SKIP() << file.error().display();
  auto classes = class_table(*file);
  if (!classes) GTEST_SKIP() << classes.error().display();
  std::set<std::uint16_t> roof_tags;
  for (const char* name : {"Roof", "ProfileRoof"})
    if (const auto tag = (*classes)->tag_of(name)) roof_tags.insert(*tag);
  const NativeRecordLookup lookup(*file, **classes);
  auto runs = lookup.runs(kElementFrameKind);
  ASSERT_TRUE(runs.has_value()) << runs.error().display();
  std::set<std::int64_t> roofs;
  for (const InflatedRun& run : **runs)
    for (const RecordSpan& r : run.records)
      if (r.len >= 2 && roof_tags.contains(load_u16le(run.bytes.data() + r.offset)))
        roofs.insert(static_cast<std::int64_t>(r.id));
  if (roofs.empty()) GTEST_SKIP() << "no roof";
  const bool release_2023 = basic_file_info(*file).value().version == 2023;
  const std::set<std::string> texts = {
      "unsupported rectangular footprint roof", "roof has no native sketch",
      "roof sketch plane is not bound to its level", "roof type or level has an unexpected class"};
  for (const std::int64_t id : roofs) {
    auto roof = read_footprint_roof(*file, id);
    if (!release_2023) {
      ASSERT_FALSE(roof);
      EXPECT_EQ(roof.error().text(), kRoofTransferGate);
      continue;
    }
    if (!roof) {
      EXPECT_TRUE(texts.contains(roof.error().text()) ||
                  roof.error().text().starts_with("element "))
          << id << ": " << roof.error().display();
      continue;
    }
    EXPECT_EQ(roof->element_ids().size(), 17u);
    EXPECT_LT(roof->min_corner[0], roof->max_corner[0]);
    EXPECT_LT(roof->min_corner[1], roof->max_corner[1]);
    auto flat = read_flat_footprint_roof(*file, id);
    EXPECT_EQ(flat.has_value(), roof->flat());
  }
}

// The two roofs of 2023_unwrapElement are flat rectangles whose sketches
// hold two dimensions, not the ten of a fresh roof sketch: refused. With
// eight more dimension ids written into the sketch, the same records read
// as a flat footprint roof of that rectangle.
TEST(FootprintRoofCorpus, UnwrapElementRoofsAreRefusedForTheirTwoDimensions) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2023_unwrapElement.rvt"));
  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file.has_value());
  auto classes = class_table(*file);
  ASSERT_TRUE(classes.has_value());
  const NativeRecordLookup lookup(*file, **classes);
  for (const std::int64_t id : {3448, 3887}) {
    auto roof = read_footprint_roof(*file, id);
    ASSERT_FALSE(roof) << id;
    EXPECT_EQ(roof.error().text(), "unsupported rectangular footprint roof");

    auto record = lookup.element(id);
    ASSERT_TRUE(record.has_value());
    const auto sketch = positive_field_element_id(record->record.objects[0].object, "m_sketchId");
    ASSERT_TRUE(sketch);
    const auto written = roof_test::with_ten_sketch_dimensions(bytes, id);
    auto patched = RvtFile::open_bytes(written);
    ASSERT_TRUE(patched.has_value());
    auto flat = read_flat_footprint_roof(*patched, id);
    ASSERT_TRUE(flat.has_value()) << flat.error().display();
    EXPECT_EQ(flat->roof_id, id);
    EXPECT_EQ(flat->sketch_id, *sketch);
    EXPECT_EQ(flat->element_ids().size(), 17u);
    EXPECT_EQ(flat->sides.size(), 4u);
    // Every side runs along one edge of the rectangle the corners give.
    for (const FootprintRoofSide& side : flat->sides)
      for (const auto& p : {side.start, side.end})
        EXPECT_TRUE(std::abs(p[0] - flat->min_corner[0]) < 1e-6 ||
                    std::abs(p[0] - flat->max_corner[0]) < 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FootprintRoofCorpus, ::testing::ValuesIn(corpus::project_files()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace quelmar
