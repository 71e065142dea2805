/*
 * Wraps the commit of a journal between two readings of the native sheets. The register read from
 * the input bytes is first checked against the journal's deletes, then carried through the sheet
 * commands to a predicted register, whose numbers are checked in turn. Only after that are the
 * edits encoded and committed, and the resulting bytes are read again and compared with the
 * prediction. The first step that fails ends the run with its error, so the order of the steps
 * decides which text the caller sees.
 */
#include "quelmar/journal/sheet_checked_replay.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quelmar/native_sheets/sheet_edits.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

constexpr const char* kSheetsChanged = "После записи изменились реквизиты или состав листов Revit.";

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

}  // namespace

// Works on its own copy of the register, so each command sees what earlier ones left, and a
// refusal part way discards the copy. Commands other than the two sheet commands are passed over
// here; check_deletes looks at deletes separately.
RvtResult<SheetRegister> predict_sheet_register(const EditJournal& journal,
                                                SheetRegister predicted) {
  using namespace edit_op;
  for (const EditCommand& command : journal.commands) {
    if (const auto* c = std::get_if<SetSheetProperties>(&command.op)) {
      if (auto bad = validate_sheet_fields(c->number, c->name, c->drawn_by))
        return fail(refusal(std::move(*bad)));
      const auto sheet = predicted.find(c->element);
      if (sheet == predicted.end())
        return fail(refusal(fmt::format("Native sheet {} is absent", c->element)));
      if (!sheet->second.layout.resolved)
        return fail(refusal(fmt::format("Sheet {} : unresolved drawing or viewport", c->element)));
      sheet->second.sheet.number = c->number;
      sheet->second.sheet.name = c->name;
      sheet->second.sheet.drawn_by = c->drawn_by;
    } else if (const auto* m = std::get_if<MoveSheetViewport>(&command.op)) {
      if (auto bad = validate_viewport_move(m->sheet, m->offset[0], m->offset[1]))
        return fail(refusal(std::move(*bad)));
      const auto sheet = predicted.find(m->sheet);
      SheetPlacedView* placed = nullptr;
      // A missing or unresolved sheet leaves the pointer null, so both get the same refusal as a
      // viewport that is not on the sheet.
      if (sheet != predicted.end() && sheet->second.layout.resolved)
        for (SheetPlacedView& view : sheet->second.layout.viewports)
          if (view.viewport == m->element) placed = &view;
      if (placed == nullptr)
        return fail(refusal(fmt::format("Вид {} не связан с листом {}.", m->element, m->sheet)));
      if (auto moved = move_placed_view_by_label(*placed, m->offset[0], m->offset[1]); !moved)
        return fail(refusal(moved.error()));
    }
  }
  return predicted;
}

// Numbers compare as stored: two sheets the journal leaves alone may share
// one (Revit allows it across sheet collections), but a sheet the journal
// renames may not end up sharing its number.
RvtResult<void> check_sheet_numbers(const EditJournal& journal, const SheetRegister& predicted) {
  std::set<std::int64_t> renamed;
  for (const EditCommand& command : journal.commands)
    if (const auto* c = std::get_if<edit_op::SetSheetProperties>(&command.op))
      renamed.insert(c->element);
  // Maps each number to a sheet that holds it. With 10 and 20 both on "A1", the entry for 20 finds
  // 10 there: that passes if the journal sets neither, and is refused if it sets either, even to
  // the number it already had.
  std::map<std::string, std::int64_t> holder;
  for (const auto& [id, entry] : predicted) {
    const auto [it, first] = holder.try_emplace(entry.sheet.number, id);
    if (first) continue;
    if (renamed.contains(it->second) || renamed.contains(id))
      return fail(refusal(fmt::format("Номер листа {} уже используется.", entry.sheet.number)));
    // Neither sheet is renamed at this point, so either id can stand for the number. A third sheet
    // renamed to it is still caught by its own id.
    it->second = id;
  }
  return {};
}

namespace {

// A delete of a sheet, its drawing or a viewport placed on it takes the
// sheet apart under the sheet commands: refused before anything is encoded,
// whether or not the commit would carry the delete out.
RvtResult<void> check_deletes(const EditJournal& journal, const SheetRegister& sheets) {
  std::set<std::int64_t> parts;
  for (const auto& [id, entry] : sheets) {
    parts.insert(id);
    parts.insert(entry.sheet.drawing);
    parts.insert(entry.sheet.sheet_viewport);
    for (const SheetPlacedView& view : entry.layout.viewports) parts.insert(view.viewport);
  }
  for (const EditCommand& command : journal.commands)
    if (command.kind() == EditCommand::kDelete && parts.contains(command.element()))
      return fail(refusal(kSheetsChanged));
  return {};
}

// What the comparison ignores: view names and levels come from the views'
// own records, which no sheet command writes.
void blank_view_names(SheetRegister& sheets) {
  for (auto& [id, entry] : sheets)
    for (SheetPlacedView& view : entry.layout.viewports) {
      view.name.clear();
      view.level.reset();
    }
}

bool is_sheet_label(const EditJournal& journal, const std::string& label) {
  // Sheet edits are recognised by comparing a rejected label with what each sheet command gives
  // for label(0).
  return std::any_of(journal.commands.begin(), journal.commands.end(), [&](const EditCommand& c) {
    return c.is_sheet_command() && c.label(0) == label;
  });
}

}  // namespace

bool has_sheet_command(const EditJournal& journal) {
  return std::any_of(journal.commands.begin(), journal.commands.end(),
                     [](const EditCommand& c) { return c.is_sheet_command(); });
}

RvtResult<CommitReport> apply_edit_commands_with_sheet_checks(const EditJournal& journal,
                                                              std::vector<std::uint8_t> bytes) {
  auto before = read_native_sheets_from_bytes(std::move(bytes));
  if (!before) return fail(before.error());
  // Must come before the next step, which moves the sheets out of `before`.
  if (auto deletes = check_deletes(journal, before->sheets); !deletes) return fail(deletes.error());
  auto predicted = predict_sheet_register(journal, std::move(before->sheets));
  if (!predicted) return fail(predicted.error());
  if (auto numbers = check_sheet_numbers(journal, *predicted); !numbers)
    return fail(numbers.error());

  // The edits are encoded against the input bytes, so this has to finish before those bytes are
  // moved into the commit.
  auto edits = EditCommand::record_edits(journal, before->bytes);
  if (!edits) return fail(edits.error());
  auto report = apply_record_edits(std::move(before->bytes), std::move(*edits));
  if (!report) return fail(report.error());
  // A sheet edit the commit refused says why better than the comparison
  // below would.
  for (const auto& [label, reason] : report->rejected)
    if (is_sheet_label(journal, label)) return fail(refusal(fmt::format("{}: {}", label, reason)));

  auto after = read_native_sheets_from_bytes(std::move(report->bytes));
  if (!after) return fail(after.error());
  // Both sides are blanked, otherwise another command that renames a view would look like a
  // changed sheet.
  blank_view_names(*predicted);
  blank_view_names(after->sheets);
  if (after->sheets != *predicted) return fail(refusal(kSheetsChanged));
  // The reader took the bytes out of the report and handed them back in its result; without this
  // step the caller would get a report that has lost its bytes.
  report->bytes = std::move(after->bytes);
  // Rejected edits that belong to no sheet command do not stop the commit here; they stay listed
  // in the report.
  return std::move(*report);
}

}  // namespace quelmar
