/*
 * Turns parsed review edits into calls on the model and answers each success with a JSON object.
 * apply_issue_edit first looks up the element an edit names, then picks a handler by op; the
 * handlers convert the record's metres where their service takes another unit. A refusal travels
 * back as text through std::expected. The batch function repeats this in order on one shared
 * model, so a later edit sees what earlier ones changed, and it groups the new undo steps once the
 * last edit has succeeded.
 */
#include "src/app/mcp_live/issues/issue_edit_apply.hpp"

#include <cmath>

#include <fmt/format.h>

#include "src/app/mcp_live/issues/review_opening.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/wall_grid_edits.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

using Result = std::expected<JsonValue, std::string>;

// Used for Move alone: edit::Move is given feet, while the wall and grid calls here are given
// millimetres, that is metres times 1000. A delta of 0.3048 m becomes 1 ft.
constexpr double kFeetPerMetre = 3.2808398950131235;

// Names the existing element an edit depends on, so that a missing one is refused in one place.
// Wall creation has no such element yet, and MoveLockedGrid names its grid by text, so both end in
// nullopt and skip that lookup.
std::optional<ElementId> target_of(const ReviewEdit& edit) {
  switch (edit.op) {
    case ReviewEditOp::SetParameter:
    case ReviewEditOp::ChangeType:
    case ReviewEditOp::Move:
    case ReviewEditOp::Delete: return edit.id;
    case ReviewEditOp::CreateOpening:
    case ReviewEditOp::PlaceHostedDoor:
    case ReviewEditOp::LockWallToGrid:
    case ReviewEditOp::UnlockWallGrid: return edit.wall_id;
    default: return std::nullopt;
  }
}

JsonValue point(std::span<const double> values) {
  JsonArray out;
  for (double v : values) out.push_back(JsonValue(v));
  return JsonValue(std::move(out));
}

// The template is checked before the level, so a model that lacks the template reports that even
// when the level index is bad too.
Result create_wall(const ReviewEdit& edit, Model& model) {
  if (!model.wall_template)
    return std::unexpected(std::string("The model has no native wall template."));
  const std::uint64_t level_index = edit.level_index.value_or(0);
  // Guards the indexing below. In a model without levels even the default index 0 is refused,
  // since 0 >= 0.
  if (level_index >= model.levels.size())
    return std::unexpected(std::string("Unknown level index."));
  const std::vector<PlanPoint> points{{edit.start_m[0] * 1000.0, edit.start_m[1] * 1000.0},
                                      {edit.end_m[0] * 1000.0, edit.end_m[1] * 1000.0}};
  // Lengths go in as millimetres: an end at [5,0] m becomes (5000, 0), and a missing height
  // becomes 3.0 * 1000 = 3000.
  auto created =
      model.create_wall_from_template(*model.wall_template, model.levels[level_index].id, points,
                                      edit.height_m.value_or(3.0) * 1000.0, false, 0);
  if (!created) return std::unexpected(std::move(created.error()));
  JsonArray ids;
  for (ElementId id : *created) ids.push_back(JsonValue(id));
  JsonObject out;
  out.insert("op", JsonValue("create_wall"));
  out.insert("created_ids", JsonValue(std::move(ids)));
  return JsonValue(std::move(out));
}

Result create_opening(const ReviewEdit& edit, Model& model, const K7vCallControl& bridge) {
  // Asked before the cut, while the wall is still as the edit found it, because the cut changes
  // the model this question is put to.
  const bool drafted = takes_drafted_path(model, edit.wall_id);
  auto cut = cut_review_opening(
      model,
      ReviewOpening{edit.wall_id, edit.center_m, edit.width_m, edit.opening_height_m, edit.sill_m},
      bridge);
  if (!cut) return std::unexpected(std::move(cut.error()));
  JsonArray ids;
  for (ElementId id : *cut) ids.push_back(JsonValue(id));
  JsonObject out;
  out.insert("op", JsonValue("create_opening"));
  out.insert("wall_id", JsonValue(edit.wall_id));
  out.insert("drafted", JsonValue(drafted));
  out.insert("ids", JsonValue(std::move(ids)));
  return JsonValue(std::move(out));
}

// Serves the three grid ops that apply_issue_edit sends here, so the final else is MoveLockedGrid.
// The answer repeats the request in metres, not the millimetres handed to the service.
Result wall_grid_edit(const ReviewEdit& edit, Model& model) {
  JsonObject out;
  out.insert("op", JsonValue(std::string(review_edit_tag(edit.op))));
  if (edit.op == ReviewEditOp::LockWallToGrid) {
    if (auto locked =
            set_wall_grid_lock(model, edit.wall_id, edit.grid, edit.face, edit.offset_m * 1000.0);
        !locked)
      return std::unexpected(std::move(locked.error()));
    out.insert("wall_id", JsonValue(edit.wall_id));
    out.insert("grid", JsonValue(edit.grid));
    // The cast to a 64-bit integer makes JSON carry the face as a plain number such as -1.
    out.insert("face", JsonValue(static_cast<std::int64_t>(edit.face)));
    out.insert("offset_m", JsonValue(edit.offset_m));
  } else if (edit.op == ReviewEditOp::UnlockWallGrid) {
    if (auto cleared = clear_wall_grid_lock(model, edit.wall_id); !cleared)
      return std::unexpected(std::move(cleared.error()));
    out.insert("wall_id", JsonValue(edit.wall_id));
  } else {
    // The grid and its direction are settled before anything moves, so a grid with no direction is
    // refused with the model unchanged.
    auto grid = find_native_grid(model, edit.grid);
    if (!grid) return std::unexpected(std::move(grid.error()));
    const auto normal = grid_positive_normal(*grid->record);
    if (!normal) return std::unexpected(std::string("Не удалось определить направление оси."));
    if (auto moved = move_locked_grid(model, edit.grid, edit.grid_delta_m * 1000.0); !moved)
      return std::unexpected(std::move(moved.error()));
    out.insert("grid", JsonValue(edit.grid));
    // Adding 0.0 turns a negative zero into plain zero, so a normal of (-0.0, 1.0) is reported as
    // (0.0, 1.0).
    out.insert("normal_xy", point(std::array{(*normal)[0] + 0.0, (*normal)[1] + 0.0}));
    out.insert("delta_m", JsonValue(edit.grid_delta_m));
  }
  return JsonValue(std::move(out));
}

}  // namespace

std::expected<JsonValue, std::string> apply_issue_edit(const ReviewEdit& edit, Model& model,
                                                       const K7vCallControl& bridge) {
  // Runs ahead of the handlers' own checks: moving absent element 17 by 1e308 m reports the
  // missing element, not the range. A hosted door on a missing wall is likewise told about the
  // wall before the op is refused as unsupported.
  if (const std::optional<ElementId> target = target_of(edit); target && !model.element(*target))
    return std::unexpected(fmt::format("Element {} is absent from the open model.", *target));
  switch (edit.op) {
    case ReviewEditOp::SetParameter: {
      // Repacks the record as the arguments of the parameter tool, whose result or refusal is
      // returned as it stands. A null value is still inserted, so the key is there.
      JsonObject arguments;
      arguments.insert("id", JsonValue(edit.id));
      arguments.insert("param", edit.param);
      arguments.insert("value", edit.value);
      return mcp::set_element_parameter(model, JsonValue(std::move(arguments)));
    }
    case ReviewEditOp::ChangeType: {
      if (auto changed = model.apply_edit(edit::ChangeType{edit.id, edit.type_id}); !changed)
        return std::unexpected(
            fmt::format("Element {}, type {}: {}", edit.id, edit.type_id, changed.error()));
      JsonObject out;
      out.insert("op", JsonValue("change_type"));
      out.insert("id", JsonValue(edit.id));
      out.insert("type_id", JsonValue(edit.type_id));
      return JsonValue(std::move(out));
    }
    case ReviewEditOp::Move: {
      const double dx = edit.delta_m[0] * kFeetPerMetre;
      const double dy = edit.delta_m[1] * kFeetPerMetre;
      const double dz = edit.delta_m[2] * kFeetPerMetre;
      // Checked after scaling because a finite delta can overflow here: 1e308 * 3.28 is beyond the
      // largest double, about 1.8e308, and becomes infinity.
      if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz))
        return std::unexpected(std::string("Displacement exceeds the supported coordinate range."));
      if (auto moved = model.apply_edit(edit::Move{edit.id, dx, dy, dz}); !moved)
        return std::unexpected(std::move(moved.error()));
      JsonObject out;
      out.insert("op", JsonValue("move"));
      out.insert("id", JsonValue(edit.id));
      out.insert("delta_m", point(edit.delta_m));
      return JsonValue(std::move(out));
    }
    case ReviewEditOp::Delete: {
      if (auto deleted = model.apply_edit(edit::Delete{edit.id}); !deleted)
        return std::unexpected(std::move(deleted.error()));
      JsonObject out;
      out.insert("op", JsonValue("delete"));
      out.insert("id", JsonValue(edit.id));
      return JsonValue(std::move(out));
    }
    case ReviewEditOp::CreateWall: return create_wall(edit, model);
    case ReviewEditOp::CreateOpening: return create_opening(edit, model, bridge);
    case ReviewEditOp::LockWallToGrid:
    case ReviewEditOp::UnlockWallGrid:
    case ReviewEditOp::MoveLockedGrid: return wall_grid_edit(edit, model);
    default: break;
  }
  // Arc walls and hosted doors need model services the editor
  // does not have yet: refused plainly, never faked.
  return std::unexpected(
      fmt::format("This editor cannot apply \"{}\" edits yet.", review_edit_tag(edit.op)));
}

std::expected<std::vector<JsonValue>, std::string> apply_issue_edit_batch(
    Model& model, std::span<const ReviewEdit> edits, const std::atomic<bool>* cancel,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  K7vCallControl bridge;
  bridge.cancel = cancel;
  bridge.deadline = deadline;
  // Undo depth before the first edit. Steps pushed above this mark belong to the batch, and
  // group_steps_since folds them together at the end.
  const std::uint64_t mark = model.history->undo.size();
  std::vector<JsonValue> results;
  results.reserve(edits.size());
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // Looked at before every edit, the first included, so a flag that is already set leaves the
    // model untouched. A null pointer means the batch cannot be cancelled.
    if (cancel && cancel->load()) return std::unexpected(std::string(kIssueEditCancelled));
    auto result = apply_issue_edit(edits[i], model, bridge);
    // Positions count from 1, so a refusal at i = 1 reads "Edit 2: ...". Leaving here or on cancel
    // skips the grouping below, so a caller that needs all or nothing must pass a copy it can
    // drop, as check_batch does.
    if (!result) return std::unexpected(fmt::format("Edit {}: {}", i + 1, result.error()));
    results.push_back(std::move(*result));
  }
  model.group_steps_since(mark);
  return results;
}

}  // namespace dorvek
