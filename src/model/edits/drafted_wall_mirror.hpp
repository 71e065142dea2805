#pragma once

// A drafted wall (one the editor rebuilds from its layout of openings)
// built again with its doors and windows where an edit of its axis puts
// it: mirrored, moved or turned, or one end moved.
//
// The mirror of a drafted wall (one the editor rebuilds from its layout of
// openings) with its doors and windows across a plan line. A reflection
// cannot be a turn and a move: each opening keeps its distance from the
// wall's start, which itself is the reflected start, and the side its leaf
// stands and swings on changes, as a mirrored door in Revit opens to the
// other hand. The leaves are built again from the mirrored layout rather
// than reflected, so their faces keep pointing outwards.
//
// The mirrored wall and leaves are new authored elements; without a copy
// the originals are taken out in the same undo step (not for a wall an
// earlier save wrote, which the writer cannot take out of the file: it is
// mirrored, moved and turned only as a copy), so that undo shows the
// wall and its doors where they were; a live tag on an original goes over
// to the element standing in for it, and back on undo. Feet.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// (original, mirrored) for the wall first, then each leaf in the layout's
// order.
using MirroredIds = std::vector<std::pair<ElementId, ElementId>>;

// The wall reflected across the line through `axis_a` and `axis_b`, with
// its openings and their leaves, kept beside the original when
// `as_copy`. Refusals (translated), the model unchanged: not a drafted
// wall, a saved wall whose leaves are not known, an axis shorter than
// 1e-9 ft, a wall or leaf missing, in a group in force or (without a copy)
// pinned, a point outside single precision once mirrored.
[[nodiscard]] std::expected<MirroredIds, std::string> mirror_drafted_wall(
    Model& model, ElementId wall, std::array<double, 2> axis_a, std::array<double, 2> axis_b,
    bool as_copy);

// The wall with its openings and leaves built again where `motion` takes
// it (turned about its centre, then moved), beside the original when
// `as_copy`, else in its place in one undo step. This is how a wall an
// earlier save wrote is copied: its shape and its doors' are the file's,
// which the session cannot move as its own meshes. The same refusals as
// the mirror's, but for the axis.
[[nodiscard]] std::expected<MirroredIds, std::string> place_drafted_wall(Model& model,
                                                                         ElementId wall,
                                                                         const PlanMotion& motion,
                                                                         bool as_copy);

enum class WallEnd { Start, End };

// The wall with its `end` moved to the plan point `to` (feet; the end keeps
// its height), its openings and leaves built again in one undo step in
// place of the originals: each opening keeps its distance from the end that
// stays, as a door hung 1200 mm from it stays 1200 mm from it. Refused, the
// model unchanged, when an opening would come closer to an end than an
// opening may be cut (or lie beyond it), for a wall an earlier save wrote,
// and as the motion's refusals are.
[[nodiscard]] std::expected<MirroredIds, std::string> move_drafted_wall_end(
    Model& model, ElementId wall, WallEnd end, std::array<double, 2> to);

// Why no end of the drafted wall can move whatever the point (the
// translation key): a wall an earlier save wrote with its openings. Its
// shape in the file is rewritten in place only within its old extent, and
// the file's wall and doors cannot be taken out for new ones.
std::optional<std::string_view> drafted_wall_end_refusal(const Model& model, ElementId wall);

}  // namespace dorvek
