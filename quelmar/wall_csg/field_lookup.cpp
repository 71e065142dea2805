/*
 * Reads and compares decoded fields by name, answering with none or false whenever something does
 * not fit. The parameter lookup is handed on to `parameter_number`, while the other two functions
 * walk the field lists themselves.
 */
#include "quelmar/wall_csg/field_lookup.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/writeback/value_predicates.hpp"

namespace quelmar {
namespace {

const ArchiveValue* last_field(std::span<const ObjectField> fields, std::string_view name) {
  // Walking backwards makes the first hit the last field of that name. The pointer leads into the
  // caller's fields and lives no longer than they do.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (it->name_text() == name) return &it->value;
  return nullptr;
}

bool is_ignored(const ObjectField& field, std::span<const std::string_view> ignored) {
  return std::find(ignored.begin(), ignored.end(), field.name_text()) != ignored.end();
}

}  // namespace

std::optional<double> param_set_number(std::span<const ArchiveValue> items, std::int64_t param_id) {
  return parameter_number(items, param_id);
}

bool fields_equal_ignoring(std::span<const ObjectField> a, std::span<const ObjectField> b,
                           std::span<const std::string_view> ignored) {
  // Each index skips ignored fields on its own: with "id" ignored, x, id, y against x, y compares
  // x with x, then y with y.
  std::size_t i = 0, j = 0;
  while (true) {
    while (i < a.size() && is_ignored(a[i], ignored)) ++i;
    while (j < b.size() && is_ignored(b[j], ignored)) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    // Names sharing one string match at once; the text decides otherwise.
    const bool same_name = a[i].name == b[j].name || a[i].name_text() == b[j].name_text();
    if (!same_name || !(a[i].value == b[j].value)) return false;
    ++i;
    ++j;
  }
}

std::optional<std::array<double, 2>> planar_point_of_field(std::span<const ObjectField> fields,
                                                           std::string_view name) {
  const ArchiveValue* value = last_field(fields, name);
  const auto* point = value ? value->get_if<av::Obj>() : nullptr;
  if (!point) return std::nullopt;
  const ArchiveValue* xyz = point->field("m_xyz");
  if (!xyz) return std::nullopt;
  const auto numbers = xyz->xyz();
  if (!numbers) return std::nullopt;
  const auto [x, y, z] = *numbers;
  // Negating the z test also rejects NaN, which fails every comparison.
  if (!std::isfinite(x) || !std::isfinite(y) || !(std::abs(z) < 1e-8)) return std::nullopt;
  return std::array<double, 2>{x, y};
}

}  // namespace quelmar
