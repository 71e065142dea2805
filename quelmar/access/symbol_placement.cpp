/*
 * Turns the stored transform of a symbol instance into a flat origin and two axes. The reader goes
 * from the instance to its instance info, on to the transform, and then to the matrix rows and the
 * origin, and returns early at the first step that does not fit. Such a return still carries the
 * request's ids and tag, and the hidden flag if the instance had fields to read.
 */
#include "quelmar/access/symbol_placement.hpp"

#include <cmath>
#include <vector>

#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

// The number of entries of a list value, none for other values.
std::optional<std::size_t> list_size(const ArchiveValue& value) {
  if (const auto* list = value.get_if<av::List>()) return list->items.size();
  if (const auto* numbers = value.get_if<av::Numbers>()) return numbers->size();
  return std::nullopt;
}

// The object a field holds, embedded or as its one decoded pointer target.
const Object* field_object(const DecodedRecord& record, std::uint64_t position,
                           const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  if (!value) return nullptr;
  if (const auto* embedded = value->get_if<av::Obj>()) return embedded;
  // Checked on the stored value and again on the decoded targets: one pointer must be stored, and
  // it must lead to one object inside the record.
  if (value->count_pointers() != 1) return nullptr;
  const std::vector<std::uint64_t> targets = record.field_pointer_targets(position, name);
  if (targets.size() != 1 || targets.front() >= record.objects.size()) return nullptr;
  return &record.objects[targets.front()].object;
}

}  // namespace

std::optional<std::array<double, 2>> read_value_xy(const ArchiveValue& value) {
  if (const auto* list = value.get_if<av::List>()) {
    if (list->items.size() < 2) return std::nullopt;
    // Entries after the second are not looked at, so their type does not matter.
    const auto x = number_of(list->items[0]), y = number_of(list->items[1]);
    if (!x || !y) return std::nullopt;
    return std::array<double, 2>{*x, *y};
  }
  if (const auto* numbers = value.get_if<av::Numbers>()) {
    if (numbers->size() < 2) return std::nullopt;
    return std::array<double, 2>{numbers->number(0), numbers->number(1)};
  }
  return std::nullopt;
}

std::optional<std::array<double, 2>> read_field_xy(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? read_value_xy(*value) : std::nullopt;
}

SymbolPlacement read_symbol_placement(const DecodedRecord& record, std::uint64_t position,
                                      std::int64_t view_id, std::uint64_t tag,
                                      std::int64_t symbol_id) {
  // The request's values are filled in before any check, so each early return below hands them
  // back.
  SymbolPlacement out;
  out.view_id = view_id;
  out.symbol_id = symbol_id;
  out.tag = tag;
  if (position >= record.objects.size()) return out;
  const Object& instance = record.objects[position].object;
  if (instance.fields.empty()) return out;
  // Set before the placement checks, so an instance can be hidden and unplaced at once. A flag
  // that is absent leaves the symbol visible.
  out.hidden =
      bool_field(instance, "m_invisible") == true || bool_field(instance, "m_instDormant") == true;

  const ArchiveValue* view = instance.field("m_ownerDBViewId");
  const ArchiveValue* symbol = instance.field("m_masterSymbolId");
  // A record without this field is refused below just like one with leaders; only a list known to
  // be empty passes.
  const ArchiveValue* leaders = instance.field("m_leaders");
  if (!view || element_id_of_value(*view) != view_id) return out;
  if (!symbol || element_id_of_value(*symbol) != symbol_id) return out;
  // A symbol with leaders is drawn with them, not from this placement.
  if (!leaders || list_size(*leaders) != 0u) return out;
  const std::vector<std::uint64_t> infos =
      record.field_pointer_targets(position, "m_pInstanceInfo");
  if (infos.size() != 1 || infos.front() >= record.objects.size()) return out;
  const std::uint64_t info_position = infos.front();
  const Object& info = record.objects[info_position].object;

  const Object* transform = field_object(record, info_position, info, "m_Trf");
  if (!transform) return out;
  const ArchiveValue* matrix = transform->field("m_3x3");
  // Ensures that rows 0 and 1 exist before they are indexed. A flat `Numbers` value can pass this
  // size check but is turned away by the `List` test that follows.
  if (!matrix || list_size(*matrix).value_or(0) < 2) return out;
  const auto* rows = matrix->get_if<av::List>();
  if (!rows) return out;
  const auto x = read_value_xy(rows->items[0]);
  const auto y = read_value_xy(rows->items[1]);
  if (!x || !y) return out;
  // Lengths on the view's plane, as the third component of each row was dropped.
  const double lx = std::hypot((*x)[0], (*x)[1]);
  const double ly = std::hypot((*y)[0], (*y)[1]);
  // Zero for axes at right angles: (0.6, 0.8) and (-0.8, 0.6) give -0.48 + 0.48. The tolerances
  // below scale with the axis lengths, so a large symbol is judged like a small one. Infinite axes
  // fail as well, because their length difference is NaN.
  const double dot = (*x)[0] * (*y)[0] + (*x)[1] * (*y)[1];
  // Comparisons written so that a NaN fails them.
  if (!(lx > 1e-10) || !(std::abs(lx - ly) <= lx * 1e-8) || !(std::abs(dot) <= lx * 1e-8 * ly))
    return out;
  const auto origin = read_field_xy(*transform, "m_or");
  if (!origin || !std::isfinite((*origin)[0]) || !std::isfinite((*origin)[1])) return out;
  // The three are assigned together after the last check, which keeps the rule that all or none
  // are present.
  out.origin = origin;
  out.x_axis = x;
  out.y_axis = y;
  return out;
}

}  // namespace quelmar
