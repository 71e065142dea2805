/*
 * Answers questions about decoded values by layering a few helpers. Each lookup by name goes
 * through last_field, which settles duplicates in one place. The parameter checks build on
 * parameter_number, with the finite variant as a filter on its result, while the three named-field
 * checks share any_named and differ only in the test they pass to it.
 */
#include "quelmar/writeback/value_predicates.hpp"

#include <cmath>
#include <string>

namespace quelmar {
namespace {

const ArchiveValue* last_field(std::span<const ObjectField> fields, std::string_view name) {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (it->name_text() == name) return &it->value;
  return nullptr;
}

// Only these three kinds count as numbers; a Bool or a string gives none. Integers beyond 2^53 can
// be rounded by the conversion to double.
std::optional<double> number_value(const ArchiveValue& v) {
  if (const auto* i = v.get_if<av::Int>()) return static_cast<double>(i->value);
  if (const auto* f = v.get_if<av::F32>()) return static_cast<double>(f->value);
  if (const auto* d = v.get_if<av::F64>()) return d->value;
  return std::nullopt;
}

template <class Test>
bool any_named(std::span<const ObjectField> fields, std::span<const std::string_view> names,
               Test test) {
  for (const std::string_view name : names)
    if (const ArchiveValue* v = last_field(fields, name); v && test(*v)) return true;
  return false;
}

}  // namespace

std::optional<double> parameter_number(std::span<const ArchiveValue> entries,
                                       std::int64_t param_id) {
  for (const ArchiveValue& item : entries) {
    const auto* object = item.get_if<av::Obj>();
    if (!object) continue;
    const ArchiveValue* id = last_field(object->fields, "m_paramId");
    const ArchiveValue* value = last_field(object->fields, "m_value");
    // An empty optional compares unequal to every id, so an entry whose id cannot be read is
    // skipped here too.
    if (!id || !value || element_id_of_value(*id) != param_id) continue;
    // A value that is not a number does not end the search: with "x" and then 0.5 stored for the
    // same id, the result is 0.5.
    if (const auto n = number_value(*value)) return n;
  }
  return std::nullopt;
}

std::optional<double> finite_parameter_number(std::span<const ArchiveValue> entries,
                                              std::int64_t param_id) {
  const auto n = parameter_number(entries, param_id);
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

bool any_parameter_not_numeric(std::span<const ArchiveValue> entries,
                               std::span<const std::int64_t> param_ids) {
  for (const std::int64_t id : param_ids)
    if (!parameter_number(entries, id)) return true;
  return false;
}

bool any_parameter_not_finite(std::span<const ArchiveValue> entries,
                              std::span<const std::int64_t> param_ids) {
  for (const std::int64_t id : param_ids)
    if (!finite_parameter_number(entries, id)) return true;
  return false;
}

bool any_field_set(std::span<const ObjectField> fields, std::span<const std::string_view> names) {
  return any_named(fields, names, [](const ArchiveValue& v) {
    // Anything that is not a list counts as set, even false or 0, and so does a list whose only
    // item is Null.
    if (v.is<av::Null>()) return false;
    const auto* list = v.get_if<av::List>();
    return !list || !list->items.empty();
  });
}

bool any_field_element_id(std::span<const ObjectField> fields,
                          std::span<const std::string_view> names) {
  return any_named(fields, names, [](const ArchiveValue& v) {
    const auto id = element_id_of_value(v);
    return id && *id != -1;
  });
}

bool any_field_true(std::span<const ObjectField> fields, std::span<const std::string_view> names) {
  return any_named(fields, names, [](const ArchiveValue& v) {
    const auto* b = v.get_if<av::Bool>();
    return b && b->value;
  });
}

bool all_bound_pairs_active(std::span<const ArchiveValue> items) {
  const ArchiveValue yes = av::Bool{true};
  for (const ArchiveValue& item : items) {
    const auto* pair = item.get_if<av::List>();
    // The size is checked before the items are indexed, so a shorter list is refused without
    // reading past its end.
    if (!pair || pair->items.size() != 2 || !pair->items[0].eq(yes) || !pair->items[1].eq(yes))
      return false;
  }
  return true;
}

bool any_axis_off_circle(std::span<const int> axes, const std::array<double, 3>& lower,
                         const std::array<double, 3>& upper, double radius) {
  for (const int axis : axes) {
    const auto i = static_cast<std::size_t>(axis);
    // The condition is phrased as being on the circle and then negated because comparisons with
    // NaN are false; a direct test for a difference of 1e-8 or more would let NaN through as on
    // the circle.
    const bool on = std::fabs(lower[i] + radius) < 1e-8 && std::fabs(upper[i] - radius) < 1e-8;
    if (!on) return true;
  }
  return false;
}

std::optional<std::array<double, 6>> six_numbers(std::vector<double> numbers) {
  if (numbers.size() != 6) return std::nullopt;
  return std::array<double, 6>{numbers[0], numbers[1], numbers[2],
                               numbers[3], numbers[4], numbers[5]};
}

RvtError sheet_layout_unconfirmed_error() {
  return RvtError::verification_failed("Не удалось подтвердить компоновку сохранённого листа.");
}

RvtError invalid_copy_id_error() { return RvtError::limit_exceeded("invalid copy id"); }

}  // namespace quelmar
