/*
 * Builds the straight pieces a wall is cut into and the flat faces of arc walls. A piece starts as
 * a copy of its source element, then gets its own id, mesh, line and insertion point, and last its
 * dimension parameters, so that they describe the piece and not the uncut wall. For arc walls, one
 * function computes the four corners of a cross-section and another turns four such corners into
 * two triangles. The model is not touched: results go back to the caller or into the mesh it
 * passed.
 */
#include "src/model/edits/wall_pieces.hpp"

#include <cmath>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/element_edit.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kWallHeightParam = -1001101;
constexpr std::int64_t kCurveLengthParam = -1004005;  // CURVE_ELEM_LENGTH
constexpr std::int64_t kHostAreaParam = -1012805;     // HOST_AREA_COMPUTED
constexpr std::int64_t kHostVolumeParam = -1012806;   // HOST_VOLUME_COMPUTED
constexpr std::int64_t kMarkParam = -1001203;         // ALL_MODEL_MARK

}  // namespace

// The first entry with this id is overwritten, whatever kind of value it held. A missing one is
// appended only when `may_add` is set, and otherwise the call does nothing.
void set_double_param(Element& e, std::int64_t param, double value, bool may_add) {
  for (auto& [id, existing] : e.params.edit())
    if (id == param) {
      existing = ParamValue{ParamValue::Double{value}};
      return;
    }
  if (may_add) e.params.emplace_back(param, ParamValue{ParamValue::Double{value}});
}

// Area is length times height and volume is that times thickness, with no openings taken off: 10
// by 8 by 0.5 gives 80 and 40. Height is only refreshed where the element already lists it, while
// the other three are added when absent.
void set_wall_dimension_params(Element& element, double length, double height, double thickness) {
  const double area = length * height;
  const double volume = thickness * area;
  set_double_param(element, kWallHeightParam, height, false);
  set_double_param(element, kCurveLengthParam, length, true);
  set_double_param(element, kHostAreaParam, area, true);
  set_double_param(element, kHostVolumeParam, volume, true);
}

void set_wall_dimension_params_between(Element& element, const PlanPoint& a, const PlanPoint& b,
                                       double height, double thickness) {
  set_wall_dimension_params(element, std::hypot(b[0] - a[0], b[1] - a[1]), height, thickness);
}

std::expected<WallPiece, std::string> make_wall_piece(const WallSplit& split, ElementId piece_id,
                                                      const Point3d& start, const Point3d& end) {
  // Written as a negated test so that NaN is refused along with zero, negative and infinite
  // heights, before any mesh is built.
  if (!(std::isfinite(split.height) && split.height > 0))
    return std::unexpected(
        std::string(tr("Высота стены должна быть положительным конечным числом.")));
  const quelmar::GeometryMesh box = straight_wall_box_mesh(
      {start[0], start[1]}, {end[0], end[1]}, start[2], split.height, split.thickness, -1);
  WallPiece piece;
  piece.tag = split.tag;
  piece.mesh.vertices = box.positions;
  piece.mesh.indices = box.indices;
  piece.mesh.normals = box.normals;
  // The copy brings over everything not set below, such as the name, type and other parameters. It
  // has to come first, as it would overwrite the fields assigned after it.
  piece.element = *split.source;
  piece.element.id = piece_id;
  // The source's placements would still show the uncut wall, so a single one replaces them.
  piece.element.parts = {MeshPlacement{0}};
  piece.element.wall_line = WallLine{start, end, split.height, split.thickness};
  if (piece.element.insert) {
    // Only the position is replaced; the fourth number stays as the source had it.
    auto& insert = piece.element.insert.edit();
    for (int k = 0; k < 3; ++k) insert[k] = start[k];
  }
  set_wall_dimension_params(piece.element, std::hypot(end[0] - start[0], end[1] - start[1]),
                            split.height, split.thickness);
  // Just one piece gets a new mark, and only if the source lists that parameter. The id is negated
  // for the text, so piece -12 of "Wall" reads "Wall #12".
  if (piece_id == split.marked_piece)
    for (auto& [id, value] : piece.element.params.edit())
      if (id == kMarkParam)
        value = ParamValue{ParamValue::Text{piece.element.name + " #" + std::to_string(-piece_id)}};
  return piece;
}

std::array<SectionCorner, 4> arc_wall_section_corners(const PlanPoint& point,
                                                      const PlanPoint& arc_start,
                                                      const PlanPoint& relative_centre,
                                                      double thickness_mm, double base_mm,
                                                      double height_mm) {
  // The centre is given relative to the arc's start, so the two are added before the radius is
  // taken. With start (0, 0), relative centre (-3000, 0) and point (0, 0), the direction is (1,
  // 0), and a thickness of 200 puts the corners at x = -100 and 100. A point on the centre has no
  // direction: its corners become NaN, which `add_arc_wall_face` refuses.
  double rx = point[0] - (arc_start[0] + relative_centre[0]);
  double ry = point[1] - (arc_start[1] + relative_centre[1]);
  const double length = std::hypot(rx, ry);
  rx /= length;
  ry /= length;
  const double ox = rx * thickness_mm / 2, oy = ry * thickness_mm / 2;
  const double top = base_mm + height_mm;
  auto corner = [](double x, double y, double z) {
    // Input is in millimetres and the mesh in feet, at 304.8 mm to the foot.
    return SectionCorner{static_cast<float>(x / 304.8), static_cast<float>(y / 304.8),
                         static_cast<float>(z / 304.8)};
  };
  // The corners run round the outline: inner bottom, outer bottom, outer top, inner top. The face
  // builder depends on neighbours being adjacent.
  return {corner(point[0] - ox, point[1] - oy, base_mm),
          corner(point[0] + ox, point[1] + oy, base_mm), corner(point[0] + ox, point[1] + oy, top),
          corner(point[0] - ox, point[1] - oy, top)};
}

std::expected<void, std::string> add_arc_wall_face(MeshBuilder& mesh,
                                                   const std::array<SectionCorner, 4>& c) {
  // The normal is the cross product of the edges from corner 0 to corners 1 and 3, so listing the
  // corners the other way round turns the face over.
  const float ax = c[1][0] - c[0][0], ay = c[1][1] - c[0][1], az = c[1][2] - c[0][2];
  const float bx = c[3][0] - c[0][0], by = c[3][1] - c[0][1], bz = c[3][2] - c[0][2];
  const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const float inverse = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
  // A face without area gives 1/0, which is infinite, and an overflowing normal gives 0; both are
  // refused, as is NaN, before anything is added to the mesh.
  if (!(std::isfinite(inverse) && inverse > 0))
    return std::unexpected(std::string(tr("Проверьте высоту и толщину дуговой стены.")));
  // Positions are a flat run of x, y, z, so 12 stored floats make the next vertex number 4 and the
  // indices 4, 5, 6 and 4, 6, 7. It must be read before the corners are appended.
  const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  for (const SectionCorner& corner : c) {
    mesh.positions.insert(mesh.positions.end(), corner.begin(), corner.end());
    mesh.normals.insert(mesh.normals.end(), {nx * inverse, ny * inverse, nz * inverse});
  }
  mesh.indices.insert(mesh.indices.end(),
                      {first, first + 1, first + 2, first, first + 2, first + 3});
  return {};
}

}  // namespace dorvek
