// The checks a sheet journal meets before anything is encoded: the
// predicted register after its sheet commands, and the number rule, on a
// register of three sheets (two of them sharing a number, one unresolved).

#include "quelmar/journal/sheet_checked_replay.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using namespace edit_op;

// Derives every id from the sheet's own: sheet 10 gets drawing 11, its own viewport 12, a placed
// viewport 13 and view 14. Sheets ten apart therefore never share an id, and the cases below can
// name viewport 13 or 23 directly.
RegisteredSheet sheet(std::int64_t id, std::string number, bool resolved) {
  RegisteredSheet s;
  s.sheet.id = id;
  s.sheet.number = std::move(number);
  s.sheet.name = "Sheet";
  s.sheet.drawing = id + 1;
  s.sheet.sheet_viewport = id + 2;
  s.layout.resolved = resolved;
  SheetPlacedView view;
  view.viewport = id + 3;
  view.view = id + 4;
  view.name = "Level 1";
  view.offset = {1, 1, 0};
  // The label starts half a unit below the view's offset, so a move that set the label to the new
  // offset instead of shifting it would show.
  view.label_origin = SheetPoint{1, 0.5, 0};
  view.move_supported = true;
  s.layout.viewports.push_back(view);
  return s;
}

// 10 and 20 share "A1" (as two sheet collections may); 30 is unresolved.
SheetRegister four_sheets() {
  return {{10, sheet(10, "A1", true)},
          {20, sheet(20, "A1", true)},
          {30, sheet(30, "B1", false)},
          {40, sheet(40, "B2", true)}};
}

EditJournal journal_of(std::vector<EditCommand> commands) {
  return EditJournal{"sheets", std::move(commands)};
}

// Runs the two checks in the order the commit uses and gives the text of the first one that
// refuses, so a number clash is reported only for a journal whose commands all pass the
// prediction.
std::string refusal_of(const EditJournal& journal) {
  auto predicted = predict_sheet_register(journal, four_sheets());
  if (!predicted) return predicted.error().text();
  if (auto numbers = check_sheet_numbers(journal, *predicted); !numbers)
    return numbers.error().text();
  return "";
}

TEST(SheetJournalChecks, RefuseWhatTheRegisterDoesNotAllow) {
  struct Case {
    const char* name;
    std::vector<EditCommand> commands;
    std::string refusal;
  };
  // Some cases also pin which check comes first. Sheet 30 is asked to take "A1", a number already
  // in use, yet the unresolved layout is what gets reported. A move with sheet id 0 fails the
  // rules on the values before the register is searched. Sheet 20 keeps "A1" and is still refused,
  // because being named in a property command counts as being renamed.
  const Case cases[] = {
      {"an untouched shared number blocks nothing", {{SetSheetProperties{40, "C1", "X", ""}}}, ""},
      {"a number that differs by blanks is another number",
       {{SetSheetProperties{10, " A1", "X", ""}}},
       ""},
      {"an unresolved sheet",
       {{SetSheetProperties{30, "A1", "X", ""}}},
       "Sheet 30 : unresolved drawing or viewport"},
      {"a resolved sheet given another's number",
       {{SetSheetProperties{10, "C1", "X", ""}}, {SetSheetProperties{20, "C1", "Y", ""}}},
       "Номер листа C1 уже используется."},
      {"a renamed sheet keeping a shared number",
       {{SetSheetProperties{20, "A1", "Other", ""}}},
       "Номер листа A1 уже используется."},
      {"a sheet that is not there",
       {{SetSheetProperties{50, "D1", "X", ""}}},
       "Native sheet 50 is absent"},
      {"a control character",
       {{SetSheetProperties{10, "D\x01", "X", ""}}},
       "Недопустимые символы или длина текста в реквизитах листа."},
      {"a view of another sheet",
       {{MoveSheetViewport{23, 10, {2, 2}}}},
       "Вид 23 не связан с листом 10."},
      {"a view on an unresolved sheet",
       {{MoveSheetViewport{33, 30, {2, 2}}}},
       "Вид 33 не связан с листом 30."},
      {"a sheet id of 0",
       {{MoveSheetViewport{13, 0, {2, 2}}}},
       "Укажите существующий лист и конечные координаты вида."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_of(journal_of(c.commands)), c.refusal) << c.name;
}

TEST(SheetJournalChecks, PredictTheCommandsInJournalOrder) {
  // Two property changes and two moves alternate on one sheet, so the result is right only if the
  // last of each wins and neither kind undoes the other.
  const EditJournal journal = journal_of({{SetSheetProperties{10, "A2", "First", "me"}},
                                          {MoveSheetViewport{13, 10, {3, 2}}},
                                          {SetSheetProperties{10, "A3", "Second", ""}},
                                          {MoveSheetViewport{13, 10, {4, 2}}}});
  auto predicted = predict_sheet_register(journal, four_sheets());
  ASSERT_TRUE(predicted) << predicted.error().display();
  const RegisteredSheet& s = predicted->at(10);
  EXPECT_EQ(s.sheet.number, "A3");
  EXPECT_EQ(s.sheet.name, "Second");
  EXPECT_EQ(s.sheet.drawn_by, "");
  EXPECT_EQ(s.layout.viewports[0].offset, (SheetPoint{4, 2, 0}));
  // The label moves by the same step as the view. The first move, from {1, 1} to {3, 2}, takes it
  // from {1, 0.5} to {3, 1.5}; the second adds {1, 0} and gives {4, 1.5}.
  EXPECT_EQ(s.layout.viewports[0].label_origin, (SheetPoint{4, 1.5, 0}));
  // Sheet 20 began with the same number as the edited sheet, so this shows that commands find a
  // sheet by id and not by number.
  EXPECT_EQ(predicted->at(20), four_sheets().at(20));
}

}  // namespace
}  // namespace quelmar
