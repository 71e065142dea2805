#pragma once

// The boxed payloads of undo steps (undo_step.hpp names them): immutable
// once a step holds them.

#include <cstdint>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// A grid moved along its normal, or a wall's lock to a grid changed.
struct GridShiftChange {
  std::int64_t grid_id = 0;
  double old_shift = 0, new_shift = 0;  // millimetres
};
struct WallLockChange {
  std::optional<WallGridLock> old_lock, new_lock;
  ElementId wall_id = 0;
};
struct WallGridChangeRecord {
  std::variant<GridShiftChange, WallLockChange> change;
};

// What one annotation operation appended to every counted list, and the
// mark taken before it.
struct AnnotationBatchRecord {
  std::vector<DimAnnotation> dims;
  std::vector<MeasuredDimension> measured_dims;
  std::vector<NativePlanDimension> native_dims;
  std::vector<DetailLine> detail_lines;
  std::vector<std::uint64_t> session_detail_line_indices;  // ascending
  std::vector<TextNote> text_notes;
  std::vector<GridLine> grids;
  GostAnnotations gost;  // the tails of the ten lists
  AnnotationMark mark;
};

}  // namespace dorvek
