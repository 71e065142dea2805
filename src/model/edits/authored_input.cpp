#include "src/model/edits/authored_input.hpp"

#include <cmath>

#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

}  // namespace

std::expected<void, std::string> check_authored_values(std::initializer_list<double> values_mm) {
  for (double v : values_mm)
    if (!std::isfinite(v)) return refusal("Точки и размеры объекта должны быть конечными числами.");
  for (double v : values_mm)
    if (std::abs(v) > kMaxAuthoredMagnitudeMm)
      return refusal("Объект выходит за пределы допустимых координат.");
  return {};
}

std::expected<double, std::string> checked_authored_elevation(
    const Model& model, std::size_t level_index, std::initializer_list<double> values_mm) {
  if (auto checked = check_authored_values(values_mm); !checked)
    return std::unexpected(checked.error());
  if (auto refused = authored_addition_refusal(model, level_index))
    return std::unexpected(std::move(*refused));
  if (level_index >= model.levels.size()) return 0.0;
  const double elevation = model.levels[level_index].elevation;
  if (!std::isfinite(elevation)) return refusal("Отметка уровня должна быть конечной.");
  if (std::abs(elevation) > kMaxAuthoredMagnitudeMm / 304.8)
    return refusal("Объект выходит за пределы допустимых координат.");
  return elevation;
}

}  // namespace dorvek
