#pragma once

// The checks and follow-ups of model edits that several operations share:
// `Model::apply_edit`, the straight-wall batches, the regeneration and the
// property edits. Refusals are translated user texts.

#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// A rename writes the level of that id (when there is one) and `renamed`.
void set_element_name(Model& model, ElementId id, const std::string& name);
// `name` from the project name the journal set, when it is not blank, else
// the name the model was read with.
void refresh_display_name(Model& model);
// A floor moved from its version as read by `shift` feet, its own offset
// parameter (when it has one) set to `offset`.
void apply_floor_offset(Element& floor, const Element& original, double shift, double offset);

// A wall locked to a grid may not move or change type except along the grid.
std::optional<std::string> check_command_against_locks(const Model& model,
                                                       const EditCommand& command);
// Whether a parameter of that element can only change through a rebuild of
// its geometry and dependents (floors, roofs, wall constraints).
bool param_requires_rebuild(const Model& model, ElementId element, std::int64_t param);
// The wall as it may be edited along its axis, or why not.
[[nodiscard]] std::expected<const Element*, std::string> straight_wall_for_edit(const Model& model,
                                                                                ElementId wall);
// The same wall checks for a new base offset, whose refusals say why the
// offset cannot change.
[[nodiscard]] std::expected<const Element*, std::string> wall_for_base_offset_edit(
    const Model& model, ElementId wall);
// For ModifyWall and CopyWall: the wall must be a plain box without cut-outs.
std::optional<std::string> check_plain_wall_command(const Model& model, const EditCommand& command);
// Why `Model::apply_edit` would refuse a new unconnected height of the wall
// (a ModifyWall on its own line), or none when it takes one: the palette
// offers the height field only where this is none, and shows the reason
// beside a read-only field where it is not.
std::optional<std::string> wall_height_edit_refusal(const Model& model, ElementId wall);
// The base elevation of a straight native wall, confirmed by its level and
// base offset; and its axis ends at that elevation.
[[nodiscard]] std::expected<double, std::string> confirm_wall_base_elevation(const Model& model,
                                                                             const Element& wall);
[[nodiscard]] std::expected<std::pair<Point3d, Point3d>, std::string> wall_axis_at_base(
    const Model& model, ElementId wall);

}  // namespace dorvek
