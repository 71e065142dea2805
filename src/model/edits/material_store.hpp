#pragma once

// The materials dialog's changes to the model: a material's shading colour
// and the editor's own materials. They are kept in `Model::material_edits`,
// which the save writes into the project data section, and laid over the
// catalogue's material colours and names, where the 3D view and the lists
// read them; opening lays the stored ones over the document's again.
// Neither is an undo step: the dialog changes them in place.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"
#include "src/model/project_data/material_edits.hpp"

namespace dorvek {

// The colours and the created materials' names (and their colour, the
// default one when none was picked) written into `geometry`.
void lay_material_edits(quelmar::ModelGeometry& geometry, const MaterialEdits& edits);

// The same for the model's catalogue, copied first while it is shared;
// nothing when there are no edits.
void apply_material_edits(Model& model);

// The colour of material `id` for the 3D view from now on, alpha at least
// 15 so that a material never disappears. Refused, changing nothing: an id
// that is neither the document's material nor a created one.
[[nodiscard]] std::expected<void, std::string> set_material_colour(Model& model, std::int64_t id,
                                                                   MaterialColour colour);

// A new material of the editor named `name` (surrounding blanks trimmed),
// under the id below every created one; its id. Refused, changing nothing:
// a blank name, one past kMaxLevelNameBytes, with control characters or
// already a material's name (without case).
[[nodiscard]] std::expected<std::int64_t, std::string> create_material(Model& model,
                                                                       std::string_view name);

// The name of material `id` as the lists show it: the catalogue's, else
// "Материал #{id}" (translated).
std::string material_name(const Model& model, std::int64_t id);

}  // namespace dorvek
