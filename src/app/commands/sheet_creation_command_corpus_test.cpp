// The new-sheet window's chain on the built-in 2023 template: the plan
// writers the library calibrates on it take a new plan of its level and
// its crop, and the sheet writer, which ships no sheet set, refuses; with
// the template's schema calibrated for a set, trimmed texts reach the sheet
// writer, which reads the prototype last.

#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/app/commands/sheet_creation_command.hpp"
#include "src/model/model.hpp"

namespace dorvek::commands {
namespace {

TEST(SheetCreationCommandCorpus, EachWriterOfTheChainRefusesInTurn) {
  const auto bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_empty_doc_2023.rvt"));
  SheetCreationRequest with_plan;
  with_plan.new_plan = true;
  with_plan.level_id = 1905;
  with_plan.new_plan_name = "План";
  with_plan.texts = {"A-1", "Лист", ""};
  with_plan.crop_and_place = true;
  // The built-in template's level takes the plan and its crop; the sheet
  // writer then refuses the title block no set names.
  with_plan.crop_mm = {0, 0, 6000, 4000};
  auto plan = create_sheet_in_copy(bytes, with_plan);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "Этот тип основной надписи не поддерживается.");
  SheetCreationRequest uncropped = with_plan;
  uncropped.crop_mm = {0, 0, 0, 4000};
  auto flat = create_sheet_in_copy(bytes, uncropped);
  ASSERT_FALSE(flat);
  EXPECT_EQ(flat.error(), "Задайте две разные конечные точки прямоугольной области плана.");
  SheetCreationRequest other_level = with_plan;
  other_level.level_id = 7;
  auto unknown = create_sheet_in_copy(bytes, other_level);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Этот уровень и тип плана не поддерживаются для создания вида.");

  SheetCreationRequest alone;
  alone.texts = {"  A-1 ", " Лист\t", ""};
  alone.title_block_type_id = 4428;
  auto sheet = create_sheet_in_copy(bytes, alone);
  ASSERT_FALSE(sheet);
  EXPECT_EQ(sheet.error(), "Этот тип основной надписи не поддерживается.");

  auto file = quelmar::RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file);
  auto formats = file->read_payload("Formats/Latest");
  ASSERT_TRUE(formats);
  auto framed = file->checksum_blocks();
  ASSERT_TRUE(framed);
  quelmar::SheetCalibration calibration;
  calibration.schema_check = quelmar::crc32(*formats);
  quelmar::SheetPrototypeSet& set = calibration.sets.emplace_back();
  set.title_block_type_id = 4428;
  set.record_count = 15;
  set.min_first_id = 1;
  auto reached = create_sheet_in_copy(bytes, alone, calibration);
  ASSERT_FALSE(reached);
  EXPECT_EQ(reached.error(), *framed ? "missing sheet prototype size"
                                     : "Создание листа требует совместимой схемы RVT 2023.");
  SheetCreationRequest blank = alone;
  blank.texts[1] = " \t ";
  auto unnamed = create_sheet_in_copy(bytes, blank, calibration);
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), "Укажите номер и название листа.");
}

// A project the editor makes from the built-in 2023 template descends from
// it: its level takes the new plan before the sheet writer refuses.
TEST(SheetCreationCommandCorpus, ANewProjectOfTheBuiltInTemplateTakesThePlan) {
  auto made = Model::new_project("Дом", 2023);
  ASSERT_TRUE(made) << made.error();
  auto bytes = made->first.baseline_bytes().copy();
  ASSERT_TRUE(bytes);
  SheetCreationRequest request;
  request.new_plan = true;
  request.level_id = quelmar::sheet_calibration().plan.closures.at(0).level_id;
  request.new_plan_name = "План 2";
  request.texts = {"A-1", "Лист", ""};
  request.crop_mm = {-5000, -5000, 5000, 5000};
  request.crop_and_place = true;
  auto refused = create_sheet_in_copy(std::move(*bytes), request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Этот тип основной надписи не поддерживается.");
}

}  // namespace
}  // namespace dorvek::commands
