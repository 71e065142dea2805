#pragma once

// The hint a save adds when the session moved, reshaped or copied walls that
// meet other walls: the native writers write each wall on its own, and the
// joins Revit draws between them are not written, so the user is told where
// to restore them.

#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// Whether walls the session changed by `Copy`, `ModifyWall` or `CopyWall`
// meet other walls: their location lines cross in plan, or an end of one
// lies on the other's location line (within half the sum of their
// thicknesses, and 1 mm), their heights overlapping. A wall the last save
// wrote where it stands now is not changed; one it wrote that stands
// elsewhere now is (`saved_wall_axes`). False when the model is saved
// (`revision` is `saved_revision`).
bool wall_joins_changed(const Model& model);

// The hint for a save of `model` (asked before the save marks it saved):
// for a Revit 2023 document, where the join graph can be exported, to do
// that; for any other, to check the joins in Revit. None when no joins
// changed.
std::optional<std::string> wall_join_hint(const Model& model);

}  // namespace dorvek
