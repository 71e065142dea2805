/*
 * Swaps one element id for another inside decoded object trees, recursing through lists and
 * embedded objects and treating every other kind of value as a leaf. For a copied record, one pass
 * renews the id in fields with accepted names, then a second pass searches each object for the old
 * id and refuses the copy on a hit. The search has to follow the renewal, or the ordinary id
 * fields would themselves count as survivors. Separately, a single id value can be pointed
 * elsewhere by its shape alone, whatever id it held.
 */
#include "quelmar/writeback/id_renewal.hpp"

#include <algorithm>
#include <array>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"

namespace quelmar {
namespace {

// Names are compared exactly. The old id under any other name is left in place, which later makes
// `renew_ids_in_copied_objects` refuse the copy.
bool is_renewable_id_field(const std::string& name) {
  return name == "m_id" || name == "m_tag" || name == "m_id64" || name == "m_elementId";
}

// Recurses mutually with `has_field_named`: this half opens containers, the other compares names.
// A leaf has no fields, so it gives false.
bool value_has_field_named(const ArchiveValue& value, std::string_view name) {
  if (const auto* list = value.get_if<av::List>()) {
    return std::any_of(list->items.begin(), list->items.end(),
                       [&](const ArchiveValue& item) { return value_has_field_named(item, name); });
  }
  if (const auto* obj = value.get_if<av::Obj>()) {
    return std::any_of(obj->fields.begin(), obj->fields.end(),
                       [&](const ObjectField& f) { return has_field_named(f, name); });
  }
  return false;
}

void renew_in_fields(FieldList& fields, std::int64_t old_id, std::int64_t new_id,
                     std::uint64_t& count) {
  for (ObjectField& f : fields) {
    const auto* i = f.value.get_if<av::Int>();
    // Both value and name must match. Renewing 500 as 900 turns `m_id` = 500 into 900, while an
    // `Int` 500 under another name takes the else branch, where a bare `Int` is left alone.
    if (i && i->value == old_id && is_renewable_id_field(f.name_text())) {
      f.value = av::Int{new_id};
      ++count;
    } else {
      renew_id_fields(f.value, old_id, new_id, count);
    }
  }
}

bool fields_contain_int(const Object& object, std::int64_t n) {
  return std::any_of(object.fields.begin(), object.fields.end(),
                     [&](const ObjectField& f) { return contains_int(f.value, n); });
}

// The stored bytes of the object hold `id` as a 64-bit integer at any offset;
// this also finds an id kept in a field no name marks as one.
bool encoding_holds_id64(const ClassTable& table, const Object& object, std::int64_t id) {
  const OverrideLengths none;
  auto bytes = encode_object_to_vec(table, none, object);
  if (!bytes || bytes->size() < 8) return false;
  std::array<std::uint8_t, 8> needle{};
  // The id is searched in little-endian form, so 0x1234 becomes 34 12 followed by six zero bytes.
  // A chance match across neighbouring fields counts too and refuses the copy.
  store_u64le(needle.data(), static_cast<std::uint64_t>(id));
  return std::search(bytes->begin(), bytes->end(), needle.begin(), needle.end()) != bytes->end();
}

}  // namespace

bool contains_int(const ArchiveValue& value, std::int64_t n) {
  if (const auto* i = value.get_if<av::Int>()) return i->value == n;
  if (const auto* list = value.get_if<av::List>()) {
    return std::any_of(list->items.begin(), list->items.end(),
                       [&](const ArchiveValue& item) { return contains_int(item, n); });
  }
  if (const auto* obj = value.get_if<av::Obj>()) return fields_contain_int(*obj, n);
  return false;
}

bool has_field_named(const ObjectField& field, std::string_view name) {
  return field.name_text() == name || value_has_field_named(field.value, name);
}

void renew_id_fields(ArchiveValue& value, std::int64_t old_id, std::int64_t new_id,
                     std::uint64_t& count) {
  if (auto* list = value.get_if<av::List>()) {
    // An `Int` standing directly in a list has no field name, so it is never renewed here, though
    // `contains_int` still finds it.
    for (ArchiveValue& item : list->items) renew_id_fields(item, old_id, new_id, count);
  } else if (auto* obj = value.get_if<av::Obj>()) {
    renew_in_fields(obj->fields, old_id, new_id, count);
  }
}

NumbersOrRefusal renew_ids_in_copied_objects(const ClassTable& table,
                                             std::span<ObjectEntry> objects, std::int64_t old_id,
                                             std::int64_t new_id) {
  // One `m_id64` field at any depth of any object turns the byte search on for the whole record.
  const bool ids_64bit = std::any_of(objects.begin(), objects.end(), [](const ObjectEntry& e) {
    return std::any_of(e.object.fields.begin(), e.object.fields.end(),
                       [](const ObjectField& f) { return has_field_named(f, "m_id64"); });
  });
  std::vector<std::uint64_t> changed;
  for (std::size_t p = 0; p < objects.size(); ++p) {
    // The count restarts for each object, so a position is listed once however many fields
    // changed: counts 2, 0, 1 give {0, 2}.
    std::uint64_t count = 0;
    renew_in_fields(objects[p].object.fields, old_id, new_id, count);
    if (count != 0) changed.push_back(p);
  }
  for (const ObjectEntry& e : objects) {
    // With 64-bit ids the object's bytes are searched too, as Revit may keep
    // an id in a field of any name; the value search still runs there, so an
    // object the encoder refuses is not let through unsearched.
    const bool survives = fields_contain_int(e.object, old_id) ||
                          (ids_64bit && encoding_holds_id64(table, e.object, old_id));
    // If `new_id` equals `old_id`, a renewed field still matches here and the copy is refused.
    if (survives)
      return std::unexpected(
          std::string("the element id appears in a place the copy cannot renew"));
  }
  return changed;
}

std::expected<void, std::string> replace_element_id_in_value(ArchiveValue& value,
                                                             std::int64_t new_id) {
  const auto shape_error = [] {
    return std::unexpected(std::string("unexpected ElementId shape"));
  };
  auto* outer = value.get_if<av::Obj>();
  if (!outer) return shape_error();
  // The first match in field order wins, and the pointer refers into the object's own field list,
  // so writing through it changes the value.
  auto first_named = [](Object& o, auto&& wanted) -> ObjectField* {
    for (ObjectField& f : o.fields)
      if (wanted(f.name_text())) return &f;
    return nullptr;
  };
  ObjectField* id = first_named(*outer, [](const std::string& n) { return n == "m_id"; });
  auto* inner = id ? id->value.get_if<av::Obj>() : nullptr;
  if (!inner) return shape_error();
  ObjectField* slot =
      first_named(*inner, [](const std::string& n) { return n == "m_id" || n == "m_id64"; });
  auto* number = slot ? slot->value.get_if<av::Int>() : nullptr;
  if (!number) return shape_error();
  // The only write comes after every shape check: {"m_id": {"m_id64": 500}} with 900 becomes
  // {"m_id": {"m_id64": 900}}.
  number->value = new_id;
  return {};
}

}  // namespace quelmar
