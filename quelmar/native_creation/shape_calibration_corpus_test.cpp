// The floor and roof calibrations on every real project: no floor or roof
// of the corpus has the prototype's form, each is refused with the lift's
// reason; and with the tables the library ships, every floor and roof
// asked of a Revit 2023 project is refused with the writer's compatibility
// text (of another release, with the gate's), the bytes unchanged.

#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_creation/calibrated_shapes.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

class ShapeCalibrationCorpus : public ::testing::TestWithParam<std::string> {};

// True when the text begins with one of the given starts; an empty list gives false.
bool starts_with_any(const std::string& text, std::initializer_list<std::string_view> starts) {
  for (const std::string_view s : starts)
    if (text.starts_with(s)) return true;
  return false;
}

// Runs once for each project file. The lifts are tried on the floors and roofs the file really
// has; the two create calls at the end run even when it has none.
TEST_P(ShapeCalibrationCorpus, NoSourceFitsAndEveryRequestIsRefused) {
  const SharedBytes bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  // A separate copy taken before the file is opened, so the comparison at the end doesn't look at
  // the same buffer twice.
  const std::vector<std::uint8_t> before(bytes.span().begin(), bytes.span().end());
  auto file = RvtFile::open_shared(bytes, ReadLimits{});
  // A file that can't be opened, or whose basic info or class table can't be read, is skipped and
  // not failed: there is nothing to ask the lifts about.
  if (!file) GTEST_SKIP() << file.error().display();
  auto info = basic_file_info(*file);
  if (!info) GTEST_SKIP() << info.error().display();
  auto classes = class_table(*file);
  if (!classes) GTEST_SKIP() << classes.error().display();
  // The same two conditions as require_calibration_source. This flag decides below which refusal
  // text is expected, so it has to change together with the gate.
  const bool native = info->version == 2023 && file->uses_crc_blocks();
  const NativeRecordLookup lookup(*file, **classes);
  auto floors = elements_of_classes(lookup, {"Floor"});
  auto roofs = elements_of_classes(lookup, {"Roof", "ProfileRoof"});
  // Tests that both lists could be read, not that they hold anything; with an empty list its loop
  // simply doesn't run.
  ASSERT_TRUE(floors && roofs);

  for (const std::int64_t id : *floors) {
    auto lifted = lift_floor_calibration(*file, id, "n", "l");
    ASSERT_FALSE(lifted) << id;
    if (!native) {
      // The gate is the first step of the lift, so outside the native form its text is expected
      // word for word, whatever shape the floor has.
      EXPECT_EQ(lifted.error().text(),
                fmt::format("a Revit {} project is no floor calibration source", info->version));
      continue;
    }
    // Past the gate several refusals are possible, from the profile reader or from the lift
    // itself, so just the common beginning is checked.
    EXPECT_TRUE(starts_with_any(lifted.error().text(), {"element "}))
        << id << ": " << lifted.error().display();
  }
  for (const std::int64_t id : *roofs) {
    auto lifted = lift_roof_calibration(*file, id, "n", "l");
    ASSERT_FALSE(lifted) << id;
    if (!native) {
      EXPECT_EQ(lifted.error().text(),
                fmt::format("a Revit {} project is no roof calibration source", info->version));
      continue;
    }
    // These refusals of the roof reader carry no element id and are matched whole. A reader text
    // that is neither listed here nor begins with "element " fails the test, so a new one has to
    // be added.
    const std::set<std::string> reader = {"unsupported rectangular footprint roof",
                                          "roof has no native sketch",
                                          "roof sketch plane is not bound to its level",
                                          "roof type or level has an unexpected class"};
    EXPECT_TRUE(reader.contains(lifted.error().text()) ||
                starts_with_any(lifted.error().text(), {"element "}))
        << id << ": " << lifted.error().display();
  }

  // A floor and each kind of roof, on a level and of a type the project
  // has where it has a floor or roof, else on made-up ids.
  std::int64_t level = 311, floor_type = 339, roof_type = 507024;
  // One floor supplies both ids, so level and type come from the same element. If its profile
  // can't be read, the made-up ids stay.
  if (!floors->empty())
    if (auto p = read_native_floor_profile(lookup, floors->front()))
      level = p->profile.level_id, floor_type = p->profile.floor_type_id;
  // The roof lends just its type; the level set above is kept for the roof requests too.
  if (!roofs->empty())
    if (auto r = read_footprint_roof(*file, roofs->front())) roof_type = r->roof_type_id;
  auto floor = create_rect_floor(
      bytes, shipped_floor_calibrations(),
      {.level_id = level, .floor_type_id = floor_type, .a = {0, 0}, .b = {20, 10}});
  ASSERT_FALSE(floor);
  // The request itself is well formed, a 20 by 10 rectangle, so the refusal has to come from the
  // project: the writer's compatibility text for a native file, the gate's for another.
  EXPECT_EQ(floor.error().text(), native ? kFloorCompatibility : kFloorCreationGate);
  for (const RoofKind kind : {RoofKind::Flat, RoofKind::Gable, RoofKind::Hip}) {
    // The pitch is passed for the flat kind as well, so the three requests differ in nothing but
    // the kind.
    auto roof = create_rect_roof(bytes, shipped_roof_calibrations(),
                                 {.kind = kind,
                                  .level_id = level,
                                  .roof_type_id = roof_type,
                                  .a = {0, 0},
                                  .b = {30, 20},
                                  .pitch_degrees = 30});
    ASSERT_FALSE(roof);
    const std::string word = kind == RoofKind::Flat    ? "flat"
                             : kind == RoofKind::Gable ? "gable"
                                                       : "hip";
    // The native text names the kind, while the gate's text is the same for the three. The
    // explicit std::string gives both branches of the conditional one type.
    EXPECT_EQ(roof.error().text(),
              native ? fmt::format("native {} roof creation requires a compatible Revit 2023 "
                                   "level, roof type, and class table",
                                   word)
                     : std::string(kRoofTransferGate));
  }
  // A refused request must leave the shared input as it was, down to the byte.
  EXPECT_TRUE(std::ranges::equal(bytes.span(), before));
}

INSTANTIATE_TEST_SUITE_P(Files, ShapeCalibrationCorpus,
                         ::testing::ValuesIn(corpus::project_files()), [](const auto& info) {
                           // GoogleTest needs a distinct name for each instance, so the index is
                           // handed over along with the path.
                           return corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace quelmar
