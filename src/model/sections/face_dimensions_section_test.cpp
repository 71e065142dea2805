/*
 * Exercises how a list of face dimensions is stored in and loaded from the DORVEK.FaceDimensions
 * stream. Each test hands the writer a compound file built in memory, the new list and the list
 * already known to be stored, then inspects the resulting bytes or the error. In the first test
 * the output of one step feeds the next, so one document goes through creation, loading, an
 * unchanged save and removal.
 */
#include "src/model/sections/face_dimensions_section.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"
#include "src/model/sections/section_test_support.hpp"

namespace dorvek {
namespace {

using testing::bytes_of;
using testing::expect_streams;
using testing::fixture;

FaceDimension dimension(std::int64_t id) {
  FaceDimension d;
  d.id = id;
  d.level_id = 311;
  d.witnesses = {Witness{PointWitness{{0, 0}}}, Witness{WallSideWitness{4711, 1, 0.25, {5, 5}}}};
  d.placement = {0, 100};
  return d;
}

TEST(FaceDimensionsSection, WrittenOnlyWhenChangedAndRemovedWithTheLastDimension) {
  const auto plain = fixture();
  EXPECT_FALSE(write_face_dimensions_section(plain, {}, {})->changed);

  // The two ends of the id range: kFaceDimensionIdEnd - 1 is still accepted, while
  // kFaceDimensionIdEnd itself is refused in the next test.
  const std::vector<FaceDimension> dims{dimension(kFirstFaceDimensionId),
                                        dimension(kFaceDimensionIdEnd - 1)};
  auto saved = write_face_dimensions_section(plain, dims, {});
  ASSERT_TRUE(saved) << saved.error();
  const auto text =
      json::to_json(FaceDimensionsDocument{1, dims}, json::JsonLayout::Compact).value();
  EXPECT_TRUE(text.starts_with(R"({"version":1,"dimensions":[{"id":-5000000000000,)"));
  expect_streams(plain, saved->bytes, {{"DORVEK.FaceDimensions", text}});

  auto read = load_face_dimensions(quelmar::RvtFile::open(saved->bytes).value());
  ASSERT_FALSE(read.problem) << *read.problem;
  EXPECT_EQ(read.dimensions, dims);

  EXPECT_FALSE(write_face_dimensions_section(saved->bytes, dims, *read.dimensions)->changed);
  // An empty new list against a non-empty stored one drops the stream itself instead of leaving
  // one with an empty array.
  auto removed = write_face_dimensions_section(saved->bytes, {}, *read.dimensions);
  ASSERT_TRUE(removed) << removed.error();
  expect_streams(plain, removed->bytes, {});
}

TEST(FaceDimensionsSection, RefusesToSaveWhatOpeningWouldRefuse) {
  const auto plain = fixture();
  std::vector<std::vector<FaceDimension>> bad{
      {dimension(kFaceDimensionIdEnd)},
      {dimension(kFirstFaceDimensionId), dimension(kFirstFaceDimensionId)},  // a repeated id
  };
  bad.push_back({dimension(kFirstFaceDimensionId)});
  // The id of this entry is valid, so the NaN coordinate alone must cause the refusal.
  bad.back()[0].placement[0] = NAN;
  for (const auto& dims : bad) {
    auto refused = write_face_dimensions_section(plain, dims, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Не удалось сохранить корректные опоры размера DORVEK.");
  }
}

TEST(FaceDimensionsSection, AListHoldingNaNAlwaysCountsAsChanged) {
  std::vector<FaceDimension> dims{dimension(kFirstFaceDimensionId)};
  // NaN compares unequal to itself, so even a list compared with itself differs and the write
  // reaches validation.
  dims[0].placement[0] = NAN;
  EXPECT_FALSE(write_face_dimensions_section(fixture(), dims, dims));  // refused, not skipped
}

TEST(FaceDimensionsSection, RefusedSectionLeavesTheModelsDimensionsAndIsKeptAside) {
  const std::string old = R"({"version":7,"dimensions":[]})";
  const auto refused = fixture({{"DORVEK.FaceDimensions", bytes_of(old)}});
  auto read = load_face_dimensions(quelmar::RvtFile::open(refused).value());
  EXPECT_FALSE(read.dimensions);
  EXPECT_EQ(read.problem, "Неподдерживаемая версия размеров DORVEK: 7.");

  const std::vector<FaceDimension> dims{dimension(kFirstFaceDimensionId)};
  // Nothing could be loaded, so the stored list is passed as empty; the refused bytes must still
  // survive under the .kept name.
  auto saved = write_face_dimensions_section(refused, dims, {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->notices.size(), 1u);
  expect_streams(
      refused, saved->bytes,
      {{"DORVEK.FaceDimensions",
        json::to_json(FaceDimensionsDocument{1, dims}, json::JsonLayout::Compact).value()},
       {"DORVEK.FaceDimensions.kept", old}});
}

}  // namespace
}  // namespace dorvek
