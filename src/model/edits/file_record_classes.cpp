/*
 * Joins two things read from the source file, its class table and the class tag of each asked id.
 * The name lookup goes through the tag lookup, so both keep the same element filter. A failed read
 * ends in an empty result, not an error, so a caller cannot tell it from an id without an element
 * record.
 */
#include "src/model/edits/file_record_classes.hpp"

#include <iterator>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_record_classes.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace dorvek {

std::map<ElementId, std::uint16_t> file_record_classes(const Model& model,
                                                       std::span<const ElementId> ids) {
  if (!model.source_file) return {};
  const quelmar::RvtFile& file = *model.source_file;
  const auto table = quelmar::class_table(file);
  if (!table) return {};
  const auto element = (*table)->tag_of("Element");
  if (!element) return {};
  auto found = quelmar::element_record_classes(file, ids);
  if (!found) return {};
  // Records of other classes were never told apart by their class: the
  // open's scan listed the element records alone.
  std::erase_if(*found,
                [&](const auto& entry) { return !(*table)->derives_from(entry.second, *element); });
  return std::move(*found);
}

std::optional<std::string> file_record_class_name(const Model& model, ElementId id) {
  const auto found = file_record_classes(model, std::span(&id, 1));
  if (found.empty()) return std::nullopt;
  // A class was found, so `source_file` is set and may be dereferenced.
  const auto table = quelmar::class_table(*model.source_file);
  if (!table) return std::nullopt;
  const quelmar::ClassDef* def = (*table)->class_def(found.begin()->second);
  if (def == nullptr) return std::nullopt;
  return def->name;
}

}  // namespace dorvek
