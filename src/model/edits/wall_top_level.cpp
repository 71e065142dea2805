/*
 * Finds the level by id, adds the offset to its elevation, and returns the height above the base
 * or a translated message for the first check that fails.
 */
#include "src/model/edits/wall_top_level.hpp"

#include <cmath>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::expected<double, std::string> wall_height_to_top_level(std::span<const Level> levels,
                                                            ElementId top_level, double offset,
                                                            double base_z) {
  const Level* top = nullptr;
  // No early exit: of levels sharing an id, the last one decides.
  for (const Level& level : levels)
    if (level.id == top_level) top = &level;
  // Working levels of the editor are not Revit's: a top bound to one could
  // not be written.
  if (top == nullptr || top->id < 0)
    return std::unexpected(std::string(tr("Для привязки верха выберите нативный уровень Revit.")));
  const double top_z = offset + top->elevation;
  // Rounding can swallow a small height: base 100000 and top 100000.001 both become 100000 as
  // floats, so that pair is refused.
  const float base32 = static_cast<float>(base_z), top32 = static_cast<float>(top_z);
  if (!std::isfinite(base32) || !std::isfinite(top32) || !(base32 < top32))
    return std::unexpected(
        std::string(tr("Верх стены с учётом смещения должен находиться выше основания.")));
  // Subtracted in double, so the rounding used for the check does not reach the result.
  return top_z - base_z;
}

}  // namespace dorvek
