// The settings row of an editor sheet in a headless interface: what its
// closed drop-downs read, what a click in an open one writes (and what a
// click on the current entry leaves alone), drop-downs kept apart per
// sheet, the buttons' flags and the row wrapping in a narrow view.

#include "src/app/dialogs/sheet_settings_row.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(SheetSettingsTexts, ClosedDropDownsReadTheStoredValueEvenWhenNotOffered) {
  set_current_language(Language::Russian);
  EXPECT_EQ(sheet_format_label(SheetFormat::A4), "А4 (297×210)");
  EXPECT_EQ(sheet_format_label(SheetFormat::A1), "А1 (841×594)");
  EXPECT_EQ(sheet_format_label(static_cast<SheetFormat>(9)), "А4 (297×210)") << "unknown as A4";
  EXPECT_EQ(sheet_scale_text(100), "1 : 100");
  EXPECT_EQ(sheet_scale_text(75), "1 : 75") << "a stored scale the row does not offer";
  const std::vector<LevelRow> levels{
      {2, "Подвал", ""}, {0, "Этаж 1", ""}, {1, "Антресоль · DOR.VEK", ""}};
  EXPECT_EQ(sheet_level_text(levels, 1), "Антресоль · DOR.VEK");
  EXPECT_EQ(sheet_level_text(levels, 3), "Выберите уровень") << "a level removed since";
  EXPECT_EQ(sheet_level_text({}, 0), "Выберите уровень");
  set_current_language(Language::English);
  EXPECT_NE(sheet_format_label(SheetFormat::A3), "А3 (420×297)") << "translated";
  EXPECT_EQ(sheet_scale_text(50), "1 : 50") << "the prefix is not translated";
  set_current_language(Language::Russian);
}

class SheetSettingsRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1500, 300);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  SheetSettingsInput input() {
    return {number, title, scale, level_index, sheet, format, schedule, levels, [this] {
              ++names_asked;
              return names;
            }};
  }

  // One frame of the row with the pointer at `at`; `open` names a drop-down
  // of the row (its id without the sheet index) to open first, as a click
  // on it does.
  void frame(ImVec2 at = {-1, -1}, bool down = false, const char* open = nullptr) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    if (open) {
      const ImGuiID combo =
          ImGui::GetID((std::string("##") + open + std::to_string(opened_for)).c_str());
      ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, combo));
    }
    first_row_y = ImGui::GetCursorScreenPos().y;
    SheetSettingsInput in = input();
    result = {};
    sheet_settings_row_ui(in, result);
    last_item = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::End();
    ImGui::Render();
  }
  void click(ImVec2 at) {
    frame(at, false);
    frame(at, true);
    frame(at, false);
  }
  // The drop-down's list as drawn, if one is open.
  const ImGuiWindow* open_list() const {
    const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    return list && list->Active ? list : nullptr;
  }
  // Opens the drop-down `id` of the sheet drawn and clicks its row `row`
  // (counted from 0); false when no list opened.
  bool choose(const char* id, int row) {
    opened_for = sheet;
    frame({-1, -1}, false, id);
    frame();  // the list takes its place
    const ImGuiWindow* list = open_list();
    if (!list) return false;
    const float step = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    click({list->DC.CursorStartPos.x + 8,
           list->DC.CursorStartPos.y + step * static_cast<float>(row) + ImGui::GetFontSize() / 2});
    frame();
    return true;
  }

  std::string number = "А-101";
  std::string title = "План этажа";
  std::uint32_t scale = 75;
  std::uint64_t level_index = 7;  // past the levels below
  std::size_t sheet = 3;
  std::size_t opened_for = 3;
  SheetFormat format = SheetFormat::A4;
  std::optional<std::string> schedule;
  std::vector<LevelRow> levels{{2, "Подвал", ""}, {0, "Этаж 1", ""}, {1, "Этаж 2", ""}};
  std::vector<std::string> names{"Двери", "Стены"};
  int names_asked = 0;
  SheetSettingsResult result;
  float first_row_y = 0;
  ImRect last_item;
};

// Each drop-down writes the entry clicked, by its place in the list the
// row shows: the levels by elevation (their index in the model's list),
// "Нет" before the schedule names.
TEST_F(SheetSettingsRowTest, AClickInAnOpenDropDownWritesThatEntry) {
  ASSERT_TRUE(choose("sheet_fmt", 2));
  EXPECT_EQ(format, SheetFormat::A2);
  ASSERT_TRUE(choose("sheet_lvl", 0));
  EXPECT_EQ(level_index, 2u) << "the lowest level, third in the model's list";
  ASSERT_TRUE(choose("sheet_lvl", 2));
  EXPECT_EQ(level_index, 1u);
  ASSERT_TRUE(choose("sheet_scale", 3));
  EXPECT_EQ(scale, 500u);
  ASSERT_TRUE(choose("sheet_sched", 2));
  EXPECT_EQ(schedule, "Стены");
  ASSERT_TRUE(choose("sheet_sched", 2));
  EXPECT_EQ(schedule, "Стены") << "the current entry again changes nothing";
  ASSERT_TRUE(choose("sheet_sched", 0));
  EXPECT_EQ(schedule, std::nullopt) << "\"Нет\" removes the choice";
  EXPECT_EQ(number, "А-101");
  EXPECT_EQ(title, "План этажа");
  EXPECT_FALSE(result.export_svg || result.export_pdf || result.new_sheet);
}

// A model without categories offers only "Нет": its list has one row, and
// a click under it writes nothing.
TEST_F(SheetSettingsRowTest, WithoutCategoriesTheScheduleListHoldsOnlyNone) {
  names.clear();
  ASSERT_TRUE(choose("sheet_sched", 0));
  EXPECT_EQ(schedule, std::nullopt);
  ASSERT_TRUE(choose("sheet_sched", 1));
  EXPECT_EQ(schedule, std::nullopt);
}

// The drop-downs of two sheets are apart: a list opened for one sheet is
// not drawn in another's row, nor does its click write into that sheet.
TEST_F(SheetSettingsRowTest, EachSheetHasItsOwnDropDowns) {
  opened_for = 4;
  frame({-1, -1}, false, "sheet_fmt");
  frame();
  EXPECT_EQ(open_list(), nullptr) << "sheet 4's list in sheet 3's row";
  sheet = 4;
  ASSERT_TRUE(choose("sheet_fmt", 1));
  EXPECT_EQ(format, SheetFormat::A3);
}

TEST_F(SheetSettingsRowTest, TheLastButtonAsksForANewSheetAloneAndTheRowWraps) {
  ImGui::GetIO().DisplaySize = ImVec2(2400, 300);
  frame();
  frame();
  EXPECT_EQ(names_asked, 0) << "the categories are listed only while the list is open";
  EXPECT_FLOAT_EQ(last_item.Min.y, first_row_y) << "one line in a wide view";
  const ImVec2 button = last_item.GetCenter();
  click(button);
  EXPECT_TRUE(result.new_sheet);
  EXPECT_FALSE(result.export_svg || result.export_pdf);
  frame();
  EXPECT_FALSE(result.new_sheet) << "a flag lasts for the frame of its click";

  ImGui::GetIO().DisplaySize = ImVec2(420, 300);
  frame();
  frame();
  EXPECT_GT(last_item.Min.y, first_row_y + 2 * ImGui::GetFrameHeight()) << "wrapped";
  EXPECT_LE(last_item.Max.x, 420.0f);
}

}  // namespace
}  // namespace dorvek
