/*
 * Checks the headings of view tabs and the stored texts of view keys. Headings are compared from a
 * table of cases; keys are written, read back and compared, and then a list of malformed texts
 * must be refused.
 */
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
  // The behaviour text is printed on a failure, since all cases share this one check.
  for (const Case& c : cases)
    EXPECT_EQ(view_heading(c.view, c.kind_label, c.tab_title), c.heading) << c.behaviour;
}

}  // namespace
}  // namespace dorvek

#include "src/app/services/view_key_text.hpp"

namespace dorvek {
namespace {

// The stored key of a view reads back as the same view, and a text that
// names no view is none rather than some other view.
TEST(ViewKeyTextTest, KeysRoundTripAndOtherTextsNameNoView) {
  // Includes negative ids and a sheet id of 9'000'000'000, which would be lost if the value passed
  // through 32 bits. A schedule cannot be here, as it has no text.
  const ViewRef keyed[] = {ViewRef::floor_plan(2),
                           ViewRef::ceiling_plan(0),
                           ViewRef::default_3d(),
                           ViewRef::saved_view(-41207),
                           {ViewRef::Kind::EditorView, -3, {}},
                           {ViewRef::Kind::ModelLegend, 0, {}},
                           {ViewRef::Kind::NativeSheet, 9'000'000'000, {}}};
  for (const ViewRef& view : keyed) {
    const std::optional<std::string> text = view_key_text(view);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(text);
    EXPECT_EQ(view_ref_from_key_text(*text), view) << *text;
  }
  // The exact text matters as well: a round trip alone would still pass if writer and reader
  // changed together, while keys already stored would no longer read.
  EXPECT_EQ(view_key_text(ViewRef::floor_plan(2)), "0:2");
  EXPECT_EQ(view_key_text(ViewRef::default_3d()), "2");
  EXPECT_EQ(view_key_text({ViewRef::Kind::CategorySchedule, 0, "Двери"}), std::nullopt);
  // Among these, "2:0" gives a value to a kind that takes none, "5:1" is a schedule, "9:1" lies
  // past the last tag, " 0:1" starts with a space that std::from_chars does not skip, and the last
  // one overflows 64 bits.
  for (const char* text : {"", ":", "0", "0:", "0:x", "0:1x", "2:0", "5:1", "9:1", "-1:1", "x:1",
                           "4:4294967296", " 0:1", "0:99999999999999999999"})
    EXPECT_EQ(view_ref_from_key_text(text), std::nullopt) << text;
}

}  // namespace
}  // namespace dorvek
