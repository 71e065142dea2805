/*
 * Turns typed millimetre values and a level index into an elevation in feet, or into a translated
 * reason for refusal. The values are judged first, then whether the level takes additions, then
 * the elevation itself. Holding the document whole comes last, so input refused earlier does not
 * trigger it.
 */
#include "src/model/edits/authored_input.hpp"

#include <cmath>

#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/model.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

}  // namespace

std::expected<void, std::string> check_authored_values(std::initializer_list<double> values_mm) {
  // A separate first pass, so that a NaN is reported as such even when an oversized value precedes
  // it.
  for (double v : values_mm)
    if (!std::isfinite(v)) return refusal("Точки и размеры объекта должны быть конечными числами.");
  for (double v : values_mm)
    if (std::abs(v) > kMaxAuthoredMagnitudeMm)
      return refusal("Объект выходит за пределы допустимых координат.");
  return {};
}

std::expected<double, std::string> checked_authored_elevation(
    Model& model, std::size_t level_index, std::initializer_list<double> values_mm) {
  if (auto checked = check_authored_values(values_mm); !checked)
    return std::unexpected(checked.error());
  if (auto refused = authored_addition_refusal(model, level_index))
    return std::unexpected(std::move(*refused));
  const double elevation =
      level_index < model.levels.size() ? model.levels[level_index].elevation : 0.0;
  if (!std::isfinite(elevation)) return refusal("Отметка уровня должна быть конечной.");
  // The limit in feet, about 3,280,840.
  if (std::abs(elevation) > kMaxAuthoredMagnitudeMm / 304.8)
    return refusal("Объект выходит за пределы допустимых координат.");
  if (auto whole = hold_document_whole(model); !whole)
    return std::unexpected(std::move(whole.error()));
  return elevation;
}

}  // namespace dorvek
