/*
 * Reads archive values as plain C++ types, by field name or from a value already found. A missing
 * field, a null pointer or a value of another kind gives an empty result instead of an error, so
 * callers check one thing. The named lookups fetch the field first and then test its kind; the
 * number readers build on `number_of`.
 */
#include "quelmar/archive/field_values.hpp"

#include <cmath>

namespace quelmar {

std::optional<std::int64_t> field_element_id(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? element_id_of_value(*value) : std::nullopt;
}

std::optional<std::int64_t> positive_field_element_id(const Object& object, std::string_view name) {
  const auto id = field_element_id(object, name);
  // Zero and negative ids count as no id here, while `field_element_id` passes them on.
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

const std::string* text_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* text = value ? value->get_if<av::Str>() : nullptr;
  // Points into the object's own value, so it must not outlive the object or a change to that
  // field.
  return text ? &text->value : nullptr;
}

std::optional<bool> bool_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* flag = value ? value->get_if<av::Bool>() : nullptr;
  if (!flag) return std::nullopt;
  return flag->value;
}

std::optional<double> number_of(const ArchiveValue& value) {
  // A double holds integers exactly only up to 2^53; larger ones may be rounded.
  if (const auto* i = value.get_if<av::Int>()) return static_cast<double>(i->value);
  if (const auto* f = value.get_if<av::F32>()) return static_cast<double>(f->value);
  if (const auto* d = value.get_if<av::F64>()) return d->value;
  return std::nullopt;
}

std::optional<double> number_of(const ArchiveValue* value) {
  return value ? number_of(*value) : std::nullopt;
}

std::optional<double> finite_number(const ArchiveValue& value) {
  const auto number = number_of(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<std::int64_t> int_of(const ArchiveValue* value) {
  const auto* i = value ? value->get_if<av::Int>() : nullptr;
  return i ? std::optional<std::int64_t>(i->value) : std::nullopt;
}

std::optional<std::size_t> list_item_count(const ArchiveValue* value) {
  if (!value) return std::nullopt;
  // An empty list gives 0, which differs from the empty result for a value that is no list.
  if (const auto* list = value->get_if<av::List>()) return list->items.size();
  if (const auto* numbers = value->get_if<av::Numbers>()) return numbers->size();
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> archive_list_to_bytes(
    std::span<const ArchiveValue> items) {
  // One unfit item discards all bytes gathered so far, while an empty input gives an empty vector.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(items.size());
  for (const ArchiveValue& item : items) {
    const auto* number = item.get_if<av::Int>();
    // Compared as unsigned, so a negative value is out of range too.
    if (!number || static_cast<std::uint64_t>(number->value) > 0xFF) return std::nullopt;
    // Lossless after the check above: 255 is kept, 256 and -1 have already returned.
    bytes.push_back(static_cast<std::uint8_t>(number->value));
  }
  return bytes;
}

}  // namespace quelmar
