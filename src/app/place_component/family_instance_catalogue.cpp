#include "src/app/place_component/family_instance_catalogue.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/category_ifc_class.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::RvtError;

// Instance records live in the frames without check words.
constexpr std::uint32_t kPlainFrameKind = 101;

// Only a whole element header is trusted with a category. Header records
// carry no "m_id" of their own (their id is the span's), so the identity test
// is the root's class and a decode that reached the record's end.
bool is_whole_element_header(const quelmar::ClassTable& classes,
                             const quelmar::DecodedRecord& record,
                             const quelmar::RecordSpan& span) {
  const auto* root = record.root();
  return root && quelmar::class_named(classes, root->tag, "ElementHeader") &&
         quelmar::decoded_to_body_end(record, span);
}

// The instances to look up: those a hand-made catalogue lists, and the
// document's elements whose type a family defines (a project's model lists
// none).
std::unordered_set<std::int64_t> wanted_ids(const Model& model,
                                            const quelmar::ElementIdSet& in_file) {
  const DocumentCatalog& catalog = model.catalog;
  std::unordered_set<std::int64_t> wanted;
  for (const auto& [element, type] : catalog.element_types) {
    if (in_file.contains(element) && catalog.catalogued_instances.contains(element)) {
      wanted.insert(element);
    }
  }
  // Of those only instances of loaded families: walls, floors and roofs
  // have system types, which no family defines.
  const quelmar::ModelGeometry* geometry = catalog.geometry.get();
  for (auto it = model.elements.lower_bound(1); it != model.elements.end(); ++it) {
    const auto& type = it->second.type_id;
    if (type && geometry && quelmar::find_type_family(*geometry, *type) &&
        in_file.contains(it->first))
      wanted.insert(it->first);
  }
  return wanted;
}

// "<type name>: <name>" of a named instance, else the element's display
// name ("family : type"): a project's instances seldom have names.
std::optional<std::string> instance_label(const Model& model, std::int64_t id) {
  const auto type_name = model.type_name_of(id);
  const auto name = model.name_of(id);
  if (type_name && name) return *type_name + ": " + *name;
  const Element* element = model.element(id);
  if (!element || !element->type_id || !model.name_of(*element->type_id)) return std::nullopt;
  return model.element_display_name(*element);
}

}  // namespace

std::expected<std::vector<FamilyInstanceEntry>, std::string> read_family_instance_catalogue(
    const Model& model) {
  // Nothing is typed, so nothing can be catalogued: no need to read the file.
  const bool typed =
      !model.catalog.element_types.empty() ||
      std::any_of(model.elements.begin(), model.elements.end(),
                  [](const auto& entry) { return entry.first >= 1 && entry.second.type_id; });
  if (!typed) return std::vector<FamilyInstanceEntry>{};

  // The document the model is based on (shared, not copied); only a model
  // made by hand carries its bytes in `baseline_rvt_bytes` instead.
  const quelmar::SharedBytes& document = model.baseline_bytes();
  auto file = document.size() > 0 ? quelmar::RvtFile::open(document)
                                  : quelmar::RvtFile::open_bytes(model.baseline_rvt_bytes);
  if (!file) return std::unexpected(file.error().display());
  auto classes = quelmar::class_table_copy(*file);
  if (!classes) return std::unexpected(classes.error().display());
  // The file's shared id set, built once per opened file.
  auto listed = quelmar::element_id_set(*file);
  if (!listed) return std::unexpected(listed.error().display());
  const unsigned id_width = quelmar::element_id_width(*classes);
  const auto wanted = wanted_ids(model, **listed);

  std::unordered_map<std::int64_t, std::int64_t> categories;
  if (!wanted.empty()) {
    static const quelmar::OverrideLengths no_overrides;
    // Joined runs rather than single frames: from Revit 2019 on a record can
    // continue into the next frame. Frames that do not inflate are left out.
    auto visit = [&](const quelmar::RunView& batch) {
      for (const auto& span : quelmar::batch_records(batch, id_width)) {
        const auto id = quelmar::span_element_id(span);
        if (!wanted.contains(id)) continue;
        const auto record =
            quelmar::decode_element_record(*classes, no_overrides, batch.bytes, span);
        if (!is_whole_element_header(*classes, record, span)) continue;
        // A later record of the same element wins.
        if (const auto category = quelmar::record_category_id(record)) categories[id] = *category;
      }
      return quelmar::CollectOutcome::not_found();
    };
    const auto outcome = quelmar::scan_every_partition<quelmar::Found>(
        *file, id_width, kPlainFrameKind, visit, /*every_frame=*/false);
    if (outcome.is_error()) return std::unexpected(outcome.error().display());
  }

  std::vector<FamilyInstanceEntry> rows;
  for (const auto& [id, category] : categories) {
    if (category < std::numeric_limits<std::int32_t>::min() ||
        category > std::numeric_limits<std::int32_t>::max()) {
      continue;
    }
    const auto category_name = quelmar::builtin_category_name(static_cast<std::int32_t>(category));
    if (!category_name || !quelmar::ifc_class_for_category(*category_name)) continue;
    auto label = instance_label(model, id);
    if (!label) continue;
    rows.push_back({std::move(*label), id, category});
  }
  std::sort(rows.begin(), rows.end(),
            [](const FamilyInstanceEntry& a, const FamilyInstanceEntry& b) {
              return a.label != b.label ? a.label < b.label : a.id < b.id;
            });
  return rows;
}

}  // namespace dorvek
