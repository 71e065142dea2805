// Elements the editor makes itself: they have no record in the document,
// a negative id from `next_custom`, their own mesh and a colour. Every
// producer (boxes, beams, imported shapes, parametric objects) ends in
// `Model::add_custom_element`, which makes the addition one undo step.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "quelmar/base/units.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "src/model/edits/authored_input.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kFeetPerMillimetre;

// The quantities every authored element reports (Revit's built-in ids).
constexpr std::int64_t kMarkParam = -1001203;      // ALL_MODEL_MARK
constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
constexpr std::int64_t kAreaParam = -1012805;      // HOST_AREA_COMPUTED
constexpr std::int64_t kVolumeParam = -1012806;    // HOST_VOLUME_COMPUTED
constexpr std::int64_t kLengthParam = -1004005;    // CURVE_ELEM_LENGTH

// A flat truss: two chords 2.5 ft apart, 0.35 ft deep, with diagonals
// about every 3.5 ft, all leaning the same way.
constexpr double kTrussRise = 2.5;
constexpr double kTrussChordDepth = 0.35;
constexpr double kTrussDiagonalDepth = 0.22;
constexpr double kTrussDiagonalWidth = 0.7;  // of the chords' width
constexpr double kTrussPanel = 3.5;

ParamValue number(double value) { return ParamValue{ParamValue::Double{value}}; }

// Measures the bounding box, not the mesh, and counts an inverted box as zero. For a 10 × 0.5 × 9
// ft wall, 9 exceeds half of 10, so the area is hypot(10, 0.5) × 9, about 90.1 square feet, and
// the volume 45 cubic feet. The mark drops the minus sign: id -7 ends in #7.
std::vector<std::pair<std::int64_t, ParamValue>> quantities(const Element& element) {
  auto extent = [&](int k) { return std::max(element.hi[k] - element.lo[k], 0.0); };
  const double dx = extent(0), dy = extent(1), dz = extent(2);
  const double plan_length = std::hypot(dx, dy);
  // An upright element reports its face, a flat one its plan; a room is
  // measured by its floor however high it is, as the rooms' schedule sums it.
  const bool upright =
      element.ifc != "IFCSPACE" && dz > 0.5 * std::max(dx, dy) && plan_length > 0.2;
  const double area = upright ? plan_length * dz : dx * dy;
  return {
      {kMarkParam, ParamValue{ParamValue::Text{element.name + " #" + std::to_string(-element.id)}}},
      {kCommentsParam, ParamValue{ParamValue::Text{""}}},
      {kAreaParam, number(area)},
      {kVolumeParam, number(dz * dx * dy)},
      {kLengthParam, number(plan_length)},
  };
}

}  // namespace

// The element goes to two places: elements holds what is present now, custom_elements keeps a copy
// with its mesh, box and colour. A level index past the end leaves the level at its default. There
// is no way to report a refusal from here, so callers check their input first.
ElementId Model::add_custom_element(std::string_view ifc, std::string_view name,
                                    std::size_t level_index, Mesh mesh, const MeshBox& box,
                                    const std::array<std::uint8_t, 4>& colour,
                                    std::optional<std::array<double, 4>> insertion) {
  const ElementId id = next_custom--;
  Element element;
  element.id = id;
  element.ifc = quelmar::ifc_class_text(ifc);
  element.name = std::string(name);
  if (level_index < levels.size()) element.level = levels[level_index].id;
  // The mesh is read here, so this has to precede its move into custom_elements below.
  element.parts = {MeshPlacement{append_authored_mesh(*this, id, mesh, colour)}};
  for (int k = 0; k < 3; ++k) {
    element.lo[k] = box[static_cast<std::size_t>(k)];
    element.hi[k] = box[static_cast<std::size_t>(k) + 3];
  }
  // Where mesh boxes exist, the bounds derived from them replace the passed box; quantities has to
  // run after this to measure the final bounds.
  if (mesh_boxes)
    std::tie(element.lo, element.hi) = element_bounds_from_parts(element.parts, *mesh_boxes);
  element.insert = insertion;
  element.params = quantities(element);

  // A copy, since the element itself is moved into elements further down; a field set after this
  // line would be missing from the entry.
  custom_elements.push_back(CustomElementEntry{element, std::move(mesh), box, colour});
  history->undo.push_back(UndoStep{history::ElementsChanged{{id}, {}, {}, {}}});
  // A fresh addition drops what could still be redone; those steps were made for a model without
  // this element.
  undone.clear();
  history->clear_redo();
  elements.insert_or_assign(id, std::move(element));
  ++revision;
  return id;
}

// Refuses, with nothing changed, a pinned element, one that is not present and one with no entry
// in custom_elements. The id goes into the second list of ElementsChanged, where an addition uses
// the first.
bool Model::remove_session_element(ElementId id) {
  if (pinned.contains(id) || !elements.contains(id)) return false;
  if (std::none_of(custom_elements.begin(), custom_elements.end(),
                   [&](const CustomElementEntry& e) { return e.element.id == id; }))
    return false;
  // The entry stays: undo shows the element again.
  suppressed.insert(id);
  elements.erase(id);
  history->undo.push_back(UndoStep{history::ElementsChanged{{}, {id}, {}, {}}});
  undone.clear();
  history->clear_redo();
  ++revision;
  return true;
}

// Takes two opposite corners in any order, in millimetres. The box is made as a segment along x
// through the middle of the y range, with that range as its width: corners (0, 0) and (3048, 1524)
// give a segment from (0, 2.5) to (10, 2.5) ft, 5 ft wide.
std::expected<ElementId, std::string> Model::add_box_element(
    std::string_view ifc, std::string_view name, std::size_t level_index, const PlanPoint& a,
    const PlanPoint& b, double base_offset_mm, double height_mm,
    const std::array<std::uint8_t, 4>& colour) {
  const auto checked = checked_authored_elevation(
      *this, level_index, {a[0], a[1], b[0], b[1], base_offset_mm, height_mm});
  if (!checked) return std::unexpected(checked.error());
  const double elevation = *checked;
  const double x0 = std::min(a[0], b[0]) * kFeetPerMillimetre,
               x1 = std::max(a[0], b[0]) * kFeetPerMillimetre;
  const double y0 = std::min(a[1], b[1]) * kFeetPerMillimetre,
               y1 = std::max(a[1], b[1]) * kFeetPerMillimetre;
  const double yc = (y0 + y1) / 2;
  // Degenerate corners still give a box one can see and pick.
  const double width = y1 - y0 > 0.1 ? y1 - y0 : 0.1;
  // A zero or negative height becomes 0.05 ft instead of an error.
  const double height = std::max(height_mm * kFeetPerMillimetre, 0.05);
  const double bottom = base_offset_mm * kFeetPerMillimetre + elevation;
  MeshBuilder builder;
  mesh_add_segment_box(builder, {x0, yc}, {std::max(x1, x0 + 0.1), yc}, bottom, bottom, height,
                       width);
  BuiltMesh built = mesh_from_buffers(std::move(builder));
  return add_custom_element(ifc, name, level_index, std::move(built.mesh), built.box, colour,
                            std::array<double, 4>{(x0 + x1) / 2, yc, bottom, 0});
}

// height_mm shapes the plain bar alone; a truss takes its height from the constants above, 2.5 +
// 0.35 = 2.85 ft from the underside of the lower chord to the top of the upper one.
std::expected<ElementId, std::string> Model::add_linear_element(
    std::string_view ifc, std::string_view name, std::size_t level_index, const PlanPoint& start,
    const PlanPoint& end, double base_offset_mm, double width_mm, double height_mm, bool truss,
    const std::array<std::uint8_t, 4>& colour) {
  const auto checked = checked_authored_elevation(
      *this, level_index,
      {start[0], start[1], end[0], end[1], base_offset_mm, width_mm, height_mm});
  if (!checked) return std::unexpected(checked.error());
  const double elevation = *checked;
  const std::array<double, 2> s{start[0] * kFeetPerMillimetre, start[1] * kFeetPerMillimetre};
  const std::array<double, 2> e{end[0] * kFeetPerMillimetre, end[1] * kFeetPerMillimetre};
  const double bottom = base_offset_mm * kFeetPerMillimetre + elevation;
  const double width = std::max(width_mm * kFeetPerMillimetre, 0.05);
  MeshBuilder builder;
  if (!truss) {
    mesh_add_segment_box(builder, s, e, bottom, bottom,
                         std::max(height_mm * kFeetPerMillimetre, 0.05), width);
  } else {
    mesh_add_segment_box(builder, s, e, bottom, bottom, kTrussChordDepth, width);
    mesh_add_segment_box(builder, s, e, bottom + kTrussRise, bottom + kTrussRise, kTrussChordDepth,
                         width);
    const double length = std::hypot(e[0] - s[0], e[1] - s[1]);
    // At least two panels; the checked points keep the length finite.
    const double wanted = std::ceil(std::max(length, 0.2) / kTrussPanel);
    // Rounding up keeps a panel at 3.5 ft or less until the cap is reached: 12 ft gives 4 panels
    // of 3 ft, while 3 ft is raised to 2 panels of 1.5 ft. The clamp precedes the cast because
    // converting a double too large for int is undefined.
    const int panels = static_cast<int>(std::clamp(wanted, 2.0, 100000.0));
    // at(0) is the start and at(panels) the end; working from the index lets neighbouring
    // diagonals share the same point, with no error piling up along the truss.
    auto at = [&](int i) {
      const double t = static_cast<double>(i) / panels;
      return std::array<double, 2>{s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1])};
    };
    for (int i = 0; i < panels; ++i)
      mesh_add_segment_box(builder, at(i), at(i + 1), bottom, bottom + kTrussRise,
                           kTrussDiagonalDepth, kTrussDiagonalWidth * width);
  }
  BuiltMesh built = mesh_from_buffers(std::move(builder));
  return add_custom_element(ifc, name, level_index, std::move(built.mesh), built.box, colour,
                            std::array<double, 4>{s[0], s[1], bottom, 0});
}

}  // namespace dorvek
