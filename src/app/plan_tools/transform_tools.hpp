#pragma once

// Move, copy, rotate, mirror and array of the selection: the last input of
// each tool turns every selected element into journal commands (a wall's
// axis through ModifyWall or CopyWall, a point element through Move, Copy
// or Place) that the model applies; the whole pass is one undo step. Points
// are plan millimetres; the commands carry feet. A refusal of the model
// never stops the pass: it counts the element as left unchanged.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

using ToolPoint = std::array<double, 2>;

// What a pass did: the commands applied and the elements left as they were.
struct TransformCount {
  std::size_t done = 0;
  std::size_t skipped = 0;
  // (old, new) for elements a pass put new ones in place of: a drafted
  // wall and its leaves mirrored without a copy.
  std::vector<std::pair<std::int64_t, std::int64_t>> renewed;
  // Why the first drafted wall left unchanged was refused (translated).
  std::string reason;
};

// "{T}: {done}", or the long form naming what was left unchanged.
std::string format_partial_edit_message(std::string_view action, std::size_t done,
                                        std::size_t skipped);
// As that, with the count's refusal instead of the general reason when it
// has one.
std::string format_transform_message(std::string_view action, const TransformCount& count);

// The reflection of q across the line through a and b (a line shorter than
// 1e-12 counts as that long, so coinciding points leave q where it is).
ToolPoint mirror_point(ToolPoint q, ToolPoint a, ToolPoint b);

// The array count the tool uses: 2 to 50 positions, the element included.
std::uint64_t clamp_array_count(std::uint64_t count);

TransformCount move_selection(Model& model, const std::set<std::int64_t>& selection, ToolPoint from,
                              ToolPoint to);
TransformCount copy_selection(Model& model, const std::set<std::int64_t>& selection, ToolPoint from,
                              ToolPoint to);
// The angle from the ray centre→start to centre→end, radians, as measured
// (not brought into -π..π).
double rotation_angle(ToolPoint centre, ToolPoint start, ToolPoint end);
TransformCount rotate_selection(Model& model, const std::set<std::int64_t>& selection,
                                ToolPoint centre, double angle, bool copy);
// Without `copy` each element is moved to its mirrored place, not flipped:
// the journal has no flip. A drafted wall is the exception: its layout
// mirrors, its doors and windows on the other hand, and (without `copy`)
// new elements stand in for the wall and its leaves (`renewed`).
TransformCount mirror_selection(Model& model, const std::set<std::int64_t>& selection,
                                ToolPoint axis_a, ToolPoint axis_b, bool copy);
TransformCount array_selection(Model& model, const std::set<std::int64_t>& selection,
                               ToolPoint from, ToolPoint to, std::uint64_t count);

}  // namespace dorvek
