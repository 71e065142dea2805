#include "src/app/services/view_ref.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(ViewHeadingTest, NamesTheKindOnceWhateverTheTabTitleHolds) {
  struct Case {
    const char* behaviour;
    ViewRef view;
    const char* kind_label;
    const char* tab_title;
    const char* heading;
  } const cases[] = {
      {"a plan is named by its kind and level", ViewRef::floor_plan(0), "План этажа", "Этаж 1",
       "План этажа: Этаж 1"},
      {"a 3D view by its kind and name", ViewRef::default_3d(), "3D вид", "{3D}", "3D вид: {3D}"},
      {"a schedule's title already names it",
       {ViewRef::Kind::CategorySchedule, 0, "Двери"},
       "Ведомость",
       "Ведомость: Двери",
       "Ведомость: Двери"},
      {"so does a legend's",
       {ViewRef::Kind::ModelLegend, 0, {}},
       "Легенда",
       "Легенда модели",
       "Легенда модели"},
      {"and a Revit sheet's",
       {ViewRef::Kind::NativeSheet, 42, {}},
       "Лист Revit",
       "Лист A100: Unnamed",
       "Лист A100: Unnamed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_heading(c.view, c.kind_label, c.tab_title), c.heading) << c.behaviour;
}

}  // namespace
}  // namespace dorvek
