/*
 * Works on single objects of a record, in encoded or decoded form. The probe walks a class's
 * lineage through the encoded bytes and stops behind the wanted field; it moves the caller's
 * cursor, so the position left behind is part of its result. The other two functions take decoded
 * objects, one rewriting a placement in place, the other cutting a piece out of a nested text.
 */
#include "quelmar/access/field_operations.hpp"

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"

namespace quelmar {

std::expected<std::optional<ArchiveValue>, DecodeError> probe_field_value(ArchiveCursor& cursor,
                                                                          std::uint16_t tag,
                                                                          std::string_view name,
                                                                          BlockArena* arena) {
  const ClassTable& table = cursor.table;
  // Tags below kFirstClassTag are not looked up at all. Both they and tags without a lineage end
  // in an empty value, not an error, with the cursor where it was.
  const std::optional<ClassLineage> lineage =
      tag >= kFirstClassTag ? table.lineage_of(tag) : std::nullopt;
  if (!lineage) return std::optional<ArchiveValue>();
  for (const std::uint16_t class_tag : lineage->ancestry) {
    // A stored base reference can name a built-in tag, which has no field
    // list: nothing after it can be located, as in the object decoder.
    const ClassDef* def = table.class_def(class_tag);
    if (!def)
      return std::unexpected(
          DecodeError{cursor.position, fmt::format("unknown class tag {:#x}", class_tag)});
    for (const FieldDef& field : def->fields) {
      // The fields before the one asked for are only stepped over: built,
      // their values (strings, lists, embedded objects) were most of a
      // probe's work, and dropped at once.
      if (field.name_text() != name) {
        // A field is located only by where the one before it ended, so a skip has to advance the
        // position exactly as far as a decode would.
        auto skipped = skip_field_value(table, cursor.overrides, cursor.data, cursor.position,
                                        field, cursor.depth);
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        continue;
      }
      auto value = decode_field_value(table, cursor.overrides, cursor.data, cursor.position, field,
                                      cursor.depth, arena);
      if (!value) return std::unexpected(std::move(value.error()));
      return std::optional<ArchiveValue>(std::move(*value));
    }
    // A class's raw bytes lie behind its own fields and before the next class's. With 8 bytes of
    // base fields and an override of 3, the derived fields start at 11. A field found above
    // returns before this step, so its class's raw bytes stay unread.
    if (const auto raw = cursor.overrides.find(class_tag); raw != cursor.overrides.end()) {
      auto skipped = cursor.take(raw->second);
      if (!skipped) return std::unexpected(std::move(skipped.error()));
    }
  }
  return std::optional<ArchiveValue>();
}

std::expected<void, std::string> write_instance_transform(Object& instance_info,
                                                          const Matrix3& rows,
                                                          const std::array<double, 3>& origin) {
  ArchiveValue* trf_value = instance_info.field("m_Trf");
  auto* trf = trf_value ? trf_value->get_if<av::Obj>() : nullptr;
  if (!trf) return std::unexpected("InstanceInfo without m_Trf");
  ArchiveValue* matrix_value = trf->field("m_3x3");
  auto* matrix = matrix_value ? matrix_value->get_if<av::List>() : nullptr;
  if (!matrix || matrix->items.size() != 3) return std::unexpected("unexpected m_3x3");
  // May be null here; is_point refuses null, so a missing origin is reported as a bad point.
  ArchiveValue* origin_value = trf->field("m_or");
  // Every point is checked before the first is written, so a refused
  // transform never leaves the placement half rewritten.
  const auto is_point = [](const ArchiveValue* v) {
    const auto* list = v ? v->get_if<av::List>() : nullptr;
    if (!list || list->items.size() != 3) return false;
    for (const ArchiveValue& item : list->items)
      if (!item.is<av::F64>()) return false;
    return true;
  };
  for (ArchiveValue& row : matrix->items)
    if (!is_point(&row)) return std::unexpected("unexpected point field");
  if (!is_point(origin_value)) return std::unexpected("unexpected point field");
  for (std::size_t i = 0; i < 3; ++i) {
    auto written = write_xyz_value(&matrix->items[i], rows[i]);
    if (!written) return written;
  }
  return write_xyz_value(origin_value, origin);
}

std::optional<std::string> object_type_id_suffix(const Object& object, std::string_view name,
                                                 std::string_view prefix) {
  const ArchiveValue* value = object.field(name);
  const auto* nested = value ? value->get_if<av::Obj>() : nullptr;
  const ArchiveValue* type_id = nested ? nested->field("m_typeId") : nullptr;
  const auto* text = type_id ? type_id->get_if<av::Str>() : nullptr;
  if (!text) return std::nullopt;
  const std::string_view id = text->value;
  // Has to come before the prefix test, which an empty text would fail, turning the empty answer
  // into none.
  if (id.empty()) return std::string();
  if (!id.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = id.substr(prefix.size());
  // Without a hyphen find gives npos and substr keeps the whole rest: "12-3" becomes "12",
  // "length" stays as it is.
  return std::string(rest.substr(0, rest.find('-')));
}

}  // namespace quelmar
