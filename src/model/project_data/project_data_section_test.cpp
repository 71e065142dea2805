/*
 * Checks the section's life in a file and the exact form of its JSON. File tests build bytes with
 * fixture(), read them, write changed data against the source that reading returned, and read the
 * result again. Format tests give text straight to accept_project_data_section or inspect the text
 * of a plan. The edited() sample is shared, and the expected messages are compared in full.
 */
#include "src/model/project_data/project_data_section.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/model/sections/section_test_support.hpp"

namespace dorvek {
namespace {

using testing::bytes_of;
using testing::expect_streams;
using testing::fixture;

// A file that does not open makes value() throw, which ends the calling test as a failure.
ProjectDataRead read_from(const quelmar::SharedBytes& bytes) {
  return read_project_data(quelmar::RvtFile::open(bytes).value());
}

// Touches project data, GOST annotations, parameters and materials, while the length unit stays at
// millimetres. Each call builds a fresh equal value, so a test can save one copy and compare the
// reading with another.
ProjectDataSection edited() {
  ProjectDataSection data = ProjectDataSection::defaults();
  data.pro_data.project_info.name = "Жилой дом №3";
  data.pro_data.sheet_formats[0] = SheetFormat::A1;
  data.gost.north_arrows.push_back({});
  data.project_params.next_id = -50000002;
  data.materials.colours[412] = {10, 20, 30, 128};
  data.materials.created[kFirstEditorMaterialId] = "Кирпич «М150»";
  return data;
}

TEST(ProjectDataSection, AProjectWithoutTheSectionGainsNoneUntilItsDataChange) {
  const auto source = fixture();
  const ProjectDataRead read = read_from(source);
  EXPECT_FALSE(read.present);
  EXPECT_FALSE(read.read_error);
  EXPECT_EQ(read.data, ProjectDataSection::defaults());
  // Data and source come from the same reading and are equal, so the write must report no change.
  auto unchanged = write_project_data(source, read.data, read.source);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_FALSE(unchanged->changed);

  auto saved = write_project_data(source, edited(), read.source);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_TRUE(saved->changed);
  const ProjectDataRead again = read_from(saved->bytes);
  EXPECT_TRUE(again.present);
  EXPECT_FALSE(again.read_error);
  EXPECT_EQ(again.data, edited());
  const ProjectDataSection e = edited();
  auto text = json::to_json(
      ProjectDataDocument{1, e.pro_data, e.gost, e.project_params, e.length_unit, e.materials},
      json::JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  // Searching backwards from position 0 can match only at the very start, so this pins the version
  // as the first member and pro_data, opening with its filters, as the second.
  EXPECT_EQ(text->rfind(R"({"version":1,"pro_data":{"filters":)", 0), 0u);
  // Every stream of the source stays byte for byte beside the new section.
  expect_streams(source, saved->bytes, {{"DORVEK.ProjectData", *text}});
}

TEST(ProjectDataSection, MissingMembersTakeDefaultsAndTheVersionIsRequired) {
  auto data = accept_project_data_section(bytes_of(R"({"version":1})"));
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(*data, ProjectDataSection::defaults());
  // The missing member is noticed at the closing brace, column 2.
  EXPECT_EQ(accept_project_data_section(bytes_of("{}")).error(),
            "Данные проекта DORVEK: missing field `version` at line 1 column 2");
  EXPECT_EQ(accept_project_data_section(bytes_of(R"({"version":2})")).error(),
            "Неподдерживаемые данные проекта DORVEK.");
  // Column 29 is the closing quote of the second "gost" key: the repeat is refused at the key,
  // before its value is read.
  EXPECT_EQ(accept_project_data_section(bytes_of(R"({"version":1,"gost":[],"gost":[]})")).error(),
            "Данные проекта DORVEK: duplicate field `gost` at line 1 column 29");
}

// The material edits are the section's last member: a section written
// before they were kept reads with none, and their stored form is the one
// the section's header gives.
TEST(ProjectDataSection, MaterialEditsAreTheLastMemberAndOlderSectionsStillRead) {
  auto older = accept_project_data_section(bytes_of(R"({"version":1,"length_unit":"M"})"));
  ASSERT_TRUE(older.has_value()) << older.error();
  EXPECT_EQ(older->materials, MaterialEdits{});
  EXPECT_EQ(older->length_unit, LengthUnit::M);

  const auto read = accept_project_data_section(bytes_of(
      R"({"version":1,"materials":{"colours":{"412":[10,20,30,128]},"created":{"-7":"Кирпич"}}})"));
  ASSERT_TRUE(read.has_value()) << read.error();
  const MaterialEdits expected{{{412, {10, 20, 30, 128}}}, {{-7, "Кирпич"}}};
  EXPECT_EQ(read->materials, expected);
  // A colour that is not four bytes is damage, not a colour.
  EXPECT_FALSE(accept_project_data_section(
                   bytes_of(R"({"version":1,"materials":{"colours":{"412":[10,20,300,128]}}})"))
                   .has_value());

  auto plan = plan_project_data(*read, ProjectDataSection::defaults());
  // The checks run left to right and stop at the first failure, so each optional is looked into
  // only once the one around it is known to hold a value.
  ASSERT_TRUE(plan.has_value() && plan->has_value() && (*plan)->text.has_value());
  const std::string& text = *(*plan)->text;
  // The input named no length unit, yet the stored text spells out "Mm": defaults are written, not
  // left out. The match at the end of the text also fixes materials as the last member.
  EXPECT_TRUE(text.ends_with(
      R"("length_unit":"Mm","materials":{"colours":{"412":[10,20,30,128]},"created":{"-7":"Кирпич"}}})"))
      << text;
}

TEST(ProjectDataSection, AnUnreadableSectionIsReportedAndNeverReplacedByDefaults) {
  // One text is whole JSON with a foreign version, the other is cut off after a comma, so both the
  // version check and the parser's failure are covered.
  for (const std::string& damaged :
       {std::string(R"({"version":2})"), std::string("{\"version\":1,")}) {
    const auto source = fixture({{"DORVEK.ProjectData", bytes_of(damaged)}});
    const ProjectDataRead read = read_from(source);
    EXPECT_TRUE(read.present);
    ASSERT_TRUE(read.read_error.has_value()) << damaged;
    EXPECT_EQ(read.data, ProjectDataSection::defaults());
    // Saving an untouched model leaves the section as it is.
    auto untouched = write_project_data(source, read.data, read.source);
    ASSERT_TRUE(untouched.has_value());
    EXPECT_FALSE(untouched->changed);
    // A change the user made is written; the old bytes are kept aside.
    auto saved = write_project_data(source, edited(), read.source);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    auto streams = testing::all_streams(saved->bytes);
    EXPECT_EQ(streams.at("DORVEK.ProjectData.kept"), bytes_of(damaged));
    EXPECT_EQ(read_from(saved->bytes).data, edited());
  }
}

TEST(ProjectDataSection, TheSizeBoundIsCheckedBeforeWriting) {
  ProjectDataSection data = ProjectDataSection::defaults();
  // The address alone has as many bytes as the bound allows; its quotes and the other members push
  // the text over it.
  data.pro_data.project_info.address.assign(kMaxProjectDataSectionBytes, 'x');
  auto plan = plan_project_data(data, ProjectDataSection::defaults());
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error(), "Слишком много данных проекта DORVEK.");
}

// GOST lists that would pass the bound refuse the save before anything is
// written: the file keeps its section as it was.
TEST(ProjectDataSection, GostListsPastTheBoundRefuseTheSaveAndTheOldSectionStays) {
  // The file must already hold a section, so that the refused save below has something it could
  // have harmed.
  auto first = write_project_data(fixture(), edited(), ProjectDataSection::defaults());
  ASSERT_TRUE(first.has_value()) << first.error();
  const ProjectDataRead read = read_from(first->bytes);
  ASSERT_EQ(read.data, edited());
  ProjectDataSection grown = edited();
  // 16,777,216 / 1,048,576 + 1 gives 17 notes of 1 MiB each, so the texts alone exceed the bound
  // by a full MiB.
  const std::size_t notes = kMaxProjectDataSectionBytes / (1 << 20) + 1;
  for (std::size_t k = 0; k < notes; ++k)
    grown.gost.leader_texts.push_back({0, {0, 0}, {1, 1}, std::string(1 << 20, 'x')});
  auto refused = write_project_data(first->bytes, grown, read.source);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Слишком много данных проекта DORVEK.");
  // A refusal returns no bytes, and the input must still read as the first save left it.
  EXPECT_EQ(read_from(first->bytes).data, edited());
}

}  // namespace
}  // namespace dorvek
