#pragma once

// Small builders of wall geometry: the reported quantities of a straight
// wall shape, one piece of a straight wall being split, and the faces of an
// arc wall's mesh.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/model/edits/mesh_builder.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// Overwrites the number parameter `param` of the element, or appends it
// when it has none and `may_add` is set.
void set_double_param(Element& element, std::int64_t param, double value, bool may_add);

// Height (-1001101, only where the element has it), length, area and
// volume (feet, square and cubic feet), replaced in place or appended.
void set_wall_dimension_params(Element& element, double length, double height, double thickness);
void set_wall_dimension_params_between(Element& element, const PlanPoint& a, const PlanPoint& b,
                                       double height, double thickness);

// One piece of a split straight wall: an authored entry with its own box
// mesh (the mesh's vertices in feet, world coordinates).
struct WallSplit {
  const Element* source = nullptr;
  double height = 0, thickness = 0;  // feet
  ElementId marked_piece = 0;        // the piece that takes the new mark
  std::uint32_t tag = 0;             // the caller's value, handed back
};
struct WallPiece {
  Element element;
  Mesh mesh;
  std::uint32_t tag = 0;
};
[[nodiscard]] std::expected<WallPiece, std::string> make_wall_piece(const WallSplit& split,
                                                                    ElementId piece_id,
                                                                    const Point3d& start,
                                                                    const Point3d& end);

// The cross-section of an arc wall at `point` (plan millimetres): inner and
// outer at the base, outer and inner at the top, in feet.
using SectionCorner = std::array<float, 3>;
std::array<SectionCorner, 4> arc_wall_section_corners(const PlanPoint& point,
                                                      const PlanPoint& arc_start,
                                                      const PlanPoint& relative_centre,
                                                      double thickness_mm, double base_mm,
                                                      double height_mm);

// One four-corner face with its normal, as two triangles; refused for a
// face without area.
[[nodiscard]] std::expected<void, std::string> add_arc_wall_face(
    MeshBuilder& mesh, const std::array<SectionCorner, 4>& corners);

}  // namespace dorvek
