/*
 * Writes one parameter value into a decoded parameter set, and supplies the helpers that read an
 * entry's id, build the stored value and print it for labels. A write first looks for the entry
 * whose id matches and replaces its value in place, if the kinds agree. With no match, it copies
 * the first entry, gives the copy the new value and id, and inserts it where the id order puts it.
 * Each refusal is returned before the caller's fields are changed.
 */
#include "quelmar/writeback/param_value_writer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

const ArchiveValue* last_field(const Object& object, std::string_view name) {
  // Scans backwards so that the last of several fields with one name wins. The id reader depends
  // on this, while the writing code below takes the first match.
  for (auto it = object.fields.rbegin(); it != object.fields.rend(); ++it)
    if (it->name_text() == name) return &it->value;
  return nullptr;
}

ArchiveValue* first_field(Object& object, std::string_view name) {
  for (ObjectField& f : object.fields)
    if (f.name_text() == name) return &f.value;
  return nullptr;
}

ArchiveValue* first_field(FieldList& fields, std::string_view name) {
  for (ObjectField& f : fields)
    if (f.name_text() == name) return &f.value;
  return nullptr;
}

bool same_kind(const ArchiveValue& stored, const ParamWriteValue& value) {
  switch (value.index()) {
    // The cases follow the order of alternatives in ParamWriteValue; reordering that variant would
    // silently pair the wrong kinds here and in archive_value_of.
    case 0: return stored.is<av::Str>();
    case 1: return stored.is<av::Int>();
    default: return stored.is<av::F64>();
  }
}

// Consecutive ids strictly increase; an entry without an id may come first
// in a pair, never second.
bool ordered_by_param_id(const ListItems& entries) {
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const auto a = parameter_entry_param_id(entries[i - 1]);
    const auto b = parameter_entry_param_id(entries[i]);
    // Equal ids also count as unordered: [3, 3] fails, and so does [3, none], while [none, 3]
    // passes.
    if (!b || (a && *a >= *b)) return false;
  }
  return true;
}

}  // namespace

std::string param_write_value_debug(const ParamWriteValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return fmt::format("Int({})", *i);
  if (const auto* d = std::get_if<double>(&value)) return fmt::format("Double({})", *d);
  std::string out = "Text(\"";
  for (const char c : std::get<std::string>(value)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        else
          out += c;
    }
  }
  return out + "\")";
}

ArchiveValue archive_value_of(const ParamWriteValue& value) {
  switch (value.index()) {
    case 0: return av::Str{std::get<0>(value)};
    case 1: return av::Int{std::get<1>(value)};
    default: return av::F64{std::get<2>(value)};
  }
}

std::optional<std::int64_t> parameter_entry_param_id(const ArchiveValue& entry) {
  const auto* obj = entry.get_if<av::Obj>();
  const ArchiveValue* param = obj ? last_field(*obj, "m_paramId") : nullptr;
  const auto* param_obj = param ? param->get_if<av::Obj>() : nullptr;
  const ArchiveValue* id = param_obj ? last_field(*param_obj, "m_id") : nullptr;
  const auto* id_obj = id ? id->get_if<av::Obj>() : nullptr;
  if (!id_obj) return std::nullopt;
  const ArchiveValue* number = last_field(*id_obj, "m_id64");
  // The fallback applies only when "m_id64" is absent. If it is present but not an Int, the entry
  // has no id.
  if (!number) number = last_field(*id_obj, "m_id");
  const auto* i = number ? number->get_if<av::Int>() : nullptr;
  if (!i) return std::nullopt;
  return i->value;
}

std::expected<void, std::string> set_parameter_value_in_set(FieldList& fields,
                                                            const ParamWriteValue& value,
                                                            std::int64_t param_id) {
  ArchiveValue* set = first_field(fields, "m_paramSet");
  auto* list = set ? set->get_if<av::List>() : nullptr;
  if (!list) return std::unexpected(std::string("parameter set without m_paramSet"));

  for (ArchiveValue& entry : list->items) {
    // An entry without an id compares unequal to every number, so it is skipped. A match proves
    // the entry is an Obj, which is why the next line dereferences without a check.
    if (parameter_entry_param_id(entry) != param_id) continue;
    ArchiveValue* stored = first_field(*entry.get_if<av::Obj>(), "m_value");
    if (!stored) return std::unexpected(std::string("entry without m_value"));
    if (!same_kind(*stored, value))
      return std::unexpected(std::string("value type differs from the stored one"));
    *stored = archive_value_of(value);
    return {};
  }

  const auto no_template = [] {
    return std::unexpected(
        std::string("parameter not set on this element (empty set, no template to add it)"));
  };
  if (list->items.empty() || !list->items.front().is<av::Obj>()) return no_template();
  // Work on a copy, so that a failed id replacement below leaves the list as it was.
  ArchiveValue added = list->items.front();
  for (ObjectField& f : added.get_if<av::Obj>()->fields) {
    if (f.name_text() == "m_value") {
      f.value = archive_value_of(value);
    } else if (f.name_text() == "m_paramId") {
      auto done = replace_element_id_in_value(f.value, param_id);
      if (!done) return std::unexpected(std::move(done.error()));
    }
  }
  auto at = list->items.end();
  if (ordered_by_param_id(list->items)) {
    // Insert before the first larger id: adding -1001000 to [-1001007, -1001006, 7] lands at index
    // 2. Entries without an id are passed over, and if no id is larger the position stays at the
    // end.
    at = std::find_if(list->items.begin(), list->items.end(), [&](const ArchiveValue& e) {
      const auto id = parameter_entry_param_id(e);
      return id && *id > param_id;
    });
  }
  list->items.insert(at, std::move(added));
  return {};
}

}  // namespace quelmar
