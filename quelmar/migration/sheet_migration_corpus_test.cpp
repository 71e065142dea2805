// Sheet edits carried from the Revit 2023 copy of a real project into its
// 2024, 2025 and 2026 copies without comparing the whole model: a sheet's
// new number and name (and a moved view, where the sheet places one that
// can move) show in each rewritten copy, every
// other sheet stays as it was, and a source whose sheets were edited carries
// them over by itself when no journal is given. Edits of other kinds, copies
// of the same release or of another project, and sheets the copies compose
// otherwise are refused before anything is written.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/migration/project_history.hpp"
#include "quelmar/migration/sheet_composition.hpp"
#include "quelmar/migration/sheet_migration.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace quelmar {
namespace {

const std::string kSource = "2023_02-03_OfficeLayout.rvt";

std::vector<std::uint8_t> bytes_of(const std::string& name) {
  return corpus::read_file_bytes(corpus::corpus_file(name));
}

SheetRegister sheets_of(const std::vector<std::uint8_t>& bytes) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  EXPECT_TRUE(file);
  if (!file) return {};
  auto sheets = read_native_sheets(*file);
  EXPECT_TRUE(sheets) << (sheets ? "" : sheets.error().display());
  return sheets ? std::move(*sheets) : SheetRegister{};
}

std::uint32_t year_of(const std::vector<std::uint8_t>& bytes) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  if (!file) return 0;
  auto history = read_project_history(*file);
  return history ? history->revit_year : 0;
}

// The first resolved sheet of the source and the journal that renames it
// and moves the first of its views that can be moved a little (the
// corpus's copies of the office project place no view on their one sheet:
// there the journal only renames, and moves are the planner's test's).
struct SheetEdit {
  std::int64_t sheet = 0;
  std::int64_t viewport = 0;  // none: nothing moved
  SheetPoint moved_to{};
  EditJournal journal;
};

SheetEdit pick_sheet_edit(const SheetRegister& sheets) {
  SheetEdit e;
  const auto sheet =
      std::ranges::find_if(sheets, [](const auto& entry) { return entry.second.layout.resolved; });
  if (sheet == sheets.end()) return e;
  const auto& [id, entry] = *sheet;
  e.sheet = id;
  e.journal.commands.push_back(EditCommand{
      edit_op::SetSheetProperties{id, "M-101", "Перенесённый лист", entry.sheet.drawn_by}});
  const auto movable = std::ranges::find_if(entry.layout.viewports, [](const SheetPlacedView& v) {
    return v.move_supported && v.label_origin && !v.name.empty();
  });
  if (movable != entry.layout.viewports.end()) {
    e.viewport = movable->viewport;
    e.moved_to = {movable->offset[0] + 0.125, movable->offset[1] - 0.0625, movable->offset[2]};
    e.journal.commands.push_back(
        EditCommand{edit_op::MoveSheetViewport{e.viewport, id, {e.moved_to[0], e.moved_to[1]}}});
  }
  return e;
}

const SheetPlacedView* placed(const SheetRegister& sheets, std::int64_t sheet,
                              std::int64_t viewport) {
  const auto it = sheets.find(sheet);
  if (it == sheets.end()) return nullptr;
  for (const SheetPlacedView& v : it->second.layout.viewports)
    if (v.viewport == viewport) return &v;
  return nullptr;
}

// The edited sheet shows the edit; every other sheet reads as before.
void expect_edit_shown(const SheetRegister& before, const SheetRegister& after,
                       const SheetEdit& e) {
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [id, entry] : before) {
    ASSERT_TRUE(after.contains(id)) << id;
    if (id != e.sheet) {
      EXPECT_EQ(after.at(id), entry) << "sheet " << id << " changed";
    }
  }
  const RegisteredSheet& edited = after.at(e.sheet);
  EXPECT_EQ(edited.sheet.number, "M-101");
  EXPECT_EQ(edited.sheet.name, "Перенесённый лист");
  EXPECT_TRUE(edited.layout.resolved);
  if (e.viewport == 0) {
    EXPECT_EQ(edited.layout, before.at(e.sheet).layout);
    return;
  }
  const SheetPlacedView* view = placed(after, e.sheet, e.viewport);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->offset, e.moved_to);
  const SheetPlacedView* was = placed(before, e.sheet, e.viewport);
  ASSERT_NE(was, nullptr);
  ASSERT_TRUE(view->label_origin && was->label_origin);
  // The view's title goes with it.
  EXPECT_NEAR((*view->label_origin)[0] - (*was->label_origin)[0], e.moved_to[0] - was->offset[0],
              1e-9);
  EXPECT_NEAR((*view->label_origin)[1] - (*was->label_origin)[1], e.moved_to[1] - was->offset[1],
              1e-9);
}

// A rename (and a view move) carried by a journal, and the same edits carried
// from a source that holds them when no journal is given, show in every
// later copy; the rewritten copy still reads as its own release.
TEST(SheetMigrationCorpus, SheetEditsShowInEveryLaterCopy) {
  const std::vector<std::uint8_t> source = bytes_of(kSource);
  const SheetRegister source_sheets = sheets_of(source);
  const SheetEdit e = pick_sheet_edit(source_sheets);
  ASSERT_NE(e.sheet, 0) << "no resolved sheet in " << kSource;
  auto edited_source = apply_edit_journal(e.journal, source);
  ASSERT_TRUE(edited_source && edited_source->rejected.empty());

  for (const std::uint32_t year : {2024u, 2025u, 2026u}) {
    const std::string name = fmt::format("{}_02-03_OfficeLayout.rvt", year);
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> target = bytes_of(name);
    const SheetRegister before = sheets_of(target);
    ASSERT_TRUE(before.contains(e.sheet));
    ASSERT_TRUE(same_sheet_composition(before.at(e.sheet), source_sheets.at(e.sheet)));

    auto by_journal = migrate_sheets_to_release(source, target, year, e.journal);
    ASSERT_TRUE(by_journal) << by_journal.error();
    EXPECT_EQ(year_of(*by_journal), year);
    expect_edit_shown(before, sheets_of(*by_journal), e);

    // With no journal every sheet of the source is carried: only the one
    // edited there differs, and it comes out as the journal made it.
    auto by_state = migrate_sheets_to_release(edited_source->bytes, target, year, EditJournal{});
    ASSERT_TRUE(by_state) << by_state.error();
    EXPECT_EQ(year_of(*by_state), year);
    expect_edit_shown(before, sheets_of(*by_state), e);
    EXPECT_EQ(sheets_of(*by_state), sheets_of(*by_journal));

    // A target already like its source comes back as it was.
    auto again = migrate_sheets_to_release(edited_source->bytes, *by_state, year, EditJournal{});
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(*again == *by_state) << "a target alike was rewritten";
  }
}

// Each refusal names its reason and hands nothing back.
TEST(SheetMigrationCorpus, RefusesWhatItCannotCarry) {
  const std::vector<std::uint8_t> source = bytes_of(kSource);
  const std::vector<std::uint8_t> target = bytes_of("2026_02-03_OfficeLayout.rvt");
  const SheetEdit e = pick_sheet_edit(sheets_of(source));
  ASSERT_NE(e.sheet, 0);
  EditJournal wall_move;
  wall_move.commands.push_back(EditCommand{edit_op::Move{e.sheet, 1, 0, 0}});
  EditJournal missing;
  missing.commands.push_back(
      EditCommand{edit_op::SetSheetProperties{e.sheet + 999'999, "X", "Y", ""}});
  // Once the 2026 copy's sheet is renamed there, the copies no longer hold
  // it alike and the rename from 2023 would overwrite what 2026 holds.
  EditJournal rename_there;
  rename_there.commands.push_back(
      EditCommand{edit_op::SetSheetProperties{e.sheet, "Z-9", "Иначе", ""}});
  auto renamed = apply_edit_journal(rename_there, target);
  ASSERT_TRUE(renamed && renamed->rejected.empty());

  struct Case {
    const char* what;
    std::vector<std::uint8_t> source, target;
    std::uint32_t year;
    const EditJournal* journal;
    std::string refusal;
  };
  const Case cases[] = {
      {"an edit that is not a sheet's", source, target, 2026, &wall_move,
       "В журнале есть правки за пределами листов Revit."},
      {"a target of the source's own release", source, source, 2023, &e.journal,
       "Нужна версия 2023 того же проекта с общей историей."},
      {"a target of another year than asked", source, target, 2025, &e.journal,
       "Нужна версия 2025 того же проекта с общей историей."},
      {"a target of another project", source, bytes_of("2026_empty_doc_2026.rvt"), 2026, &e.journal,
       "Нужна версия 2026 того же проекта с общей историей."},
      {"a sheet the source lacks", source, target, 2026, &missing,
       fmt::format("Исходный лист {} не найден.", e.sheet + 999'999)},
      {"a sheet the copies compose otherwise", source, renamed->bytes, 2026, &e.journal,
       fmt::format("Состав видов или реквизиты листа {} в копии другого года отличаются.",
                   e.sheet)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto migrated = migrate_sheets_to_release(c.source, c.target, c.year,
                                              c.journal ? *c.journal : EditJournal{});
    ASSERT_FALSE(migrated);
    EXPECT_EQ(migrated.error(), c.refusal);
  }
}

}  // namespace
}  // namespace quelmar
