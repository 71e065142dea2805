/*
 * Finds, and where possible removes, the references a decoded record makes to a given element. The
 * walks over nested values share one test, which recognises a reference by the class of its object
 * and reads the integer inside it. A read-only walk gathers the ids found, a second walk changes
 * the values in place, and a third looks for divided parts. The clean-up edit at the end runs the
 * changing walk first and the gathering walk after it, so what it reports rests on the record as
 * it then stands.
 */
#include "quelmar/writeback/element_references.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"

namespace quelmar {
namespace {

// A tag the table does not know gives false, so such an object is walked like an ordinary one.
bool is_element_id_object(const ClassTable& table, const Object& obj) {
  const ClassDef* def = table.class_def(obj.tag);
  return def && def->name == "ElementId";
}

// The id an element-id object names, and the identifier field holding it.
ArchiveValue* identifier_slot(Object& element_id) {
  ArchiveValue* id = element_id.field("m_id");
  if (!id) return nullptr;
  if (id->is<av::Int>()) return id;
  auto* inner = id->get_if<av::Obj>();
  if (!inner) return nullptr;
  // The id may sit one object deeper. A name that is missing or holds no integer falls through to
  // the next, and "m_id64" wins when both hold one.
  for (const char* name : {"m_id64", "m_id"}) {
    ArchiveValue* v = inner->field(name);
    if (v && v->is<av::Int>()) return v;
  }
  return nullptr;
}

std::optional<std::int64_t> named_id(const ClassTable& table, const ArchiveValue& value) {
  const auto* obj = value.get_if<av::Obj>();
  if (!obj || !is_element_id_object(table, *obj)) return std::nullopt;
  // The cast lets reading and detaching share one lookup; nothing is written through it here.
  ArchiveValue* slot = identifier_slot(const_cast<Object&>(*obj));
  if (!slot) return std::nullopt;
  return slot->get_if<av::Int>()->value;
}

void collect(const ClassTable& table, const ArchiveValue& value,
             const std::set<std::uint64_t>& wanted, std::set<std::uint64_t>& found) {
  if (auto id = named_id(table, value)) {
    // The sign is tested before the cast, since −1 would become 18446744073709551615 as an
    // unsigned id.
    if (*id > 0 && wanted.contains(static_cast<std::uint64_t>(*id)))
      found.insert(static_cast<std::uint64_t>(*id));
    // A reference is a leaf: even an unwanted one is not searched further.
    return;
  }
  if (const auto* list = value.get_if<av::List>()) {
    for (const ArchiveValue& item : list->items) collect(table, item, wanted, found);
  } else if (const auto* obj = value.get_if<av::Obj>()) {
    for (const ObjectField& f : obj->fields) collect(table, f.value, wanted, found);
  }
}

}  // namespace

std::vector<std::uint64_t> referenced_element_ids(const ClassTable& table,
                                                  const DecodedRecord& record,
                                                  const std::set<std::uint64_t>& wanted) {
  std::set<std::uint64_t> found;
  for (const ObjectEntry& entry : record.objects)
    for (const ObjectField& f : entry.object.fields) collect(table, f.value, wanted, found);
  return {found.begin(), found.end()};
}

bool detach_element_references(const ClassTable& table, ArchiveValue& value, std::int64_t id) {
  if (auto named = named_id(table, value)) {
    if (*named != id) return false;
    *identifier_slot(*value.get_if<av::Obj>()) = av::Int{-1};
    return true;
  }
  bool detached = false;
  if (auto* list = value.get_if<av::List>()) {
    const auto before = list->items.size();
    // Matching items go before the recursion below, which would otherwise set them to −1 and keep
    // them. With id 7, a list of references to 7, 9, 7 becomes just 9.
    erase_if(list->items, [&](const ArchiveValue& item) {
      const auto named = named_id(table, item);
      return named && *named == id;
    });
    detached = list->items.size() != before;
    // Unlike ||, |= still makes the call once something was detached, so later references are
    // reached too.
    for (ArchiveValue& item : list->items) detached |= detach_element_references(table, item, id);
  } else if (auto* obj = value.get_if<av::Obj>()) {
    for (ObjectField& f : obj->fields) detached |= detach_element_references(table, f.value, id);
  }
  return detached;
}

namespace {

// Declared ahead because the two functions call each other, one for objects and one for values.
bool divides(const ClassTable& table, const ArchiveValue& value, std::int64_t id);

bool object_divides(const ClassTable& table, const Object& obj, std::int64_t id) {
  if (is_element_id_object(table, obj)) return false;
  for (const ObjectField& f : obj.fields) {
    if (f.name_text() == "m_dividedElemId") {
      // The field may hold an element-id object or a bare integer. An empty result from named_id
      // never equals an id.
      if (named_id(table, f.value) == id) return true;
      if (const auto* v = f.value.get_if<av::Int>(); v && v->value == id) return true;
    }
    if (divides(table, f.value, id)) return true;
  }
  return false;
}

bool divides(const ClassTable& table, const ArchiveValue& value, std::int64_t id) {
  if (const auto* list = value.get_if<av::List>())
    return std::any_of(list->items.begin(), list->items.end(),
                       [&](const ArchiveValue& item) { return divides(table, item, id); });
  const auto* obj = value.get_if<av::Obj>();
  return obj && object_divides(table, *obj, id);
}

}  // namespace

bool divided_from(const ClassTable& table, const DecodedRecord& record, std::uint64_t id) {
  return std::any_of(record.objects.begin(), record.objects.end(), [&](const ObjectEntry& entry) {
    return object_divides(table, entry.object, static_cast<std::int64_t>(id));
  });
}

bool deleted_with_referenced_element(std::string_view class_name) {
  static constexpr std::array<std::string_view, 10> kClasses = {
      "Sketch",      "PartMaker",   "VarSketch",       "CurveElem",       "ModelCurve",
      "ContFooting", "SketchPlane", "LegendComponent", "LinearDimString", "RegenSplitterElem"};
  // The whole name must match, case included; a class derived from a listed one does not count.
  return std::find(kClasses.begin(), kClasses.end(), class_name) != kClasses.end();
}

std::string root_class_name(const ClassTable& table, std::span<const std::uint8_t> body) {
  // The tag is little-endian: bytes 05 01 give 261.
  if (body.size() < 2) return {};
  const ClassDef* def = table.class_def(load_u16le(body.data()));
  return def ? def->name : std::string();
}

RecordEditFn reference_cleanup_edit(std::string class_name, std::uint64_t deleted_id,
                                    std::uint64_t record_id, bool skip) {
  // Everything is captured by value because the returned function outlives this call.
  return [class_name = std::move(class_name), deleted_id, record_id, skip](
             const ClassTable& table, DecodedRecord& record) -> NumbersOrRefusal {
    std::vector<std::uint64_t> changed;
    if (skip) return changed;
    const auto id = static_cast<std::int64_t>(deleted_id);
    const std::set<std::uint64_t> wanted{deleted_id};
    for (std::uint64_t p = 0; p < record.objects.size(); ++p) {
      bool detached = false;
      for (ObjectField& f : record.objects[p].object.fields)
        detached |= detach_element_references(table, f.value, id);
      // Positions are ascending, and an object with several detached references is listed once.
      if (detached) changed.push_back(p);
    }
    // An incomplete record is refused even when no reference is found in it. The detaching above
    // has already changed the record by then.
    if (!referenced_element_ids(table, record, wanted).empty() || !record.complete()) {
      return std::unexpected(
          fmt::format("{} {} depends on it (delete or detach that first)", class_name, record_id));
    }
    return changed;
  };
}

}  // namespace quelmar
