// The placed plans of every real project's sheets: each plan's crop reads
// or is refused with its text, and a sheet with one title block and one
// placed plan is laid out when its title block is calibrated and the
// project is a Revit 2023 one: its viewport and title go where the field
// puts them and every other sheet stays as it was; other releases are
// refused.

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_sheets/placed_plan_crop.hpp"
#include "quelmar/native_sheets/sheet_a1_layout.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& path : corpus::corpus_paths()) {
    // The name is compared as text: "2018 a.rvt" sorts before "2019" and is left out, "2023 a.rvt"
    // is kept, and so is a name that starts with a letter. The extension must be lower case.
    if (path.extension() == ".rvt" && path.filename().string() >= "2019") out.push_back(path);
  }
  return out;
}

// The fixed texts a crop may be refused with. The test also accepts texts starting with "element
// ", which vary and so cannot be listed here.
const std::set<std::string> kCropRefusals = {
    "Запись размещённого плана не найдена.",
    "Разместите рабочий план этажа.",
    "Матрица рабочего плана не подтверждена.",
    "Сначала задайте активную прямоугольную обрезку плана.",
    "Обрезка плана не выровнена по осям модели.",
    "Координаты обрезки выходят за допустимые пределы.",
};

class SheetA1LayoutCorpus : public ::testing::TestWithParam<fs::path> {};

// Every placed view has its crop read, whatever the release. Only sheets with one viewport and one
// title block go on to the layout, first with the shipped calibration and then with one made up
// for the sheet. Layout calls start from the same unchanged `bytes`, except the repeat, which
// takes the moved file.
TEST_P(SheetA1LayoutCorpus, PlacedPlansReadTheirCropAndOnePlanSheetsAreLaidOut) {
  const auto bytes = corpus::read_file_bytes(GetParam());
  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file);
  auto info = basic_file_info(*file);
  ASSERT_TRUE(info);
  auto sheets = read_native_sheets(*file);
  ASSERT_TRUE(sheets) << sheets.error().display();
  // These counts are only printed at the end; no minimum is demanded of a project.
  std::size_t placed = 0, cropped = 0, laid_out = 0, candidates = 0;
  std::map<std::string, std::size_t> refusals;
  for (const auto& [sheet, registered] : *sheets) {
    const SheetLayout& layout = registered.layout;
    for (const SheetPlacedView& view : layout.viewports) {
      ++placed;
      const auto crop = read_placed_plan_crop(*file, view.view);
      if (crop) {
        ++cropped;
        // Strict, since a crop without width or height is one of the refused cases.
        EXPECT_LT(crop->crop_box[0], crop->crop_box[2]);
        EXPECT_LT(crop->crop_box[1], crop->crop_box[3]);
        // The annotation box is absent when the annotation crop is off. When present it may
        // coincide with the crop, hence the comparisons that allow equality.
        if (crop->annotation_box) {
          EXPECT_LE((*crop->annotation_box)[0], crop->crop_box[0]);
          EXPECT_GE((*crop->annotation_box)[3], crop->crop_box[3]);
        }
      } else {
        ++refusals[crop.error().text()];
        EXPECT_TRUE(kCropRefusals.contains(crop.error().text()) ||
                    crop.error().text().starts_with("element "))
            << view.view << ": " << crop.error().display();
      }
    }
    if (layout.viewports.size() != 1 || layout.title_blocks.size() != 1) continue;
    // The sheet's own title block calibrated as an A1 one.
    SheetCalibration calibration;
    // Only the type id is filled in, as layout_sheet_a1 reads nothing else from a set. If no
    // instance carries the title block's id, the table stays empty and the layout is refused.
    for (const SheetFamilyInstance& instance : layout.family_instances)
      if (instance.id == layout.title_blocks.front())
        calibration.sets.emplace_back().title_block_type_id = instance.type;
    const std::int64_t viewport = layout.viewports.front().viewport;
    // The shipped table has no sheet sets, so this call must fail on every project. The text shows
    // which check came first: the release is tested before the title block, so other releases give
    // the release text.
    auto shipped = layout_sheet_a1(bytes, sheet, viewport);
    ASSERT_FALSE(shipped);
    if (info->version != 2023) {
      EXPECT_EQ(shipped.error().text(),
                "Компоновка прямоугольного плана поддерживается в RVT 2023.");
      continue;
    }
    EXPECT_EQ(shipped.error().text(),
              "Выберите лист A1 с одной основной надписью и одним размещённым планом.");
    ++candidates;
    auto moved = layout_sheet_a1(bytes, sheet, viewport, calibration);
    // A refusal here is printed and not counted as a failure, because a real plan may simply be
    // too large for the field.
    if (!moved) {
      std::printf("[a1 layout] %s sheet %lld: %s\n", GetParam().filename().string().c_str(),
                  static_cast<long long>(sheet), moved.error().text().c_str());
      continue;
    }
    ++laid_out;
    auto reopened = RvtFile::open_bytes(moved->bytes);
    ASSERT_TRUE(reopened);
    auto after = read_native_sheets(*reopened);
    ASSERT_TRUE(after);
    // Compared with the register read before the move, leaving out the sheet that was laid out.
    for (const auto& [other, was] : *sheets)
      if (other != sheet) {
        EXPECT_EQ(after->at(other), was) << other;
      }
    // The geometry comes from the original file, so the expected position is worked out from the
    // input and not from the result under test.
    auto geometry = read_placed_plan_geometry(*file, moved->view.view);
    ASSERT_TRUE(geometry);
    const auto field = fit_plan_in_a1_field(projected_crop_box(*geometry));
    ASSERT_TRUE(field);
    // Exact equality is intended: the same functions on the same geometry give the same doubles,
    // and writing must preserve them.
    EXPECT_EQ(moved->view.offset[0], field->shift[0]);
    EXPECT_EQ(moved->view.offset[1], field->shift[1]);
    ASSERT_TRUE(moved->view.label_origin);
    EXPECT_EQ((*moved->view.label_origin)[0], field->label_x);
    EXPECT_EQ((*moved->view.label_origin)[1], field->label_y);
    // Laid out again, the sheet stays where it is.
    auto again = layout_sheet_a1(moved->bytes, sheet, viewport, calibration);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(again->view, moved->view);
    // Another viewport than the sheet's is refused.
    auto other = layout_sheet_a1(bytes, sheet, viewport + 1, calibration);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().text(), "Размещённый план не поддерживает изменение положения.");
  }
  std::string why;
  for (const auto& [text, count] : refusals) why += " " + text + " (" + std::to_string(count) + ")";
  std::printf(
      "[a1 layout] %s: %zu placed views, %zu crops read, %zu one-plan sheets, %zu laid out;%s\n",
      GetParam().filename().string().c_str(), placed, cropped, candidates, laid_out, why.c_str());
}

// GoogleTest wants unique names of letters, digits and underscores. The index keeps equal stems
// apart and other characters are replaced: index 3 with stem "2023 plan" gives "3_2023_plan". The
// cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Projects, SheetA1LayoutCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
