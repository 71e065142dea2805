#include "src/export/sheet_publish/sheet_set_pdf.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek::native_sheet {
namespace {

// The scale label: the one scale of the placed views, nothing to say when
// they differ, and unknown without views or with one not drawn.
TEST(SheetScaleText, IsTheOneScaleOfThePlacedViews) {
  const auto plan = [](double scale) {
    PlacedPlanDrawing p;
    p.frame.scale = scale;
    return p;
  };
  NativeSheet sheet;
  EXPECT_FALSE(sheet_scale_text(sheet, {}));
  sheet.views.resize(2);
  EXPECT_EQ(sheet_scale_text(sheet, {plan(0.01), plan(0.01)}), "1 : 100");
  EXPECT_EQ(sheet_scale_text(sheet, {plan(0.02), plan(0.02 + 1e-12)}), "1 : 50");
  EXPECT_EQ(sheet_scale_text(sheet, {plan(0.01), plan(0.02)}), "");
  EXPECT_FALSE(sheet_scale_text(sheet, {plan(0.01)}));
  // Sections count as placed views of their own scale.
  PlacedSectionDrawing section;
  section.view.scale = 0.01;
  EXPECT_EQ(sheet_scale_text(sheet, {plan(0.01)}, {section}), "1 : 100");
  EXPECT_EQ(sheet_scale_text(sheet, {}, {section, section}), "1 : 100");
  section.view.scale = 0.02;
  EXPECT_EQ(sheet_scale_text(sheet, {plan(0.01)}, {section}), "");
  // A camera's view has no scale: it neither gives the sheet's nor breaks it.
  PlacedSectionDrawing camera;
  camera.view.scale = 0.0004;
  camera.view.perspective = CameraDepth{20, 1, 1};
  EXPECT_EQ(sheet_scale_text(sheet, {plan(0.01)}, {camera}), "1 : 100");
  EXPECT_EQ(sheet_scale_text(sheet, {}, {camera, camera}), "");
}

TEST(SheetPagePoints, TitleBlocksUpTo200InchesGiveThePageInPoints) {
  const auto page = sheet_page_points(200.0 / 12, 100.0 / 12);
  ASSERT_TRUE(page);
  EXPECT_DOUBLE_EQ((*page)[0], 14400);
  EXPECT_DOUBLE_EQ((*page)[1], 7200);
  // An A1 frame in feet: 840 × 594 mm.
  const auto a1 = sheet_page_points(840 / 304.8, 594 / 304.8);
  ASSERT_TRUE(a1);
  EXPECT_NEAR((*a1)[0], 840 / 25.4 * 72, 0.01);
  EXPECT_NEAR((*a1)[1], 594 / 25.4 * 72, 0.01);
  for (const auto& [w, h] : std::initializer_list<std::pair<double, double>>{
           {200.01 / 12, 1}, {1, 200.01 / 12}, {0, 1}, {-1, 1}, {std::nan(""), 1}, {1, INFINITY}})
    EXPECT_FALSE(sheet_page_points(w, h)) << w << " × " << h;
}

class SheetSetChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    for (const ElementId id : {10, 20}) {
      NativeSheet sheet;
      sheet.id = id;
      sheet.number = "A" + std::to_string(id);
      model.native_sheets[id] = sheet;
    }
  }
  std::string refusal(std::vector<ElementId> ids) {
    SheetSetRequest request;
    request.sheet_ids = std::move(ids);
    auto published = publish_sheet_set_pdf(model, request);
    return published ? std::string("published") : published.error();
  }
  Model model;
};

// The list is checked in order before anything is read; a model whose
// bytes do not read gives the graphics message and no bytes.
TEST_F(SheetSetChecks, RefusesAnEmptyListUnknownAndRepeatedSheetsInOrder) {
  EXPECT_EQ(refusal({}), "Выберите листы для публикации.");
  EXPECT_EQ(refusal({10, 99, 10}), "Лист 99 отсутствует в открытой модели.");
  EXPECT_EQ(refusal({10, 20, 10, 99}), "Лист 10 указан дважды.");
  EXPECT_EQ(refusal({20, 10}), "Не удалось прочитать графику листов.");
  set_current_language(Language::English);
  EXPECT_EQ(refusal({10, 99}), "Sheet 99 is not in the open model.");
}

}  // namespace
}  // namespace dorvek::native_sheet
