// A native floor and roof drawn from two corners on the plan of a real
// Revit 2023 project go to the library's calibrated writers: a project no
// shipped calibration fits gets the writer's own refusal in the status (in
// the user's words, the writer's text after them), and the model is left
// as it was.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::RectangleKind;
using commands::Tool;

TEST(RectElementNativeCorpus, APlanRectangleGetsTheWritersOwnRefusal) {
  set_current_language(Language::Russian);
  const char* name = "2023_02-03_OfficeLayout.rvt";
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  struct Case {
    RectangleKind kind;
    std::uint8_t roof_shape;
    const char* refusal;
    const char* shown;  // the user's words, the writer's text after them
  };
  constexpr const char* kRoofShown =
      "Для нативной крыши нужны совместимые уровень, тип крыши и таблица классов Revit 2023. "
      "(Malformed data: native ";
  const Case cases[] = {
      {RectangleKind::Floor, 0,
       "native rectangular floors require a compatible Revit 2023 level and floor type",
       "Для нативного прямоугольного перекрытия нужны совместимые уровень и тип перекрытия Revit "
       "2023. (Malformed data: native rectangular floors"},
      {RectangleKind::Roof, 0,
       "native flat roof creation requires a compatible Revit 2023 level, roof type, and class "
       "table",
       kRoofShown},
      {RectangleKind::Roof, 1,
       "native gable roof creation requires a compatible Revit 2023 level, roof type, and class "
       "table",
       kRoofShown},
      {RectangleKind::Roof, 2,
       "native hip roof creation requires a compatible Revit 2023 level, roof type, and class "
       "table",
       kRoofShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    test::Plan plan;
    auto opened = Model::from_rvt_bytes(bytes, name);
    ASSERT_TRUE(opened) << opened.error();
    plan.model = std::move(opened->first);
    ASSERT_FALSE(plan.model.levels.empty());
    const std::string digest = test::edit_digest(plan.model);
    const std::size_t undo = plan.model.history->undo.size();
    plan.tool = Tool::rectangle_of(c.kind);
    plan.options.native_floor = plan.options.native_roof = true;
    plan.options.roof_shape = c.roof_shape;
    plan.click_ft({3, -5});
    plan.click_ft({16, 5});
    EXPECT_THAT(plan.status, ::testing::HasSubstr(c.refusal));
    EXPECT_THAT(plan.status, ::testing::HasSubstr(c.shown));
    EXPECT_EQ(test::edit_digest(plan.model), digest);
    EXPECT_EQ(plan.model.history->undo.size(), undo);
    EXPECT_TRUE(plan.selection.empty());
  }
}

}  // namespace
}  // namespace dorvek
