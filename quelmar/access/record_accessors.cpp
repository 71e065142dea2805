/*
 * Answers questions about one decoded record by following its object list and, for each object, a
 * flat list of pointer targets. A field's targets are found by counting the pointers in the fields
 * before it, and the lookups for single targets, cells and instance infos build on that count.
 * Root checks compare the stored family and element ids with the expected ones. Returned object
 * pointers refer into the record, so they hold only while the record and its object list stay in
 * place.
 */
#include "quelmar/access/record_accessors.hpp"

namespace quelmar {

namespace {

// Null covers a target that was not decoded too, since such a position lies outside the list.
const Object* object_at_position(const DecodedRecord& record, std::uint64_t position) {
  return position < record.objects.size() ? &record.objects[position].object : nullptr;
}

// Appends the target entries of every field `name` that holds pointers;
// each field owns the next run of the object's target list.
void append_field_entries(const DecodedRecord& record, std::uint64_t position,
                          std::string_view name, std::vector<std::uint64_t>& out) {
  // Objects and target lists are parallel by position but are separate lists, so the position is
  // checked against both.
  if (position >= record.objects.size() || position >= record.pointer_targets.size()) return;
  const auto& targets = record.pointer_targets[position];
  if (targets.empty()) return;
  std::uint64_t offset = 0;
  for (const ObjectField& f : record.objects[position].object.fields) {
    const std::uint64_t count = f.value.count_pointers();
    // Testing the offset first keeps the unsigned subtraction from wrapping, and comparing with
    // the remainder avoids a sum that could overflow. With two targets and an offset of 1, a field
    // of two pointers is skipped whole.
    if (count != 0 && f.name_text() == name && offset <= targets.size() &&
        count <= targets.size() - offset)
      out.insert(out.end(), targets.begin() + static_cast<std::ptrdiff_t>(offset),
                 targets.begin() + static_cast<std::ptrdiff_t>(offset + count));
    // Advances for fields of other names as well, and for skipped ones, since each has its own
    // run. If one pointer comes before a field of two, that field owns entries 1 and 2.
    offset += count;
  }
}

// Counts entries, not distinct objects: the same position listed twice gives none. A single entry
// outside the record still gives a result, with a null object.
std::optional<PointedObject> only_entry(const DecodedRecord& record,
                                        const std::vector<std::uint64_t>& entries) {
  if (entries.size() != 1) return std::nullopt;
  return PointedObject{entries.front(), object_at_position(record, entries.front())};
}

}  // namespace

bool class_named(const ClassTable& table, std::uint16_t tag, std::string_view name) {
  // Must come before the subtraction, which would turn a smaller tag into a huge index.
  if (tag < kFirstClassTag) return false;
  const std::size_t index = tag - kFirstClassTag;
  return index < table.classes.size() && table.classes.name_of(index) == name;
}

const Object* project_owned_root(const DecodedRecord& record, std::int64_t expected_id) {
  const Object* root = record.root();
  if (!root) return nullptr;
  const ArchiveValue* fam = root->field("m_famId");
  if (!fam || element_id_of_value(*fam) != std::optional<std::int64_t>(-1)) return nullptr;
  const ArchiveValue* id = root->field("m_id");
  if (!id || element_id_of_value(*id) != std::optional<std::int64_t>(expected_id)) return nullptr;
  return root;
}

const Object* document_owned_root(const DecodedRecord& record, std::int64_t expected_id,
                                  bool family_document) {
  if (!family_document) return project_owned_root(record, expected_id);
  const Object* root = record.root();
  if (!root) return nullptr;
  const ArchiveValue* fam = root->field("m_famId");
  const auto family = fam ? element_id_of_value(*fam) : std::nullopt;
  // Lets through -1 and every positive id: -1 and 7 pass, 0 and -2 do not. In a family document -1
  // is therefore still accepted.
  if (!family || (*family != -1 && *family <= 0)) return nullptr;
  const ArchiveValue* id = root->field("m_id");
  if (!id || element_id_of_value(*id) != std::optional<std::int64_t>(expected_id)) return nullptr;
  return root;
}

std::vector<std::uint64_t> field_pointer_entries(const DecodedRecord& record,
                                                 std::uint64_t position, std::string_view name) {
  std::vector<std::uint64_t> out;
  append_field_entries(record, position, name, out);
  return out;
}

std::optional<PointedObject> single_field_pointer_target(const DecodedRecord& record,
                                                         std::uint64_t position,
                                                         std::string_view name) {
  return only_entry(record, field_pointer_entries(record, position, name));
}

const Object* unique_named_object(const DecodedRecord& record, std::string_view name) {
  const std::vector<std::uint64_t> targets = record.field_pointer_targets(0, name);
  if (targets.size() != 1 || targets.front() >= record.objects.size()) return nullptr;
  return &record.objects[targets.front()].object;
}

std::optional<PointedObject> unique_cell_of_class(const DecodedRecord& record,
                                                  const ClassTable& table,
                                                  std::string_view class_name) {
  const auto list = single_field_pointer_target(record, 0, "m_cellList");
  // The object is tested for null first because the single target may lie outside the record.
  if (!list || !list->object || !class_named(table, list->object->tag, "CellList"))
    return std::nullopt;
  std::optional<PointedObject> found;
  for (const std::uint64_t position : field_pointer_entries(record, list->position, "m_cells")) {
    const Object* cell = object_at_position(record, position);
    // Entries outside the record and cells of other classes are passed over, so they don't spoil
    // uniqueness.
    if (!cell || !class_named(table, cell->tag, class_name)) continue;
    if (found) return std::nullopt;  // a second cell of the class: not unique
    found = PointedObject{position, cell};
  }
  return found;
}

std::vector<const Object*> wall_cutout_steps(const DecodedRecord& record, const ClassTable& table) {
  std::vector<const Object*> out;
  for (const ObjectEntry& entry : record.objects)
    if (class_named(table, entry.object.tag, "WallCutoutGStep")) out.push_back(&entry.object);
  return out;
}

std::vector<std::uint64_t> component_ref_instance_infos(const DecodedRecord& record,
                                                        const ClassTable& table) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t position = 0; position < record.objects.size(); ++position)
    if (class_named(table, record.objects[position].object.tag, "GComponentRef"))
      append_field_entries(record, position, "m_instanceInfo", out);
  return out;
}

}  // namespace quelmar
