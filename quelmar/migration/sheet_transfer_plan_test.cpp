/*
 * Runs plan_sheet_transfer over a table of small changes made to one copy of a fixed sheet, with
 * an untouched copy as the source. Each case expects either a refusal text or a list of commands,
 * which describe turns into strings so that order, ids and values are compared together.
 */
#include "quelmar/migration/sheet_transfer_plan.hpp"

#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr std::int64_t kSheet = 501;

// The title keeps a fixed distance from the view, so two calls for one viewport differ by a plain
// shift: when the view goes from (2, 3) to (1.25, 0.5), its title goes from (1.9, 2.8) to (1.15,
// 0.3).
SheetPlacedView view(std::int64_t viewport, double x, double y) {
  SheetPlacedView v;
  v.viewport = viewport;
  v.view = viewport + 1000;
  v.name = "План " + std::to_string(viewport);
  v.offset = {x, y, 0};
  v.label_origin = SheetPoint{x - 0.1, y - 0.2, 0};
  v.move_supported = true;
  return v;
}

// Sheet A101 with two placed views and a title block.
RegisteredSheet sheet() {
  RegisteredSheet s;
  s.sheet = {kSheet, "A101", "План этажа", "Автор", 600, 601, std::nullopt};
  s.layout.drawing = 600;
  s.layout.sheet_viewport = 601;
  s.layout.viewports = {view(70, 0.5, 0.75), view(71, 1.25, 0.5)};
  s.layout.title_blocks = {650};
  s.layout.resolved = true;
  return s;
}

// Numbers go through std::to_string, which prints six decimals, so 1.25 reads 1.250000 in the
// expected lists. A command of any other kind shows as "other" and fails the comparison.
std::string describe(const EditCommand& c) {
  if (const auto* p = std::get_if<edit_op::SetSheetProperties>(&c.op))
    return "texts " + std::to_string(p->element) + " " + p->number + "|" + p->name + "|" +
           p->drawn_by;
  if (const auto* m = std::get_if<edit_op::MoveSheetViewport>(&c.op))
    return "move " + std::to_string(m->element) + " on " + std::to_string(m->sheet) + " to " +
           std::to_string(m->offset[0]) + "," + std::to_string(m->offset[1]);
  return "other";
}

// The commands make the target sheet what the source's is, and only what
// sheet edits can change is carried: anything else that differs refuses.
TEST(SheetTransferPlan, CarriesTextsAndPlacesAndRefusesOtherDifferences) {
  // An empty refusal means that the plan must succeed with exactly these commands; otherwise the
  // commands are not looked at.
  struct Case {
    const char* what;
    void (*change_target)(RegisteredSheet&);
    std::vector<std::string> commands;
    std::string refusal;
  };
  const Case cases[] = {
      {"alike", [](RegisteredSheet&) {}, {}, ""},
      {"the views listed in another order",
       [](RegisteredSheet& t) { std::swap(t.layout.viewports[0], t.layout.viewports[1]); },
       {},
       ""},
      {"renamed in the target",
       [](RegisteredSheet& t) { t.sheet.name = "Другое"; },
       {"texts 501 A101|План этажа|Автор"},
       ""},
      {"a view moved with its title",
       [](RegisteredSheet& t) { t.layout.viewports[1] = view(71, 2, 3); },
       {"move 71 on 501 to 1.250000,0.500000"},
       ""},
      {"renamed and both views moved",
       [](RegisteredSheet& t) {
         // The number alone differs among the texts, yet the one text command carries all three,
         // and it comes after both moves.
         t.sheet.number = "A102";
         t.layout.viewports = {view(70, 0, 0), view(71, 5, 5)};
       },
       {"move 70 on 501 to 0.500000,0.750000", "move 71 on 501 to 1.250000,0.500000",
        "texts 501 A101|План этажа|Автор"},
       ""},
      {"a title placed otherwise beside the view",
       [](RegisteredSheet& t) {
         // The view itself is in place, so no move is planned and the title is not adjusted; the
         // composition check is what refuses.
         t.layout.viewports[0].label_origin = SheetPoint{0, 0, 0};
       },
       {},
       "Не совпала нативная компоновка листа A101."},
      {"a moved view whose title lies otherwise",
       [](RegisteredSheet& t) {
         // The move shifts the title by (-2.5, -2.25), from (3, 3) to (0.5, 0.75), while the
         // source has it at (0.4, 0.55), far outside the tolerance.
         t.layout.viewports[0] = view(70, 3, 3);
         t.layout.viewports[0].label_origin = SheetPoint{3, 3, 0};
       },
       {},
       "Не совпала нативная компоновка листа A101."},
      {"a view at another height",
       [](RegisteredSheet& t) { t.layout.viewports[0].offset[2] = 1; },
       {},
       "Не совпала нативная компоновка листа A101."},
      {"a view only the target places",
       [](RegisteredSheet& t) { t.layout.viewports.push_back(view(77, 1, 1)); },
       {},
       "В исходном листе A101 отсутствует видовой экран 77."},
      {"a view only the source places",
       [](RegisteredSheet& t) { t.layout.viewports.pop_back(); },
       {},
       "Не совпала нативная компоновка листа A101."},
      {"another title block",
       [](RegisteredSheet& t) { t.layout.title_blocks = {651}; },
       {},
       "Не совпала нативная компоновка листа A101."},
      {"a target not resolved whole",
       [](RegisteredSheet& t) { t.layout.resolved = false; },
       {},
       "Не совпала нативная компоновка листа A101."},
      {"a view elsewhere that cannot be moved",
       [](RegisteredSheet& t) {
         // The place has to differ as well, since a view already in place is passed over before a
         // move is tried.
         t.layout.viewports[0] = view(70, 3, 3);
         t.layout.viewports[0].move_supported = false;
       },
       {},
       "Положение этого вида нельзя изменить с проверкой его закрепления и привязок."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegisteredSheet target = sheet();
    c.change_target(target);
    const auto planned = plan_sheet_transfer(target, sheet());
    if (!c.refusal.empty()) {
      ASSERT_FALSE(planned);
      EXPECT_EQ(planned.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(planned) << planned.error();
    std::vector<std::string> got;
    for (const EditCommand& command : *planned) got.push_back(describe(command));
    EXPECT_EQ(got, c.commands);
  }
}

}  // namespace
}  // namespace quelmar
