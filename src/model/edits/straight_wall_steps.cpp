#include "src/model/edits/straight_wall_steps.hpp"

#include <cmath>

#include "src/i18n/tr.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model_levels.hpp"

namespace dorvek {
namespace {

// The wall parameters a base or top change keeps in step (Revit's ids).
constexpr std::int64_t kWallBaseConstraint = -1001107;     // WALL_BASE_CONSTRAINT
constexpr std::int64_t kWallBaseOffsetOther = -1001111;    // the base offset Revit stores beside it
constexpr std::int64_t kWallUnconnectedHeight = -1001105;  // WALL_USER_HEIGHT_PARAM
constexpr std::int64_t kWallStoredHeight = -1001101;       // the height Revit stores beside it
// A base this close to where the offset from its level puts it stays there.
constexpr double kSameBase = 1e-6;
constexpr double kLevelTolerance = 0.05;

const Level* level_of(std::span<const Level> levels, ElementId id) {
  for (const Level& level : levels)
    if (level.id == id) return &level;
  return nullptr;
}

// Writes the value only where the wall carries the parameter.
void update_present(Element& wall, std::int64_t param, const ParamValue& value) {
  for (auto& [id, existing] : wall.params.edit())
    if (id == param) existing = value;
}

}  // namespace

std::expected<quelmar::GeometryMesh, std::string> straight_wall_mesh(
    const Point3d& p1, const Point3d& p2, double height, double thickness, std::int64_t material) {
  const float height32 = static_cast<float>(height);
  if (!(std::isfinite(height32) && height32 > 0))
    return std::unexpected(
        std::string(tr("Высота стены должна быть положительным конечным числом.")));
  if (!(std::hypot(p2[0] - p1[0], p2[1] - p1[1]) >= 1e-6))
    return std::unexpected(std::string("Wall length must be non-zero"));
  // A wall record of no (or no finite) thickness would give a box of no
  // volume, drawn as a line and saved as nothing.
  if (!(std::isfinite(thickness) && thickness > 0))
    return std::unexpected(std::string("Wall total width must be positive"));
  return straight_wall_box_mesh({p1[0], p1[1]}, {p2[0], p2[1]}, p1[2], height, thickness, material);
}

void rebind_wall_base(Element& wall, std::span<const Level> levels, double base_z,
                      bool explicit_height, double height) {
  const Level* chosen = nullptr;
  const ParamValue* offset = find_param(wall, kWallBaseOffsetParam);
  const auto* b = offset ? std::get_if<ParamValue::Double>(&offset->value) : nullptr;
  if (wall.level)
    if (const Level* current = level_of(levels, *wall.level);
        current && b && std::abs(b->value + current->elevation - base_z) < kSameBase)
      chosen = current;
  if (chosen == nullptr) chosen = native_level_for_elevation(levels, base_z, kLevelTolerance);
  if (chosen == nullptr) return;
  wall.level = chosen->id;
  const ParamValue from_level{ParamValue::Double{base_z - chosen->elevation}};
  update_present(wall, kWallBaseOffsetOther, from_level);
  update_present(wall, kWallBaseOffsetParam, from_level);
  update_present(wall, kWallBaseConstraint, ParamValue{ParamValue::Id{chosen->id}});
  if (!explicit_height) return;
  // A wall given its own height stands free at the top, that high.
  update_present(wall, kWallTopOffsetParam, ParamValue{ParamValue::Double{0.0}});
  update_present(wall, kWallUnconnectedHeight, ParamValue{ParamValue::Double{height}});
  update_present(wall, kWallStoredHeight, ParamValue{ParamValue::Double{height}});
  // A wall that never named a top level is unconnected already: marking it
  // so would make an edit that changes nothing look like one.
  if (find_param(wall, kWallHeightTypeParam)) set_wall_top_level(wall, std::nullopt);
}

void set_wall_top_level(Element& wall, std::optional<ElementId> level) {
  set_element_param(wall, kWallHeightTypeParam, ParamValue{ParamValue::Id{level.value_or(-1)}});
}

std::expected<void, std::string> stretch_wall_height(Element& wall, double base_z, double height) {
  const double from = wall.hi[2] - wall.lo[2];
  if (!(std::isfinite(from) && from > 0))
    return std::unexpected(std::string(tr("Не удалось подтвердить высоту геометрии стены.")));
  const double k = height / from;
  // z -> (z - lo) k + base: the z of each axis scales, the origin moves.
  for (MeshPlacement& part : wall.parts.edit()) {
    auto& t = part.transform;
    for (int axis = 0; axis < 3; ++axis) t[axis * 3 + 2] *= k;
    t[11] = (t[11] - wall.lo[2]) * k + base_z;
  }
  return {};
}

}  // namespace dorvek
