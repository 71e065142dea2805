/*
 * Carries a session's edit journal into another release's copy of the project, or gives the reason
 * it cannot. The entry point first turns away sessions holding state the journal does not carry,
 * trying the specific refusals before the general one, then migrates a snapshot of the journal.
 * The migrated bytes are returned only after the partitions rewritten in them have been checked
 * record by record against the untouched copy. The model and the copy are only read throughout.
 */
#include "src/model/save/edits_transfer.hpp"

#include <algorithm>

#include "quelmar/container/reader.hpp"
#include "quelmar/migration/journal_migration.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/rewritten_records_check.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/session_changes.hpp"

namespace dorvek {
namespace {

using Refusal = std::unexpected<std::string>;

// The refusals that name what the user must save in the source release
// first, before the general one: each says what is kept where.
std::optional<std::string> named_refusal(const Model& model) {
  const bool working_level =
      std::ranges::any_of(model.levels, [](const Level& level) { return level.id < 0; });
  if (working_level || !model.source_editor_levels.empty())
    return std::string(
        "Рабочие уровни DOR.VEK сохраняются в исходном проекте. Перенос в другую версию RVT пока "
        "не поддерживается.");
  const WallGridState& grid = model.wall_grid;
  // Passes only when the current and the source locks are both empty. The comparison with
  // source_locks catches a session that removed the file's last lock, where locks alone would look
  // empty.
  if (!grid.shifts_mm.empty() || grid.locks != grid.source_locks || !grid.locks.empty())
    return std::string(
        "Привязка DORVEK к оси сохраняется в исходной версии RVT. Перенос этой связи в другую "
        "модель не поддерживается.");
  // The base set counts too, so a session that removed every dimension it opened with is still
  // refused.
  if (!model.face_dims.empty() || !model.face_dims_base.empty())
    return std::string(
        "Размеры DORVEK с привязками сохраняются в исходном RVT. При переносе в другую версию "
        "идентификаторы опор могут измениться.");
  if (!model.native_additions.empty())
    return std::string(tr("Сохраните добавленные нативные элементы в исходной версии RVT."));
  if (!model.floor_offsets.empty())
    return std::string(
        tr("Можно сохранить смещение перекрытий в исходной версии RVT. Перенос этой правки в "
           "другую версию пока не поддерживается."));
  // Only the removal of a dimension with a non-negative id stops here. One drawn in the session,
  // with id -5 for instance, passes this loop and is left to change_beside_journal.
  for (const NativePlanDimension& dim : model.native_dims)
    if (dim.deleted && dim.element && *dim.element >= 0)
      return std::string(tr("Сохраните удаление размеров в исходной версии RVT."));
  if (!model.ungrouped_ids.empty() || !model.group_index.empty())
    return std::string(tr("Сначала сохраните изменения групп в исходной версии RVT."));
  return std::nullopt;
}

// The strict read-back of every partition the transfer rewrote in the copy,
// as a save's own: each record is the copy's, or what the journal's edits
// give run again on it, or (for copies, and the sheet commands whose edits
// their own commit judges) a record that decodes whole; nothing else.
std::expected<void, std::string> check_copy_records(std::span<const std::uint8_t> copy,
                                                    const std::vector<std::uint8_t>& written,
                                                    const PendingEdits& journal) {
  // The baseline of the check is the copy, not the session's own project, because the rewritten
  // records replace the copy's.
  auto before = quelmar::RvtFile::open_shared(
      quelmar::SharedBytes(std::vector<std::uint8_t>(copy.begin(), copy.end())),
      quelmar::ReadLimits{});
  if (!before) return Refusal(before.error().display());
  auto after = quelmar::RvtFile::open_shared(quelmar::SharedBytes(written), quelmar::ReadLimits{});
  if (!after) return Refusal(after.error().display());
  auto streams = rewritten_partition_streams(*after, *before);
  if (!streams) return Refusal(std::string(tr("Разделы перенесённой копии не читаются до конца.")));
  SavedRecordIntent intent;
  bool replayable = true;
  for (const quelmar::EditCommand& c : journal.commands) {
    if (c.creates_element()) intent.adds_records = true;
    // One such command turns replay off for the whole journal: with four plain edits and one copy,
    // intent.edits stays unset for all five.
    if (c.creates_element() || c.is_sheet_command()) replayable = false;
    // Stands before the skip of negative ids, so the sheet counts as edited whatever element the
    // command itself names.
    if (const auto* move = std::get_if<quelmar::edit_op::MoveSheetViewport>(&c.op))
      intent.edited.insert(static_cast<std::uint64_t>(move->sheet));
    // A negative id must not reach the unsigned casts below: -1 would become 18446744073709551615.
    if (c.element() < 0) continue;
    if (c.kind() == quelmar::EditCommand::kDelete)
      intent.deleted.insert(static_cast<std::uint64_t>(c.element()));
    else
      intent.edited.insert(static_cast<std::uint64_t>(c.element()));
  }
  if (replayable)
    if (auto edits = quelmar::EditCommand::record_edits(journal, *before))
      intent.edits = std::move(*edits);
  return check_rewritten_records(*after, *before, *streams, intent);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> transfer_edits_to_copy(
    const Model& model, std::span<const std::uint8_t> copy, std::uint32_t year) {
  const quelmar::SharedBytes& baseline = model.baseline_bytes();
  if (!model.rvt_version || baseline.size() == 0)
    return Refusal(std::string(tr("Перенос правок возможен только из проекта Revit.")));
  if (std::optional<std::string> refusal = named_refusal(model))
    return Refusal(std::move(*refusal));
  if (std::optional<std::string> kind = change_beside_journal(model))
    return Refusal(tr_format(
        "В сеансе есть изменения, которые перенос в другую версию не переносит ({0}): сохраните "
        "их в исходной версии RVT.",
        *kind));
  // Taken after the refusals above, so a session whose only changes lie beside the journal hears
  // which they are, not that it has no edits. The same snapshot feeds the migration and the check,
  // so both judge the same commands.
  const PendingEdits pending = snapshot_pending_edits(model);
  if (pending.commands.empty())
    return Refusal(std::string(tr("В сеансе нет правок для переноса.")));
  auto migrated =
      quelmar::migrate_edits_to_release(baseline.piece(0, baseline.size()), copy, year, pending);
  if (!migrated) return migrated;
  if (auto checked = check_copy_records(copy, *migrated, pending); !checked)
    return Refusal(std::move(checked.error()));
  return migrated;
}

}  // namespace dorvek
