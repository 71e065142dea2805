// Edits carried from the Revit 2023 copy of a real project into its 2024,
// 2025 and 2026 copies: a parameter value, a type's new name, a free
// instance moved and its first comment show in each rewritten copy as in the
// rewritten source.
// Copies of another release, of another history, of a development build,
// and commands the copies cannot both take are refused before anything is
// returned.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/migration/journal_migration.hpp"
#include "quelmar/migration/migration_context.hpp"
#include "quelmar/migration/project_history.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace quelmar {
namespace {

const std::string kSource = "2023_02-03_OfficeLayout.rvt";
const std::string kNewName = "Тип перенесён";
constexpr std::int64_t kComments = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
const std::string kComment = "DORVEK: перенесено из 2023";

std::vector<std::uint8_t> bytes_of(const std::string& name) {
  return corpus::read_file_bytes(corpus::corpus_file(name));
}

MigrationContext context_of(const std::vector<std::uint8_t>& bytes) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  EXPECT_TRUE(file);
  auto context = read_migration_context(*file);
  EXPECT_TRUE(context);
  return std::move(*context);
}

const ParamValue* param_of(const MigrationContext& c, std::int64_t id, std::int64_t param) {
  const auto it = c.geometry.infos.find(id);
  if (it == c.geometry.infos.end()) return nullptr;
  for (const auto& [p, v] : it->second.params)
    if (p == param) return &v;
  return nullptr;
}

bool commits_cleanly(const std::vector<std::uint8_t>& bytes, EditCommand command) {
  EditJournal journal;
  journal.commands.push_back(std::move(command));
  auto report = apply_edit_journal(journal, bytes);
  return report && report->rejected.empty();
}

// The first element of each edit that the source commits and that both
// copies hold alike, so each edit is one the migration must carry.
struct Edits {
  std::int64_t element = 0, param = 0;
  double value = 0;
  std::int64_t type = 0, instance = 0;
};

Edits pick_edits(const std::vector<std::uint8_t>& source, const MigrationContext& s,
                 const MigrationContext& t) {
  Edits e;
  // A real parameter both copies store for a placed element; projects keep
  // empty texts unstored, so a stored length is as good as a comment.
  int tries = 0;
  for (const auto& [id, _] : s.geometry.instances) {
    if (e.param || tries > 24) break;
    const auto info = s.geometry.infos.find(id);
    if (info == s.geometry.infos.end() || !t.listed(id) || !s.listed(id)) continue;
    for (const auto& [param, value] : info->second.params) {
      const auto* real = std::get_if<ParamValue::Double>(&value.value);
      const ParamValue* other = param_of(t, id, param);
      if (!real || !other || !value.approx_eq(*other) || ++tries > 24) continue;
      const double wanted = real->value + 0.25;
      if (commits_cleanly(source, EditCommand{edit_op::SetParam{id, param, wanted}})) {
        e = {id, param, wanted};
        break;
      }
    }
  }
  tries = 0;
  for (std::int64_t id : s.geometry.types) {
    if (e.type || ++tries > 24) break;
    const auto a = s.geometry.names.find(id);
    const auto b = t.geometry.names.find(id);
    if (a == s.geometry.names.end() || b == t.geometry.names.end() || a->second != b->second ||
        !t.listed(id))
      continue;
    if (commits_cleanly(source, EditCommand{edit_op::Rename{id, kNewName}})) e.type = id;
  }
  tries = 0;
  for (const auto& [id, place] : s.geometry.movable) {
    if (e.instance || ++tries > 24) break;
    const auto b = t.geometry.movable.find(id);
    if (b == t.geometry.movable.end() || b->second != place || !s.geometry.instances.contains(id) ||
        !t.geometry.instances.contains(id))
      continue;
    if (commits_cleanly(source, EditCommand{edit_op::Move{id, 1.0, 0.0, 0.0}})) e.instance = id;
  }
  return e;
}

TEST(JournalMigrationCorpus, EditsOfThe2023CopyShowInEveryLaterCopy) {
  const std::vector<std::uint8_t> source = bytes_of(kSource);
  const MigrationContext s = context_of(source);
  for (const char* name : {"2024_02-03_OfficeLayout.rvt", "2025_02-03_OfficeLayout.rvt",
                           "2026_02-03_OfficeLayout.rvt"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> target = bytes_of(name);
    const MigrationContext t = context_of(target);
    const Edits e = pick_edits(source, s, t);
    ASSERT_NE(e.param, 0);
    ASSERT_NE(e.type, 0);
    ASSERT_NE(e.instance, 0);
    std::printf("%s: parameter %lld of %lld, type %lld renamed, instance %lld moved\n", name,
                static_cast<long long>(e.param), static_cast<long long>(e.element),
                static_cast<long long>(e.type), static_cast<long long>(e.instance));

    EditJournal journal;
    journal.commands = {EditCommand{edit_op::SetParam{e.element, e.param, e.value}},
                        EditCommand{edit_op::Rename{e.type, kNewName}},
                        EditCommand{edit_op::Move{e.instance, 1.0, 0.0, 0.0}},
                        // Blank in both copies, so stored in neither: the
                        // first comment on an element is carried too.
                        EditCommand{edit_op::SetParam{e.instance, kComments, kComment}}};
    const std::uint32_t year = std::stoul(std::string(name).substr(0, 4));
    auto migrated = migrate_edits_to_release(source, target, year, journal);
    ASSERT_TRUE(migrated) << migrated.error();

    const MigrationContext after = context_of(*migrated);
    const ParamValue* edited = param_of(after, e.element, e.param);
    ASSERT_NE(edited, nullptr);
    EXPECT_TRUE(edited->approx_eq(ParamValue{ParamValue::Double{e.value}}));
    EXPECT_EQ(after.geometry.names.at(e.type), kNewName);
    ASSERT_EQ(param_of(t, e.instance, kComments), nullptr);
    const ParamValue* comment = param_of(after, e.instance, kComments);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(*comment, (ParamValue{ParamValue::Text{kComment}}));
    const auto& was = t.geometry.movable.at(e.instance);
    const auto& now = after.geometry.movable.at(e.instance);
    EXPECT_NEAR(now[0] - was[0], 1.0, 1e-9);
    EXPECT_NEAR(now[1], was[1], 1e-9);
    EXPECT_EQ(after.element_ids->size(), t.element_ids->size());

    auto file = RvtFile::open_shared(SharedBytes(*migrated), ReadLimits{});
    ASSERT_TRUE(file);
    auto history = read_project_history(*file);
    ASSERT_TRUE(history) << history.error();
    EXPECT_EQ(history->revit_year, year);
  }
}

// A migration reads only the elements its journal names, with the symbols
// that place them: each must read as the whole file reads it, or a check
// would pass or refuse on a different element than the user edited.
TEST(JournalMigrationCorpus, ElementsReadAloneReadAsInTheWholeFile) {
  for (const std::string& name : {kSource, std::string("2026_02-03_OfficeLayout.rvt")}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = bytes_of(name);
    const MigrationContext whole = context_of(bytes);
    const ModelGeometry& w = whole.geometry;
    std::unordered_set<std::int64_t> picked;
    std::size_t family_instances = 0, others = 0, types = 0;
    for (const auto& [id, place] : w.movable)
      if (w.instances.contains(id) && family_instances < 8 && picked.insert(id).second)
        ++family_instances;
    for (const auto& [id, parts] : w.instances)
      if (!w.movable.contains(id) && others < 8 && picked.insert(id).second) ++others;
    for (const std::int64_t id : w.types)
      if (w.names.contains(id) && types < 4 && picked.insert(id).second) ++types;
    ASSERT_GE(family_instances, 1u);
    ASSERT_GE(others, 1u);
    ASSERT_GE(types, 1u);

    auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
    ASSERT_TRUE(file);
    auto alone = read_migration_context(*file, picked);
    ASSERT_TRUE(alone) << alone.error().display();
    const ModelGeometry& a = alone->geometry;
    const auto same_entry = [](const auto& x, const auto& y, std::int64_t id) {
      const auto i = x.find(id);
      const auto j = y.find(id);
      return (i == x.end()) == (j == y.end()) && (i == x.end() || i->second == j->second);
    };
    for (const std::int64_t id : picked) {
      SCOPED_TRACE(id);
      EXPECT_TRUE(same_entry(a.infos, w.infos, id));
      EXPECT_TRUE(same_entry(a.names, w.names, id));
      EXPECT_TRUE(same_entry(a.type_params, w.type_params, id));
      EXPECT_TRUE(same_entry(a.type_family, w.type_family, id));
      EXPECT_TRUE(same_entry(a.movable, w.movable, id));
      EXPECT_EQ(a.types.contains(id), w.types.contains(id));
      // Placed alike: as many mesh placements, as many triangles.
      ASSERT_EQ(a.instances.contains(id), w.instances.contains(id));
      if (!w.instances.contains(id)) continue;
      const auto triangles = [](const ModelGeometry& m, std::int64_t element) {
        std::size_t n = 0;
        for (const MeshInstance& part : m.instances.at(element))
          n += m.meshes.at(part.mesh_index).indices.size() / 3;
        return n;
      };
      EXPECT_EQ(a.instances.at(id).size(), w.instances.at(id).size());
      EXPECT_EQ(triangles(a, id), triangles(w, id));
    }
    EXPECT_EQ(alone->element_ids->size(), whole.element_ids->size());
  }
}

TEST(JournalMigrationCorpus, RefusesCopiesAndCommandsItCannotCarry) {
  struct Case {
    const char* behaviour;
    std::string source, target;
    std::uint32_t year;
    std::vector<EditCommand> commands;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a copy of the source's own release",
       "2023_Revit_2023.rvt",
       "2023_Revit_2023-7ce73910.rvt",
       2023,
       {},
       "Требуется копия этого проекта другого выпуска Revit 2023."},
      {"a target of another year than asked",
       kSource,
       "2026_02-03_OfficeLayout.rvt",
       2025,
       {},
       "Требуется копия этого проекта другого выпуска Revit 2025."},
      {"another project's history",
       "2019_LittleHouse.rvt",
       "2023_Revit_2023.rvt",
       2023,
       {},
       "Файлы имеют разную историю проекта."},
      {"an element neither copy holds",
       kSource,
       "2026_02-03_OfficeLayout.rvt",
       2026,
       {EditCommand{edit_op::Move{99'999'999, 1, 0, 0}}},
       "В обеих версиях требуется элемент 99999999."},
      {"a new type neither copy holds",
       kSource,
       "2026_02-03_OfficeLayout.rvt",
       2026,
       {EditCommand{edit_op::ChangeType{312290, 99'999'999}}},
       "Исходное состояние правки элемента 312290 не подтверждено."},
      {"a copy named before any copy makes it",
       kSource,
       "2026_02-03_OfficeLayout.rvt",
       2026,
       {EditCommand{edit_op::Move{-1, 1, 0, 0}}},
       "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EditJournal journal;
    journal.commands = c.commands;
    const std::vector<std::uint8_t> target = bytes_of(c.target);
    auto migrated = migrate_edits_to_release(bytes_of(c.source), target, c.year, journal);
    ASSERT_FALSE(migrated);
    EXPECT_NE(migrated.error().find(c.text), std::string::npos) << migrated.error();
  }
}

// A command both copies hold alike that the replay refuses (here the
// delete of a placed element the commit will not take from the source) stops
// the whole migration with the replay's own line, label and reason: carrying
// the journal's other edits without it would give a copy the user did not ask
// for, reported as done.
TEST(JournalMigrationCorpus, ACommandTheReplayRefusesStopsTheMigrationWithItsReason) {
  const std::vector<std::uint8_t> source = bytes_of(kSource);
  const std::vector<std::uint8_t> target = bytes_of("2026_02-03_OfficeLayout.rvt");
  const MigrationContext s = context_of(source), t = context_of(target);
  const Edits fine = pick_edits(source, s, t);
  ASSERT_NE(fine.element, 0);
  std::string refused_line;
  std::int64_t refused = 0;
  int tries = 0;
  for (const auto& [id, _] : s.geometry.instances) {
    if (refused || ++tries > 60) break;
    if (!s.listed(id) || !t.listed(id) || !t.geometry.instances.contains(id)) continue;
    EditJournal alone;
    alone.commands.push_back(EditCommand{edit_op::Delete{id}});
    auto report = apply_edit_journal(alone, source);
    ASSERT_TRUE(report) << report.error().display();
    if (report->rejected.empty()) continue;
    refused = id;
    refused_line = rejection_lines(report->rejected);
  }
  ASSERT_NE(refused, 0) << "no placed element of " << kSource << " whose delete is refused";
  std::printf("delete of %lld refused: %s\n", static_cast<long long>(refused),
              refused_line.c_str());

  EditJournal journal;
  journal.commands = {EditCommand{edit_op::SetParam{fine.element, fine.param, fine.value}},
                      EditCommand{edit_op::Delete{refused}}};
  auto migrated = migrate_edits_to_release(source, target, 2026, journal);
  ASSERT_FALSE(migrated) << "the migration carried a journal whose delete the replay refuses";
  EXPECT_NE(migrated.error().find(refused_line), std::string::npos) << migrated.error();
}

// A file a development build saved has a history header no release build
// writes: edits are not carried out of it.
SheetRegister sheets_of(const std::vector<std::uint8_t>& bytes) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  EXPECT_TRUE(file);
  if (!file) return {};
  auto sheets = read_native_sheets(*file);
  EXPECT_TRUE(sheets) << (sheets ? "" : sheets.error().display());
  return sheets ? std::move(*sheets) : SheetRegister{};
}

// A sheet's new number and name and a moved viewport show in the later
// copy as in the source; a sheet the source lacks, or one the copies hold
// composed otherwise, is refused before anything is replayed.
TEST(JournalMigrationCorpus, SheetEditsShowInTheLaterCopyOnlyOverSheetsComposedAlike) {
  const auto source = bytes_of(kSource);
  const auto target = bytes_of("2026_02-03_OfficeLayout.rvt");
  const SheetRegister before = sheets_of(source);
  const auto sheet =
      std::ranges::find_if(before, [](const auto& entry) { return entry.second.layout.resolved; });
  ASSERT_NE(sheet, before.end()) << "no resolved sheet in " << kSource;
  const std::int64_t id = sheet->first;
  EditJournal journal;
  namespace op = edit_op;
  journal.commands.push_back(
      EditCommand{op::SetSheetProperties{id, "M-101", "Перенесённый лист", "DORVEK"}});
  const auto movable = std::ranges::find_if(
      sheet->second.layout.viewports, [](const SheetPlacedView& v) { return v.move_supported; });
  if (movable != sheet->second.layout.viewports.end())
    journal.commands.push_back(EditCommand{op::MoveSheetViewport{movable->viewport, id, {0.5, 0}}});

  auto migrated = migrate_edits_to_release(source, target, 2026, journal);
  ASSERT_TRUE(migrated) << migrated.error();
  const SheetRegister after = sheets_of(*migrated);
  ASSERT_TRUE(after.contains(id));
  EXPECT_EQ(after.at(id).sheet.number, "M-101");
  EXPECT_EQ(after.at(id).sheet.name, "Перенесённый лист");
  if (movable != sheet->second.layout.viewports.end()) {
    const SheetRegister target_before = sheets_of(target);
    const auto find = [&](const SheetRegister& r) {
      for (const SheetPlacedView& v : r.at(id).layout.viewports)
        if (v.viewport == movable->viewport) return v.offset;
      ADD_FAILURE() << "viewport " << movable->viewport << " is gone";
      return SheetPoint{};
    };
    EXPECT_NEAR(find(after)[0] - find(target_before)[0], 0.5, 1e-9);
    EXPECT_NEAR(find(after)[1], find(target_before)[1], 1e-9);
  }

  EditJournal missing;
  missing.commands.push_back(EditCommand{op::SetSheetProperties{id + 999'999, "X", "Y", ""}});
  auto refused = migrate_edits_to_release(source, target, 2026, missing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), fmt::format("Исходный лист {} не найден.", id + 999'999));
  // Once the 2026 copy's sheet is renamed there, the copies no longer hold
  // it alike and a rename from 2023 would overwrite what 2026 holds.
  EditJournal rename_there;
  rename_there.commands.push_back(EditCommand{op::SetSheetProperties{id, "Z-9", "Иначе", ""}});
  auto renamed = apply_edit_journal(rename_there, target);
  ASSERT_TRUE(renamed && renamed->rejected.empty());
  auto diverged = migrate_edits_to_release(source, renamed->bytes, 2026, journal);
  ASSERT_FALSE(diverged);
  EXPECT_EQ(
      diverged.error(),
      fmt::format("Состав видов или реквизиты листа {} в копии другого года отличаются.", id));
}

TEST(JournalMigrationCorpus, RefusesFilesOfDevelopmentBuilds) {
  const std::string text = "Неизвестная версия заголовка или история проекта.";
  const std::vector<std::uint8_t> target = bytes_of("2026_02-03_OfficeLayout.rvt");
  int refused = 0;
  for (const std::string& name : corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    const std::vector<std::uint8_t> bytes = bytes_of(name);
    auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
    if (!file) continue;
    auto history = read_project_history(*file);
    if (history || history.error() != text) continue;
    SCOPED_TRACE(name);
    ++refused;
    auto migrated = migrate_edits_to_release(bytes, target, 2026, EditJournal{});
    ASSERT_FALSE(migrated);
    EXPECT_EQ(migrated.error(), text);
  }
  EXPECT_GE(refused, 1);
}

}  // namespace
}  // namespace quelmar
