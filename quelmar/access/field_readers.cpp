/*
 * Reads typed facts out of decoded objects and resolves class names to tags. The readers answer
 * none when a field is absent, of the wrong kind or out of range, so callers need no checks of
 * their own beforehand. One function edits instead, dropping an id from a list in place.
 */
#include "quelmar/access/field_readers.hpp"

#include <algorithm>
#include <cmath>

namespace quelmar {

namespace {

// Exactly `N` finite numbers inside the named field.
template <std::size_t N>
std::optional<std::array<double, N>> finite_numbers(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  if (!value) return std::nullopt;
  const std::vector<double> numbers = value->collect_numbers();
  // The count must match exactly; extra numbers are refused, not cut off.
  if (numbers.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!std::isfinite(numbers[i])) return std::nullopt;
    out[i] = numbers[i];
  }
  return out;
}

}  // namespace

std::optional<LineEndpoints> horizontal_line_endpoints(const Object& line) {
  const auto origin = finite_numbers<3>(line, "m_origin");
  const auto dir = finite_numbers<3>(line, "m_dirVec");
  const auto params = finite_numbers<2>(line, "m_endParams");
  if (!origin || !dir || !params) return std::nullopt;
  LineEndpoints out;
  for (std::size_t i = 0; i < 3; ++i) {
    // The parameters count in lengths of the direction vector, which is not normalised. Origin (2,
    // 3, 0), direction (1, 0, 0) and parameters 0 and 5 give (2, 3, 0) to (7, 3, 0).
    out.start[i] = (*origin)[i] + (*params)[0] * (*dir)[i];
    out.end[i] = (*origin)[i] + (*params)[1] * (*dir)[i];
  }
  const double plan = std::hypot(out.end[0] - out.start[0], out.end[1] - out.start[1]);
  // The comparisons are negated so that a NaN, which finite inputs can still produce by overflow,
  // is refused too.
  if (!(std::fabs((*dir)[2]) < 1e-8) || !(plan > 1e-6)) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> nonnegative_int_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* number = value ? value->get_if<av::Int>() : nullptr;
  if (!number || number->value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(number->value);
}

std::optional<double> roof_level_offset(const ArchiveValue& entry) {
  const auto* obj = entry.get_if<av::Obj>();
  if (!obj) return std::nullopt;
  const ArchiveValue* param = obj->field("m_paramId");
  // A parameter that is no element id yields an empty optional, which differs from the constant
  // and is refused as well.
  if (!param || element_id_of_value(*param) != std::optional<std::int64_t>(kRoofLevelOffsetParam))
    return std::nullopt;
  const ArchiveValue* value = obj->field("m_value");
  if (!value) return std::nullopt;
  if (const auto* i = value->get_if<av::Int>()) return static_cast<double>(i->value);
  if (const auto* f = value->get_if<av::F32>()) return static_cast<double>(f->value);
  if (const auto* d = value->get_if<av::F64>()) return d->value;
  return std::nullopt;
}

void remove_element_id_values(ListItems& values, std::int64_t id) {
  const auto matches = [id](const ArchiveValue& v) {
    return element_id_of_value(v) == std::optional<std::int64_t>(id);
  };
  // Removes every occurrence and keeps the order of the rest; values that are not ids never match
  // and stay.
  values.erase(std::remove_if(values.begin(), values.end(), matches), values.end());
}

namespace {
template <class Names>
std::vector<std::uint16_t> tags_of(const ClassTable& table, const Names& names) {
  std::vector<std::uint16_t> out;
  out.reserve(names.size());
  for (const auto& name : names)
    if (const auto tag = table.tag_of(name)) out.push_back(*tag);
  return out;
}
}  // namespace

std::vector<std::uint16_t> class_tags_of(const ClassTable& table,
                                         std::span<const std::string_view> names) {
  return tags_of(table, names);
}

std::vector<std::uint16_t> class_tags_of(const ClassTable& table,
                                         std::span<const std::string> names) {
  return tags_of(table, names);
}

}  // namespace quelmar
