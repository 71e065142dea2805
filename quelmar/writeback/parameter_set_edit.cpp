/*
 * Puts one parameter entry into a value-set object of a decoded record, and turns a record that
 * gained an object back into bytes. parameter_set_archive_edit follows the root's pointer field to
 * the set, or has create_value_set append one, then builds the first entry itself or hands a
 * filled list to set_parameter_value_in_set. These edits touch the in-memory record alone, whose
 * objects, slots, children and pointer targets have to stay in step. reencode_parameter_archive
 * later walks that record from position 0, renumbers its indices, encodes it and checks the bytes
 * by decoding them again.
 */
#include "quelmar/writeback/parameter_set_edit.hpp"

#include <algorithm>
#include <deque>

#include <fmt/format.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"

namespace quelmar {
namespace {

// An owning pointer or weak reference to an object written without an index.
constexpr std::uint32_t kNoArchiveIndex = 0xFFFFFFFF;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// A tag below kFirstClassTag gives null without asking the table, just as a tag without a class
// does; the callers turn both into a refusal.
const ClassDef* class_of(const ClassTable& table, std::uint16_t tag) {
  return tag < kFirstClassTag ? nullptr : table.class_def(tag);
}

// The value-set object of an existing, non-null pointer field: the target of
// the field's first owning pointer, counted along the root's pointers.
std::optional<std::uint64_t> first_pointer_target(const DecodedRecord& record,
                                                  std::size_t field_index) {
  const Object& root = record.objects.front().object;
  // The root's targets lie in one flat list, so a field's place in it is the number of pointers in
  // the fields before it. With one pointer in an earlier field, the target is entry 1.
  std::size_t before = 0;
  for (std::size_t i = 0; i < field_index; ++i) before += root.fields[i].value.count_pointers();
  // Without this check a field holding no owning pointer would be given the target that belongs to
  // a later field.
  if (root.fields[field_index].value.count_pointers() == 0) return std::nullopt;
  if (record.pointer_targets.empty() || before >= record.pointer_targets.front().size())
    return std::nullopt;
  const std::uint64_t target = record.pointer_targets.front()[before];
  // The bounds check lets the caller index record.objects with the result directly.
  if (target == kNoPosition || target >= record.objects.size()) return std::nullopt;
  return target;
}

// Turns a field name into the class name to look up: "m_pParamValueSetInt" becomes
// "ParamValueSetInt".
std::string strip_pointer_prefix(std::string_view field_name) {
  while (field_name.starts_with("m_p")) field_name.remove_prefix(3);
  return std::string(field_name);
}

// Creates the value-set object the root's field `field_index` will point at;
// the record changes only once every check passed.
std::expected<std::uint64_t, std::string> create_value_set(const ClassTable& table,
                                                           DecodedRecord& record,
                                                           std::size_t field_index) {
  Object& root = record.objects.front().object;
  const std::string class_name = strip_pointer_prefix(root.fields[field_index].name_text());
  const auto tag = table.tag_of(class_name);
  if (!tag) return refuse(fmt::format("missing native class {}", class_name));
  const ClassDef* set_class = class_of(table, *tag);
  if (!set_class) return refuse("missing parameter set");
  const std::optional<ClassLineage> lineage = table.lineage_of(*tag);
  // The object is built with this one field; inherited fields would have no
  // value to write.
  if (set_class->fields.size() != 1 || !lineage || lineage->total_fields != 1)
    return refuse("unknown parameter set layout");
  if (set_class->fields.front().name_text() != "m_paramSet")
    return refuse("unknown parameter collection");

  // Takes the highest index in use, not the number of objects, because indices may be sparse.
  // Indices 2, 3, 4 and 5 give 6 for the new set; with no indexed object at all, counting starts
  // from the root's index.
  std::optional<std::uint32_t> top;
  for (const ObjectEntry& e : record.objects)
    if (e.index) top = std::max(top.value_or(0), *e.index);
  const std::uint32_t highest = top.value_or(record.root_index);
  // 0xFFFFFFFF marks an object written without an index, so it cannot be
  // handed out either.
  if (highest >= kNoArchiveIndex - 1) return refuse("too many object references");
  const std::uint32_t new_index = highest + 1;

  // The field is still null and owns nothing, so the new set belongs right after the objects owned
  // through the earlier fields.
  std::size_t owned_before = 0;
  for (std::size_t i = 0; i < field_index; ++i)
    owned_before += root.fields[i].value.count_pointers();
  const std::size_t root_owned = record.children.empty() ? 0 : record.children.front().size();
  // The insertion below happens at offset owned_before, which would lie past the end of a shorter
  // list.
  if (root_owned < owned_before) return refuse("incomplete root ownership table");
  // A decoded record lists every owning pointer's target; keep that list in
  // step so that later lookups of the root's fields still find their targets.
  const bool tracks_targets = record.pointer_targets.size() == record.objects.size();
  if (tracks_targets && record.pointer_targets.front().size() < owned_before)
    return refuse("incomplete root ownership table");

  const std::uint64_t position = record.objects.size();
  // A record whose decoding stopped at extensible storage keeps bytes that
  // may refer to archive indices after the root's: a new set takes no index
  // there (the file's own sets are written that way too), so no later index
  // moves and those bytes can be put back unchanged.
  const bool unindexed = record.stopped_at_blob;
  // The root has to be written before the push_back below: `root` refers into record.objects, and
  // growing that vector may move its elements.
  root.fields[field_index].value = av::Ptr{unindexed ? kNoArchiveIndex : new_index, *tag};
  Object set;
  set.tag = *tag;
  set.fields.push_back({set_class->fields.front().name, av::List{}});
  record.objects.push_back(
      {unindexed ? std::nullopt : std::optional<std::uint32_t>(new_index), std::move(set)});
  // An unindexed set gets no slot, since there is no index by which it could be looked up.
  if (!unindexed) set_slot(record.slots, new_index, position);
  // Sizes the table to one list per object that was there before the set. The root's list then
  // exists even if the table was empty, and the emplace_back below lands at the new set's
  // position.
  record.children.resize(position);
  auto& children = record.children.front();
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(owned_before), position);
  record.children.emplace_back();
  if (tracks_targets) {
    auto& targets = record.pointer_targets.front();
    targets.insert(targets.begin() + static_cast<std::ptrdiff_t>(owned_before), position);
    record.pointer_targets.emplace_back();
  }
  return position;
}

}  // namespace

// Depends on the order of the alternatives in ParamWriteValue: text is 0, integer is 1 and
// whatever follows counts as floating. Reordering the variant would select the wrong set without
// an error.
std::string_view value_set_field_of(const ParamWriteValue& value) {
  switch (value.index()) {
    case 0: return "m_pParamValueSetAString";
    case 1: return "m_pParamValueSetInt";
    default: return "m_pParamValueSetDouble";
  }
}

NumbersOrRefusal parameter_set_archive_edit(const ClassTable& table, DecodedRecord& record,
                                            std::string_view value_set_field,
                                            const ParameterWrite& write) {
  if (record.objects.empty()) return refuse("record has no objects");
  const Object& root = record.objects.front().object;
  std::optional<std::size_t> field_index;
  // Searches from the end, so the last field wins when a name occurs twice.
  for (std::size_t i = root.fields.size(); i-- > 0;) {
    if (root.fields[i].name_text() == value_set_field) {
      field_index = i;
      break;
    }
  }
  if (!field_index) return refuse(fmt::format("element has no {}", value_set_field));

  std::uint64_t set_position = 0;
  const ArchiveValue& pointer = root.fields[*field_index].value;
  if (pointer.is<av::Ptr>()) {
    const auto target = first_pointer_target(record, *field_index);
    if (!target) return refuse("unresolved parameter set");
    set_position = *target;
  } else if (pointer.is<av::Null>()) {
    // From here on the record contains the new, still empty set, also when building its entry is
    // refused further down.
    auto created = create_value_set(table, record, *field_index);
    if (!created) return std::unexpected(std::move(created.error()));
    set_position = *created;
  } else {
    return refuse("unsupported parameter set pointer");
  }

  // Looked up only now because create_value_set may have moved the objects; `root` and `pointer`
  // from above must not be used after that call.
  Object& set = record.objects[set_position].object;
  ArchiveValue* entries = nullptr;
  for (auto it = set.fields.rbegin(); it != set.fields.rend(); ++it) {
    if (it->name_text() == "m_paramSet") {
      entries = &it->value;
      break;
    }
  }
  const auto* list = entries ? entries->get_if<av::List>() : nullptr;
  // An empty list gets its first entry from the class that the schema names for "m_paramSet". A
  // list with entries, and a set without such a list, go to set_parameter_value_in_set.
  if (list && list->items.empty()) {
    const ClassDef* set_class = class_of(table, set.tag);
    const FieldDef* def = nullptr;
    if (set_class) {
      // There is no break, so the last field of that name counts, in agreement with the backward
      // search above.
      for (const FieldDef& f : set_class->fields)
        if (f.name_text() == "m_paramSet") def = &f;
    }
    if (!def || !def->class_ref) return refuse("missing parameter entry class");
    auto entry = new_parameter_entry(table, *def->class_ref, write);
    if (!entry) return std::unexpected(std::move(entry.error()));
    av::List one;
    one.items.emplace_back(std::move(*entry));
    *entries = std::move(one);
  } else {
    auto done = set_parameter_value_in_set(set.fields, write.value, write.parameter_id);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  // Entries are embedded in the set and have no position of their own, so the set stands for the
  // change.
  return std::vector<std::uint64_t>{set_position};
}

std::expected<Object, std::string> new_parameter_entry(const ClassTable& table,
                                                       std::uint16_t entry_tag,
                                                       const ParameterWrite& write) {
  const ClassDef* entry_class = class_of(table, entry_tag);
  if (!entry_class) return refuse("missing parameter class");
  Object entry;
  entry.tag = entry_tag;
  // Fields are added in the order of the class, which may put "m_value" before or after
  // "m_paramId". An unknown field is refused because there is no value to give it.
  for (const FieldDef& def : entry_class->fields) {
    const std::string& name = def.name_text();
    if (name == "m_value") {
      // The value is not measured against the field's type here: an integer too wide for a 32-bit
      // field passes and is refused when the object is encoded.
      entry.fields.push_back({def.name, archive_value_of(write.value)});
    } else if (name == "m_paramId") {
      if (!def.class_ref) return refuse("missing parameter ID class");
      auto id = new_element_id_object(table, *def.class_ref, write.parameter_id, 0);
      if (!id) return std::unexpected(std::move(id.error()));
      entry.fields.push_back({def.name, ArchiveValue(std::move(*id))});
    } else {
      return refuse(fmt::format("unknown parameter field {}", name));
    }
  }
  return entry;
}

std::expected<Object, std::string> new_element_id_object(const ClassTable& table, std::uint16_t tag,
                                                         std::int64_t id, int depth) {
  // Depths 0, 1 and 2 are accepted, so ElementId over Identifier uses two of three levels. The
  // limit also ends the recursion for a class that refers to itself.
  if (depth >= 3) return refuse("unknown ElementId nesting");
  const ClassDef* id_class = class_of(table, tag);
  if (!id_class) return refuse("missing ElementId definition");
  if (id_class->fields.size() != 1) return refuse("unknown ElementId storage");
  const FieldDef& def = id_class->fields.front();
  if (def.name_text() != "m_id" && def.name_text() != "m_id64")
    return refuse("unknown ElementId field");
  Object out;
  out.tag = tag;
  // A field that names a class holds another id object; one that names none holds the number
  // itself and ends the nesting.
  if (def.class_ref) {
    auto inner = new_element_id_object(table, *def.class_ref, id, depth + 1);
    if (!inner) return std::unexpected(std::move(inner.error()));
    out.fields.push_back({def.name, ArchiveValue(std::move(*inner))});
  } else {
    out.fields.push_back({def.name, av::Int{id}});
  }
  return out;
}

// Works in place and stops at the first failure, leaving the indices before it already rewritten,
// so pass a copy if the original matters. Each index is looked up once, which lets a map swap two
// numbers.
std::expected<void, std::string> remap_archive_indices(
    ArchiveValue& value, const std::map<std::uint32_t, std::uint32_t>& map) {
  const auto remap = [&](std::uint32_t& index) -> std::expected<void, std::string> {
    if (index == kNoArchiveIndex) return {};
    const auto it = map.find(index);
    if (it == map.end()) return refuse("unresolved reference");
    index = it->second;
    return {};
  };
  if (auto* p = value.get_if<av::Ptr>()) return remap(p->index);
  if (auto* r = value.get_if<av::Ref>()) return remap(r->index);
  if (auto* list = value.get_if<av::List>()) {
    for (ArchiveValue& item : list->items) {
      auto done = remap_archive_indices(item, map);
      if (!done) return done;
    }
  } else if (auto* obj = value.get_if<av::Obj>()) {
    for (ObjectField& f : obj->fields) {
      auto done = remap_archive_indices(f.value, map);
      if (!done) return done;
    }
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> reencode_parameter_archive(
    const ClassTable& table, const DecodedRecord& record) {
  if (record.objects.empty()) return refuse("edited parameter archive has no objects");
  // The objects do not cover what lies behind the point where decoding stopped, so a body written
  // from them would lose those bytes.
  if (record.error || record.stopped_at_blob)
    return refuse("cannot add a parameter set to a partially decoded record");
  // The decoder refuses such roots too; the numbering below starts above it.
  if (record.root_index > kMaxRootIndex)
    return refuse(fmt::format("root index {} too large", record.root_index));
  const std::size_t count = record.objects.size();

  std::map<std::uint32_t, std::uint64_t> position_of;
  // If two objects share an index, emplace keeps the first position. No pointer can then reach the
  // second one, and the count after the walk refuses the record.
  for (std::size_t p = 0; p < count; ++p)
    if (record.objects[p].index) position_of.emplace(*record.objects[p].index, p);
  std::map<std::uint32_t, std::uint32_t> renumber;
  // With root index 2, the indices 0, 1 and 2 map to themselves and the first new number is 3. The
  // limit checked above also keeps this 32-bit counter from wrapping, which would make the loop
  // endless.
  for (std::uint32_t i = 0; i <= record.root_index; ++i) renumber.emplace(i, i);
  std::uint64_t next_index = std::uint64_t{record.root_index} + 1;

  // The decoder numbers objects in the order it meets their indices, walking
  // the objects breadth-first and each object's pointers in field order; the
  // same walk here gives the numbers it will expect.
  std::vector<std::uint64_t> order;
  order.reserve(count);
  std::vector<bool> visited(count, false);
  std::deque<std::uint64_t> queue{0};
  // Objects are marked when queued, not when taken out, so one reached by several pointers or
  // through a cycle is written once.
  visited[0] = true;
  std::vector<PointerEntry> pointers;
  while (!queue.empty()) {
    const std::uint64_t at = queue.front();
    queue.pop_front();
    order.push_back(at);
    pointers.clear();
    for (const ObjectField& f : record.objects[at].object.fields)
      f.value.collect_pointer_entries(pointers);
    const PositionList no_children;
    // The list matters just for pointers without an index; a record whose pointers are all indexed
    // can do without it.
    const auto& owned = at < record.children.size() ? record.children[at] : no_children;
    std::size_t cursor = 0;
    for (const PointerEntry e : pointers) {
      const std::uint32_t index = pointer_entry_index(e);
      const bool owning = pointer_entry_owning(e);
      std::optional<std::uint64_t> target;
      if (index == kNoArchiveIndex) {
        if (!owning) continue;
        // Nothing but order links an unindexed pointer to its object: it takes the next owned
        // object that has no index. Owned objects with an index are passed over, as their pointers
        // find them through position_of.
        while (cursor < owned.size() &&
               (owned[cursor] >= count || record.objects[owned[cursor]].index))
          ++cursor;
        if (cursor == owned.size()) return refuse("missing owned object");
        target = owned[cursor++];
      } else {
        // Weak references take numbers too, since the decoder counts an index wherever it first
        // meets it. One that points to no object is numbered as well and left to the decoding
        // below.
        if (!renumber.contains(index)) {
          if (next_index >= kNoArchiveIndex) return refuse("too many object references");
          renumber.emplace(index, static_cast<std::uint32_t>(next_index++));
        }
        if (!owning) continue;
        const auto it = position_of.find(index);
        if (it == position_of.end()) return refuse("missing owned object");
        target = it->second;
      }
      if (!visited[*target]) {
        visited[*target] = true;
        queue.push_back(*target);
      }
    }
  }
  // A shorter walk means that some object would silently be missing from the body.
  if (order.size() != count) return refuse("unreferenced object in edited parameter archive");

  struct Written {
    std::uint64_t start;
    std::uint16_t tag;
    std::uint64_t end;
  };
  std::vector<Written> written;
  written.reserve(count);
  // The first two bytes hold the root's class tag, which is why decoding starts at offset 2.
  std::vector<std::uint8_t> body(2);
  const std::uint16_t root_tag = record.objects.front().object.tag;
  store_u16le(body.data(), root_tag);
  const OverrideLengths none;
  for (const std::uint64_t p : order) {
    // The record is const and remapping works in place, so the indices are changed in a copy.
    Object copy = record.objects[p].object;
    for (ObjectField& f : copy.fields) {
      auto done = remap_archive_indices(f.value, renumber);
      if (!done) return std::unexpected(std::move(done.error()));
    }
    const std::uint64_t start = body.size();
    EncodeContext ctx{table, none, body};
    auto done = encode_object(ctx, copy);
    if (!done) return std::unexpected(std::move(done.error()));
    written.push_back({start, copy.tag, body.size()});
  }

  const DecodedRecord back = decode_record(table, none, body, 2, root_tag, record.root_index);
  if (back.error)
    return refuse(
        fmt::format("edited parameter archive at {}: {}", back.error->at, back.error->msg));
  // The equal object count checked here is what allows the loop below to index back.objects by k.
  if (back.end != body.size() || back.objects.size() != written.size() || back.stopped_at_blob) {
    return refuse(fmt::format("edited parameter archive has {} of {} objects and {} of {} bytes",
                              back.objects.size(), written.size(), back.end, body.size()));
  }
  for (std::size_t k = 0; k < written.size(); ++k) {
    const Object& got = back.objects[k].object;
    const Written& w = written[k];
    if (got.tag != w.tag)
      return refuse(fmt::format("edited parameter archive differs at byte {}", w.start));
    auto again = encode_object_to_vec(table, none, got);
    if (!again) return std::unexpected(std::move(again.error()));
    // The range has both ends given, so a difference in length counts as a difference too.
    if (!std::equal(again->begin(), again->end(),
                    body.begin() + static_cast<std::ptrdiff_t>(w.start),
                    body.begin() + static_cast<std::ptrdiff_t>(w.end)))
      return refuse(fmt::format("edited parameter archive differs at byte {}", w.start));
  }
  return body;
}

}  // namespace quelmar
