#include "src/app/place_component/instance_sample.hpp"

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/file_record_classes.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

template <typename Map>
bool same_entry(const Map& a, const Map& b, ElementId key) {
  const auto in_a = a.find(key);
  const auto in_b = b.find(key);
  if ((in_a == a.end()) != (in_b == b.end())) return false;
  return in_a == a.end() || in_a->second == in_b->second;
}

// The type's record of the same class in both files, by name: the open
// keeps no class per record, so each file is asked for its own (the tags
// are places in each file's class table). Catalogues not read from a file
// are compared by the tags they were given.
bool same_record_class(const Model& open, const Model& sample, ElementId type_id) {
  if (open.source_file && sample.source_file)
    return file_record_class_name(open, type_id) == file_record_class_name(sample, type_id);
  return same_entry(open.catalog.geometry->class_tags, sample.catalog.geometry->class_tags,
                    type_id);
}

// What a catalogue holds of the type's record, the same in both files.
bool same_type_record(const quelmar::ModelGeometry& a, const quelmar::ModelGeometry& b,
                      ElementId type_id) {
  return a.types.contains(type_id) && b.types.contains(type_id) &&
         quelmar::same_fact(quelmar::find_type_family(a, type_id),
                            quelmar::find_type_family(b, type_id)) &&
         quelmar::same_fact(quelmar::find_name(a, type_id), quelmar::find_name(b, type_id)) &&
         same_entry(a.element_categories, b.element_categories, type_id) &&
         quelmar::same_fact(quelmar::find_type_params(a, type_id),
                            quelmar::find_type_params(b, type_id));
}

}  // namespace

std::expected<std::map<ElementId, SampleInstance>, std::string> sample_instances_by_level(
    const Model& open, const Model& sample, ElementId type_id) {
  const quelmar::ModelGeometry* mine = open.catalog.geometry.get();
  const quelmar::ModelGeometry* theirs = sample.catalog.geometry.get();
  if (open.rvt_version != sample.rvt_version || !mine || !theirs ||
      !same_type_record(*mine, *theirs, type_id) || !same_record_class(open, sample, type_id))
    return std::unexpected(std::string(
        tr("В образце нужен тот же загруженный тип из ревизии проекта того же выпуска Revit.")));
  std::map<ElementId, SampleInstance> by_level;
  // The elements run by id: a later one of a level replaces the earlier.
  for (const auto& [id, element] : sample.elements) {
    if (id <= 0 || element.type_id != type_id || !element.level) continue;
    if (theirs->type_id_of(id) != type_id) continue;
    const auto placed = theirs->movable.find(id);
    if (placed == theirs->movable.end()) continue;  // hosted, nested or derived
    by_level.insert_or_assign(*element.level, SampleInstance{id, placed->second});
  }
  return by_level;
}

}  // namespace dorvek
