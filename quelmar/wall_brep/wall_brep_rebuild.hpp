#pragma once

// Stretching a straight wall's stored boundary representation from its old
// driving line, base and height to new ones. A wall's graphics record keeps
// its solid as sketch planes with faces on them, edges with a UV point per
// adjacent face, loops and fillings; the rebuild maps the planes through the
// affine stretch between the two wall boxes, carries every plane's (u, v)
// change onto the values that live in its coordinates, re-meshes the record
// and refuses unless the result is exactly the wall asked for. Only planar
// solids can be stretched this way: a curved face is refused.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/wall_csg/straight_wall_line.hpp"

namespace quelmar {

enum class WallSolidDemand { Any, PlainBox, BoxAnyEnds };

struct WallBrepChange {
  std::vector<std::uint64_t> changed;  // planes, then edges, loops, fillings, then 0
  std::array<double, 6> world_box{};   // min x, y, z, max x, y, z of the new mesh
};

// `shape` demands a plain box solid along the old line (the level
// constraint edits, which cannot tell what else a wall's shape depends on),
// or a box whose ends may lie anywhere along it (a copy's source).
// Values already rewritten stay rewritten on a refusal: the commit throws
// the decoded record away.
std::expected<WallBrepChange, std::string> rebuild_wall_brep(
    const ClassTable& table, DecodedRecord& record, const StraightWallLine& old_line,
    const StraightWallLine& new_line, double base_elevation, double height, WallSolidDemand shape);

// Tolerances of the rebuild, feet.
inline constexpr double kBoxFaceTolerance = 0.004;
inline constexpr double kRebuiltWallTolerance = 0.002;

// Whether a triangle mesh (in the old line's frame) is a plain box: its
// along extent the line's length, centred across, every triangle on one of
// the six faces and each face covered once.
bool is_plain_wall_box(std::span<const float> positions, std::span<const std::uint32_t> indices,
                       const StraightWallLine& line);
// The same box with its ends anywhere along the line: a wall joined to
// others at its ends runs its solid past the line's ends or stops short of
// them, yet its copy, stretched onto a new line, is the plain box.
bool is_wall_box_solid(std::span<const float> positions, std::span<const std::uint32_t> indices,
                       const StraightWallLine& line);

}  // namespace quelmar
