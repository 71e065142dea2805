/*
 * Serves a clash request in two steps: preparation picks two id lists from the model, converts the
 * lengths and settles which geometry to test, then the detector runs on that bundle alone. Meshes
 * are copied only when a chosen element's parts differ from the instances the document holds for
 * it.
 */
#include "src/model/clash_request.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// An empty list differs from an absent one: it accepts nothing.
bool accepts(const std::optional<std::vector<std::string>>& selection, std::string_view label) {
  if (!selection) return label != "Прочее" && label != "Топография";
  return std::ranges::find(*selection, label) != selection->end();
}

std::vector<ElementId> chosen(const Model& model,
                              const std::optional<std::vector<std::string>>& selection) {
  std::vector<ElementId> ids;
  for (const auto& [id, element] : model.elements) {
    if (accepts(selection, category_label_for_ifc_class(element.ifc))) ids.push_back(id);
  }
  return ids;
}

// Exact comparison: a number that is not a number always differs.
bool same_placement(const quelmar::MeshInstance& read, const MeshPlacement& current) {
  if (read.mesh_index != current.mesh_index) return false;
  const std::array<double, 12> numbers = read.transform.to_array();
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (!(numbers[k] == current.transform[k])) return false;
  }
  return true;
}

// Parts are compared by position, so an added, removed or reordered part counts as moved, as does
// an element the document has no instances for.
bool moved(const quelmar::ModelGeometry& geometry, const Element& element) {
  const auto read = geometry.instances.find(element.id);
  if (read == geometry.instances.end() || read->second.size() != element.parts.size()) return true;
  for (std::size_t i = 0; i < element.parts.size(); ++i) {
    if (!same_placement(read->second[i], element.parts[i])) return true;
  }
  return false;
}

// Meshes are renumbered by first use: parts naming meshes 7, 3 and 7 get indexes 0, 1 and 0, and
// two meshes are copied.
quelmar::ModelGeometry reduced_geometry(const Model& model, const quelmar::ModelGeometry& document,
                                        const std::vector<ElementId>& a,
                                        const std::vector<ElementId>& b) {
  quelmar::ModelGeometry reduced;
  std::unordered_map<std::uint32_t, std::uint32_t> new_index;
  std::unordered_set<ElementId> done;
  for (const std::vector<ElementId>* ids : {&a, &b}) {
    for (const ElementId id : *ids) {
      // The two sets may overlap, and are equal when neither selection is given; a second visit
      // would add the element's parts twice.
      if (!done.insert(id).second) continue;
      // This creates the entry even if each part is skipped below, so the element stays listed,
      // with no parts.
      std::vector<quelmar::MeshInstance>& placed = reduced.instances[id];
      for (const MeshPlacement& part : model.elements.at(id).parts) {
        if (part.mesh_index >= document.meshes.size()) continue;
        // The size before the push is the index a new mesh will take.
        const auto [it, fresh] = new_index.try_emplace(
            part.mesh_index, static_cast<std::uint32_t>(reduced.meshes.size()));
        if (fresh) reduced.meshes.push_back(document.meshes[part.mesh_index]);
        placed.push_back({it->second, quelmar::Transform::from_array(part.transform)});
      }
    }
  }
  return reduced;
}

}  // namespace

quelmar::ClashOptions clash_options_of(const ClashRequest& request) {
  quelmar::ClashOptions options;
  const double tolerance = request.tolerance_mm / kMillimetresPerFoot;
  // Comparing this way sends NaN to the bound, where std::max(tolerance, 0.0001) would return the
  // NaN. The default 2 mm becomes about 0.00656 ft and passes unchanged.
  options.tolerance = tolerance >= 0.0001 ? tolerance : 0.0001;
  const double clearance = request.clearance_mm / kMillimetresPerFoot;
  options.clearance = clearance >= 0 ? clearance : 0;
  options.limit = kClashResultLimit;
  options.check_duplicates = request.check_duplicates;
  return options;
}

PreparedClashRun prepare_clash_run(const Model& model, const ClashRequest& request) {
  PreparedClashRun prepared;
  prepared.a = chosen(model, request.categories_a);
  prepared.b = chosen(model, request.categories_b);
  prepared.options = clash_options_of(request);
  // An empty geometry stands in for an absent one, so the prepared pointer is never null. Any
  // chosen element then counts as moved and ends up without parts.
  static const auto kNoGeometry = std::make_shared<const quelmar::ModelGeometry>();
  std::shared_ptr<const quelmar::ModelGeometry> document =
      model.catalog.geometry ? model.catalog.geometry : kNoGeometry;

  bool any_moved = false;
  for (const std::vector<ElementId>* ids : {&prepared.a, &prepared.b}) {
    for (const ElementId id : *ids) {
      if (moved(*document, model.elements.at(id))) {
        any_moved = true;
        break;
      }
    }
    // One moved element already calls for the reduced copy, so the second set need not be
    // searched.
    if (any_moved) break;
  }
  prepared.geometry = any_moved ? std::make_shared<const quelmar::ModelGeometry>(
                                      reduced_geometry(model, *document, prepared.a, prepared.b))
                                : std::move(document);
  return prepared;
}

quelmar::ClashRun run_prepared_clashes(const PreparedClashRun& prepared,
                                       const quelmar::ClashRunControl& control) {
  // Needs the geometry pointer set, as preparation leaves it; a default-constructed
  // PreparedClashRun holds null.
  return quelmar::detect_clashes_between(*prepared.geometry, prepared.a, prepared.b,
                                         prepared.options, control);
}

quelmar::ClashRun detect_clashes(const Model& model, const ClashRequest& request) {
  return run_prepared_clashes(prepare_clash_run(model, request));
}

}  // namespace dorvek
