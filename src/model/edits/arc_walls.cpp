// Arc walls: a wall of constant thickness and height whose axis is the arc
// through three picked plan points, meshed as chords within 0.5 mm of the
// arc. Besides its mesh the element keeps its points and sizes as an arc
// wall record, which its quantities and the native save read.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/arc_geometry.hpp"
#include "src/model/edits/arc_wall_store.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/wall_pieces.hpp"
#include "src/model/model.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr std::array<std::uint8_t, 4> kArcWallColour{205, 198, 188, 255};

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

}  // namespace

// Whatever can be refused comes first: the mesh grows in a local buffer and the key is drawn
// before add_custom_element, so a refusal leaves no element and no undo step behind. Points and
// sizes are in millimetres, the level's elevation in feet.
std::expected<ElementId, std::string> Model::add_arc_wall(std::size_t level_index,
                                                          const PlanPoint& start,
                                                          const PlanPoint& through,
                                                          const PlanPoint& end, double height_mm,
                                                          double width_mm) {
  if (level_index >= levels.size()) return refusal("Выберите план этажа.");
  if (auto refused = authored_addition_refusal(*this, level_index))
    return std::unexpected(std::move(*refused));
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  const double base = levels[level_index].elevation * kMillimetresPerFoot;
  if (!std::isfinite(base) || !std::isfinite(height_mm) || !std::isfinite(width_mm) ||
      !(height_mm > 0) || !(width_mm > 0))
    return refusal("Проверьте высоту и толщину дуговой стены.");
  // Both arc helpers take the end point before the through point, unlike this method's own
  // parameters; the three share one type, so the compiler would not notice a swap.
  const auto arc = arc_from_three_points(start, end, through);
  if (!arc) return refusal(arc_tessellation_message(ArcTessellationError::NotAnArc));
  auto points = tessellate_arc_through_points(start, end, through, width_mm, true);
  if (!points) return refusal(arc_tessellation_message(points.error()));
  // Counter-clockwise around the centre, so that every face turns outwards.
  if (arc->sweep_to_through < 0) std::reverse(points->begin(), points->end());
  const auto key = random_temp_element_id();
  if (!key) return std::unexpected(key.error());
  // The record keeps the points in the order they were picked; the reversal above touches the
  // chord points alone.
  const ArcWall record{{start, through, end}, base, height_mm, width_mm, *key};

  const PlanPoint relative_centre{arc->centre[0] - start[0], arc->centre[1] - start[1]};
  std::vector<std::array<SectionCorner, 4>> rings;
  rings.reserve(points->size());
  for (const PlanPoint& p : *points)
    rings.push_back(arc_wall_section_corners(p, start, relative_centre, width_mm, base, height_mm));
  MeshBuilder mesh;
  const auto face = [&](const SectionCorner& a, const SectionCorner& b, const SectionCorner& c,
                        const SectionCorner& d) {
    return add_arc_wall_face(mesh, {a, b, c, d});
  };
  // Ring corners: inner and outer at the base, outer and inner at the top.
  const auto& first = rings.front();
  if (auto made = face(first[0], first[1], first[2], first[3]); !made)
    return std::unexpected(made.error());
  // Neighbouring rings are joined by four quads and each end is closed by one, so 5 rings make 4 ×
  // 4 + 2 = 18 faces. The initializer list builds its four faces before the first is checked.
  for (std::size_t k = 1; k < rings.size(); ++k) {
    const auto& p = rings[k - 1];
    const auto& q = rings[k];
    for (auto made : {face(p[0], q[0], q[1], p[1]),   // bottom
                      face(p[1], q[1], q[2], p[2]),   // outer
                      face(p[2], q[2], q[3], p[3]),   // top
                      face(p[3], q[3], q[0], p[0])})  // inner
      if (!made) return std::unexpected(made.error());
  }
  // The far cap takes its corners in the opposite order to the near one, so that the two ends face
  // away from each other.
  const auto& last = rings.back();
  if (auto made = face(last[3], last[2], last[1], last[0]); !made)
    return std::unexpected(made.error());
  BuiltMesh built = mesh_from_buffers(std::move(mesh));

  // The insertion is the start point at the base, with rotation 0; the stored arc is later carried
  // along from this placement.
  const ElementId id = add_custom_element(
      "IFCWALL", tr("Дуговая стена"), level_index, std::move(built.mesh), built.box, kArcWallColour,
      std::array<double, 4>{start[0] / kMillimetresPerFoot, start[1] / kMillimetresPerFoot,
                            base / kMillimetresPerFoot, 0});
  Element& element = elements.at(id);
  // Length along the axis is the radius times the whole sweep, and the absolute value serves
  // clockwise arcs: 3048 mm with two sweeps of π/4 gives 4787.8 mm, or 15.708 ft.
  set_wall_dimension_params(
      element,
      arc->radius * std::abs(arc->sweep_to_through + arc->sweep_to_end) / kMillimetresPerFoot,
      height_mm / kMillimetresPerFoot, width_mm / kMillimetresPerFoot);
  // add_custom_element stored its copy of the element before these parameters were set, so the
  // entry, still the last one, is brought up to date.
  custom_elements.back().element = element;
  store_arc_wall(*this, id, record);
  return id;
}

}  // namespace dorvek
