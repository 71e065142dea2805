#include "src/model/save/edits_transfer.hpp"

#include <algorithm>

#include "quelmar/migration/journal_migration.hpp"
#include "src/i18n/tr.hpp"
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
  if (!grid.shifts_mm.empty() || grid.locks != grid.source_locks || !grid.locks.empty())
    return std::string(
        "Привязка DORVEK к оси сохраняется в исходной версии RVT. Перенос этой связи в другую "
        "модель не поддерживается.");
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
  for (const NativePlanDimension& dim : model.native_dims)
    if (dim.deleted && dim.element && *dim.element >= 0)
      return std::string(tr("Сохраните удаление размеров в исходной версии RVT."));
  if (!model.ungrouped_ids.empty() || !model.group_index.empty())
    return std::string(tr("Сначала сохраните изменения групп в исходной версии RVT."));
  return std::nullopt;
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
  const PendingEdits pending = snapshot_pending_edits(model);
  if (pending.commands.empty())
    return Refusal(std::string(tr("В сеансе нет правок для переноса.")));
  return quelmar::migrate_edits_to_release(baseline.piece(0, baseline.size()), copy, year, pending);
}

}  // namespace dorvek
