/*
 * Carries sheet edits from one copy of a project into another release's copy, entirely in memory.
 * Both files are opened and matched by history, then the commands are settled: the caller's
 * journal once the sheets prove alike, or one planned from the differences between the two sheet
 * registers. Only after those files are closed are the target bytes taken back, replayed and
 * reopened to confirm the release. Each failure returns a text instead of bytes, so a partly
 * edited target never reaches the caller.
 */
#include "quelmar/migration/sheet_migration.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/migration/project_history.hpp"
#include "quelmar/migration/sheet_composition.hpp"
#include "quelmar/migration/sheet_transfer_plan.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace quelmar {
namespace {

using Refusal = std::unexpected<std::string>;

struct Opened {
  RvtFile file;
  ProjectHistory history;
};

// Opening and reading the history go together, so a file whose header is refused never gets as far
// as its sheets.
std::expected<Opened, std::string> open_with_history(SharedBytes bytes) {
  auto file = RvtFile::open_shared(std::move(bytes), ReadLimits{});
  if (!file) return Refusal(file.error().display());
  auto history = read_project_history(*file);
  if (!history) return Refusal(history.error());
  return Opened{std::move(*file), *history};
}

// The commands that make every target sheet what the source's is.
std::expected<EditJournal, std::string> register_journal(const RvtFile& source,
                                                         const RvtFile& target) {
  auto in_source = read_native_sheets(source);
  if (!in_source) return Refusal(in_source.error().display());
  auto in_target = read_native_sheets(target);
  if (!in_target) return Refusal(in_target.error().display());
  if (in_source->empty()) return Refusal(std::string("В исходном проекте нет листов Revit."));
  EditJournal journal;
  journal.name = std::string(kSheetRegisterJournal);
  for (const auto& [id, sheet] : *in_source) {
    const auto there = in_target->find(id);
    // One absent sheet refuses the whole transfer. Sheets found only in the target are not visited
    // and get no commands.
    if (there == in_target->end())
      return Refusal(fmt::format("В целевом RVT нет листа {} (ID {}).", sheet.sheet.number, id));
    auto planned = plan_sheet_transfer(there->second, sheet);
    // The target's sheet goes first and the source's second: the plan leads from the former to the
    // latter.
    if (!planned) return Refusal(planned.error());
    for (EditCommand& command : *planned) journal.commands.push_back(std::move(command));
  }
  return journal;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> migrate_sheets_to_release(
    std::span<const std::uint8_t> source, std::vector<std::uint8_t> target, std::uint32_t year,
    const EditJournal& journal) {
  // An empty journal passes here, since all_of holds for no elements, and selects the register
  // path below.
  if (!std::ranges::all_of(journal.commands,
                           [](const EditCommand& c) { return c.is_sheet_command(); }))
    return Refusal(std::string("В журнале есть правки за пределами листов Revit."));
  const auto other_copy = [&] {
    return Refusal(fmt::format("Нужна версия {} того же проекта с общей историей.", year));
  };
  SharedBytes target_bytes(std::move(target));
  EditJournal commands;
  {
    // The span does not own its bytes, so the source is copied; the target is shared and can be
    // reclaimed later.
    auto from =
        open_with_history(SharedBytes(std::vector<std::uint8_t>(source.begin(), source.end())));
    if (!from) return Refusal(from.error());
    auto into = open_with_history(target_bytes);
    if (!into) return Refusal(into.error());
    // The years must differ as well as match the request: a 2023 source with a 2023 target is
    // refused even when 2023 was asked for.
    if (from->history.revit_year == into->history.revit_year || into->history.revit_year != year ||
        from->history.history_id != into->history.history_id)
      return other_copy();
    if (!journal.commands.empty()) {
      if (auto composed = check_sheet_composition(from->file, into->file, journal); !composed)
        return Refusal(composed.error());
      commands = journal;
    } else {
      auto planned = register_journal(from->file, into->file);
      if (!planned) return Refusal(planned.error());
      commands = std::move(*planned);
    }
  }
  // The block above has ended by now, destroying the opened target that shared these bytes; taking
  // them inside it could fail.
  auto taken = target_bytes.try_take();
  if (!taken) return Refusal(std::string("Целевой файл ещё открыт"));
  // Reached when the planner found no differences; returning here also avoids the refusal below
  // for a replay that changes nothing.
  if (commands.commands.empty()) return std::move(*taken);

  // The replay consumes its input, so a copy is kept to tell whether anything changed.
  std::vector<std::uint8_t> before = *taken;
  auto report = apply_edit_journal(commands, std::move(*taken));
  if (!report) return Refusal(report.error().display());
  // A single rejected command discards the whole result, including edits that were applied.
  if (!report->rejected.empty()) return Refusal(rejection_lines(report->rejected));
  if (report->bytes == before)
    return Refusal(std::string("Правки семейств не изменили ни одной нативной записи."));
  before = {};
  SharedBytes written(std::move(report->bytes));
  {
    // Parsing the written bytes afresh repeats the history header check on the result. The inner
    // block closes the file again before the bytes are taken out.
    auto after = open_with_history(written);
    if (!after) return Refusal(after.error());
    if (after->history.revit_year != year)
      return Refusal(std::string("Версия результата не подтверждена."));
  }
  auto out = written.try_take();
  if (!out) return Refusal(std::string("Целевой файл ещё открыт"));
  return std::move(*out);
}

}  // namespace quelmar
