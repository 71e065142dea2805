// Sheet journals on every real project from 2019 on that holds a native
// sheet: each sheet's number, name and drawn-by text are changed and, where
// the sheet carries a movable placed view, that view is moved. The written
// project's register equals the prediction (the other sheets unchanged),
// olefile finds only partition streams changed, and journals that break a
// sheet or name a view another sheet holds are refused without output.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/journal/sheet_checked_replay.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace edit_op;

// The year is compared as text: "2019_x.rvt" sorts after "2019" and is kept, while "2018_x.rvt" is
// dropped. A name that starts with a letter sorts after the digits and is kept too.
std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& path : corpus::corpus_paths())
    if (path.extension() == ".rvt" && path.filename().string() >= "2019") out.push_back(path);
  return out;
}

// The bytes stay next to the register read from them, because each journal below starts from a
// fresh copy of the same bytes.
struct Project {
  Bytes bytes;
  SheetRegister sheets;
};

// Gives nothing both for a file the sheet reader fails on and for one without sheets; the tests
// skip in either case.
std::optional<Project> read_project(const fs::path& path) {
  auto read = read_native_sheets_from_bytes(corpus::read_file_bytes(path));
  if (!read || read->sheets.empty()) return std::nullopt;
  return Project{std::move(read->bytes), std::move(read->sheets)};
}

EditJournal journal_of(std::vector<EditCommand> commands) {
  EditJournal journal{"sheets", {}};
  for (EditCommand& c : commands) push_edit_command(journal, std::move(c));
  return journal;
}

// The view must have a label origin because the test below dereferences it to work out the
// expected label. The pointer leads into the given sheet and lasts only as long as that sheet
// does.
const SheetPlacedView* movable_view(const RegisteredSheet& sheet) {
  for (const SheetPlacedView& view : sheet.layout.viewports)
    if (view.move_supported && !view.name.empty() && view.label_origin) return &view;
  return nullptr;
}

class SheetJournalCorpus : public ::testing::TestWithParam<fs::path> {};

// Every sheet is edited in a journal of its own, applied to a copy of the original bytes, so the
// edits do not build up and a failure points to one sheet.
TEST_P(SheetJournalCorpus, EditedSheetsReadBackAsPredicted) {
  auto project = read_project(GetParam());
  if (!project) GTEST_SKIP() << "no native sheet";
  for (const auto& [id, sheet] : project->sheets) {
    SCOPED_TRACE(fmt::format("sheet {} \"{}\"", id, sheet.sheet.number));
    std::vector<EditCommand> commands = {{SetSheetProperties{
        id, sheet.sheet.number + "-Б", "Лист «" + sheet.sheet.name + "»", "Инженер"}}};
    // The expected register is built by hand and not with predict_sheet_register, so a mistake in
    // the prediction cannot confirm itself.
    SheetRegister expected = project->sheets;
    RegisteredSheet& edited = expected.at(id);
    edited.sheet.number += "-Б";
    edited.sheet.name = "Лист «" + sheet.sheet.name + "»";
    edited.sheet.drawn_by = "Инженер";
    const SheetPlacedView* view = movable_view(sheet);
    // The one corpus sheet with placed views holds unpinned ones.
    if (!sheet.layout.viewports.empty()) {
      EXPECT_NE(view, nullptr);
    }
    if (view != nullptr) {
      // The steps, 1/8 and 1/16, are exact in binary. The registers are compared for equality with
      // no tolerance, so a step such as 0.1 would bring in rounding of its own.
      const double x = view->offset[0] + 0.125, y = view->offset[1] - 0.0625;
      commands.push_back({MoveSheetViewport{view->viewport, id, {x, y}}});
      for (SheetPlacedView& moved : edited.layout.viewports)
        if (moved.viewport == view->viewport) {
          // The label takes the same step as the view, and the third coordinate of both stays as
          // it was.
          const SheetPoint label = *moved.label_origin;
          moved.offset = {x, y, moved.offset[2]};
          moved.label_origin = SheetPoint{label[0] + 0.125, label[1] - 0.0625, label[2]};
        }
    }
    auto written = apply_edit_journal(journal_of(commands), Bytes(project->bytes));
    // The property command comes first in the journal, so an unresolved sheet is refused there,
    // whether or not a view move follows.
    if (!sheet.layout.resolved) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().text(),
                fmt::format("Sheet {} : unresolved drawing or viewport", id));
      continue;
    }
    ASSERT_TRUE(written) << written.error().display();
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(written->rejected.empty()) << written->rejected.front().second;
    // One applied entry is expected for each command: one for a sheet with no movable view, two
    // when a move was added.
    EXPECT_EQ(written->applied.size(), commands.size());

    // The reader takes the written bytes and returns them in `again`, which is where the stream
    // comparison below gets them.
    auto again = read_native_sheets_from_bytes(std::move(written->bytes));
    ASSERT_TRUE(again) << again.error().display();
    // Stricter than the check inside the commit: view names and levels are not blanked here, so
    // they must also come back unchanged.
    EXPECT_EQ(again->sheets, expected);

    std::string failure;
    const auto changed = testing::changed_streams(project->bytes, again->bytes, "sheets", failure);
    ASSERT_TRUE(failure.empty()) << failure;
    // Without this, a write that changed nothing would pass the loop below without checking a
    // single stream.
    EXPECT_FALSE(changed.empty());
    for (const std::string& stream : changed)
      EXPECT_TRUE(stream.starts_with("Partitions/")) << stream;
  }
}

TEST_P(SheetJournalCorpus, JournalsThatBreakASheetAreRefused) {
  auto project = read_project(GetParam());
  if (!project) GTEST_SKIP() << "no native sheet";
  const auto& [id, sheet] = *project->sheets.begin();
  if (!sheet.layout.resolved) GTEST_SKIP() << "an unresolved sheet is refused any edit";
  // The register is ordered by id, so its last key is the largest and any larger id is absent. If
  // the last sheet were 5000, this would give 6000.
  const std::int64_t absent = project->sheets.rbegin()->first + 1000;
  struct Case {
    const char* name;
    std::vector<EditCommand> commands;
    std::string refusal;
  };
  // The sheet's own viewport is not among its placed views, so moving it is refused as a view that
  // is not on the sheet. The NaN case names the same viewport but gets another text, because the
  // coordinates are checked before the view is looked up. In the last case the rename is valid by
  // itself; the delete of the drawing is caught before the rename is predicted.
  std::vector<Case> cases = {
      {"a sheet that is not there",
       {{SetSheetProperties{absent, "X1", "X", ""}}},
       fmt::format("Native sheet {} is absent", absent)},
      {"a blank number",
       {{SetSheetProperties{id, " ", "X", ""}}},
       "Укажите номер и название листа."},
      {"the sheet's own viewport",
       {{MoveSheetViewport{sheet.sheet.sheet_viewport, id, {1, 1}}}},
       fmt::format("Вид {} не связан с листом {}.", sheet.sheet.sheet_viewport, id)},
      {"a move to NaN",
       {{MoveSheetViewport{sheet.sheet.sheet_viewport, id, {std::nan(""), 1}}}},
       "Укажите существующий лист и конечные координаты вида."},
      {"a renamed sheet whose drawing another command deletes",
       {{SetSheetProperties{id, "X1", "X", ""}}, {Delete{sheet.sheet.drawing}}},
       "После записи изменились реквизиты или состав листов Revit."},
  };
  // These cases need a real placed viewport, so that the only thing wrong is the delete in the
  // first and the sheet named in the second.
  if (const SheetPlacedView* view = movable_view(sheet)) {
    cases.push_back({"a moved view on a sheet another command deletes",
                     {{MoveSheetViewport{view->viewport, id, {1, 1}}}, {Delete{id}}},
                     "После записи изменились реквизиты или состав листов Revit."});
    cases.push_back({"a view moved on another sheet",
                     {{MoveSheetViewport{view->viewport, absent, {1, 1}}}},
                     fmt::format("Вид {} не связан с листом {}.", view->viewport, absent)});
  }
  for (const Case& c : cases) {
    auto written = apply_edit_journal(journal_of(c.commands), Bytes(project->bytes));
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().text(), c.refusal) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Projects, SheetJournalCorpus, ::testing::ValuesIn(projects()), [](const auto& info) {
      // Two files differ only by a hyphen and an underscore.
      std::string name = fmt::format("{}_{}", info.index, info.param.stem().string());
      // GoogleTest accepts only ASCII letters, digits and underscores in these names, so other
      // characters become underscores. Two stems can then turn out equal, and the index in front
      // keeps the names unique. The cast matters because isalnum is undefined for a negative char.
      std::replace_if(
          name.begin(), name.end(),
          [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return name;
    });

}  // namespace
}  // namespace quelmar
