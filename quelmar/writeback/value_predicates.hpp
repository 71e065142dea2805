#pragma once

// The small tests over decoded archive values that native writers decide
// their refusals with: whether a wall's parameter entries hold the numbers a
// constraint edit needs, whether named fields are set, whether a view's crop
// bounds are active, whether a symbol's box is that of a centred circle; a
// number list taken as a six-number box, and two refusal values. Each is a
// pure function: none fails, none keeps state. Where a name occurs twice,
// the last field of that name decides and an earlier one is never consulted.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"

namespace quelmar {

// Parameter entries are the items of a list such as a value set's
// "m_paramSet": `Obj` items with "m_paramId" and "m_value". An entry
// qualifies for `param_id` when its last "m_paramId" names that id and its
// last "m_value" is an `Int`, `F32` or `F64`; the first qualifying entry
// decides.
std::optional<double> parameter_number(std::span<const ArchiveValue> entries,
                                       std::int64_t param_id);
// As above, and none when that first number is not finite (later entries are
// not consulted then).
std::optional<double> finite_parameter_number(std::span<const ArchiveValue> entries,
                                              std::int64_t param_id);
// True at the first id without a qualifying entry; false for an empty list.
bool any_parameter_not_numeric(std::span<const ArchiveValue> entries,
                               std::span<const std::int64_t> param_ids);
// True at the first id whose `finite_parameter_number` is none.
bool any_parameter_not_finite(std::span<const ArchiveValue> entries,
                              std::span<const std::int64_t> param_ids);

// Named fields: names without a field are skipped; true at the first name
// whose last field passes. `any_field_set`: neither `Null` nor an empty
// `List`. `any_field_element_id`: an element id other than -1.
// `any_field_true`: `Bool` true.
bool any_field_set(std::span<const ObjectField> fields, std::span<const std::string_view> names);
bool any_field_element_id(std::span<const ObjectField> fields,
                          std::span<const std::string_view> names);
bool any_field_true(std::span<const ObjectField> fields, std::span<const std::string_view> names);

// Every item is a `List` of exactly two `Bool` true; true for an empty list.
bool all_bound_pairs_active(std::span<const ArchiveValue> items);

// True at the first listed axis (0, 1 or 2) where the corners are not
// -r and +r within 1e-8 (a NaN fails); false for an empty list.
bool any_axis_off_circle(std::span<const int> axes, const std::array<double, 3>& lower,
                         const std::array<double, 3>& upper, double radius);

// The six numbers of a list that holds exactly six.
std::optional<std::array<double, 6>> six_numbers(std::vector<double> numbers);

// "Не удалось подтвердить компоновку сохранённого листа."
RvtError sheet_layout_unconfirmed_error();
// "invalid copy id"
RvtError invalid_copy_id_error();

}  // namespace quelmar
