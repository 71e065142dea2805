/*
 * Converts a stored integer or floating-point value to a double, giving none for other types.
 */
#include "quelmar/native_records/visit_steps.hpp"

#include <cmath>

namespace quelmar::native_records {

std::optional<double> finite_number(const ArchiveValue& value) {
  double v = 0;
  if (const auto* i = value.get_if<av::Int>()) {
    v = static_cast<double>(i->value);
  } else if (const auto* f = value.get_if<av::F32>()) {
    v = f->value;
  } else if (const auto* d = value.get_if<av::F64>()) {
    v = d->value;
  } else {
    return std::nullopt;
  }
  // Infinity and NaN are refused here, so callers need no finiteness check.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace quelmar::native_records
