/*
 * Assembles a new IfcModel by appending: shared lists first, then the project, the storeys, the
 * editor's elements and last the read elements the editor does not hold. Nothing is reordered
 * afterwards, so an entity's index is final once it is added. Hosts are noted as read-model
 * indexes during the appending and translated in a closing pass, because a host may be added after
 * the element it hosts.
 */
#include "src/export/ifc/edited_building_model.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/step_writer/ifc4_products.hpp"
#include "quelmar/ifc/step_writer/step_storeys.hpp"

namespace dorvek {
namespace {

using quelmar::BuildingElement;
using quelmar::IfcEntity;
using quelmar::Property;

// The list is shared with the read model's elements of the same kind: it
// is made this set's own only where a value changes.
void set_property(quelmar::PropertySet& set, std::string_view name, quelmar::PropertyValue value) {
  const auto found =
      std::find_if(set.properties.begin(), set.properties.end(),
                   [&](const Property& p) { return std::string_view(p.name) == name; });
  if (found == set.properties.end()) {
    set.properties.push_back({quelmar::SharedText(name), std::move(value)});
    return;
  }
  if (found->value == value) return;
  set.properties.edit()[static_cast<std::size_t>(found - set.properties.begin())].value =
      std::move(value);
}

// Removes every property of that name, whereas set_property changes only the first match. Does
// nothing when there is none.
void drop_property(quelmar::PropertySet& set, std::string_view name) {
  erase_if(set.properties, [&](const Property& p) { return std::string_view(p.name) == name; });
}

bool spatial(const BuildingElement& e) {
  return quelmar::ifc_spatial_class(quelmar::upper_class(e.ifc_type));
}

}  // namespace

quelmar::IfcModel edited_building_model(const Model& model) {
  quelmar::IfcModel out;
  // Null when the project has no read building model; the result then holds only the project, the
  // levels and the editor's elements.
  const quelmar::IfcModel* read = model.ifc.get();
  if (read) {
    out.project_name = read->project_name;
    out.description = read->description;
    out.classifications = read->classifications;
    out.units = read->units;
    out.materials = read->materials;
    out.material_layer_sets = read->material_layer_sets;
    out.material_profile_sets = read->material_profile_sets;
    out.representation_maps = read->representation_maps;
  }
  // The read project's name wins. The editor's name only fills a gap, and an empty one leaves the
  // name unset.
  if (!out.project_name && !model.name.empty()) out.project_name = model.name;
  // The project takes index 0 and the storeys follow, so with two levels the first element lands
  // at index 3.
  out.entities.push_back(quelmar::Project{out.project_name, out.description, std::nullopt});

  // The read model's elements by id, and where each stood.
  std::unordered_map<std::int64_t, std::size_t> read_at;
  // emplace keeps the first of several elements with one id. Entities without a source id are not
  // recorded and so cannot be matched to an editor element.
  if (read)
    for (std::size_t i = 0; i < read->entities.size(); ++i)
      if (const auto id = quelmar::ifc_entity_source_id(read->entities[i]))
        if (std::holds_alternative<BuildingElement>(read->entities[i])) read_at.emplace(*id, i);

  std::unordered_map<std::int64_t, const Level*> levels;
  for (const Level& level : model.levels) {
    // Points into model.levels. If two levels share an id, lookups find the first, though both get
    // a storey.
    levels.emplace(level.id, &level);
    BuildingElement storey;
    storey.ifc_type = quelmar::ifc_class_text("IFCBUILDINGSTOREY");
    storey.name = level.name;
    storey.type_guid = std::to_string(level.id);
    storey.property_set =
        quelmar::PropertySet{"Pset_RevitElement",
                             {{"ElementId", quelmar::IntegerValue{level.id}},
                              {"LevelElevationFeet", quelmar::RealValue{level.elevation}}}};
    out.entities.push_back(std::move(storey));
  }

  // Positions in the read model -> positions here, for the hosts.
  std::unordered_map<std::size_t, std::size_t> moved;
  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> hosted;  // here, read host
  // Appends an element and records where a read one went. Its host is noted before being cleared,
  // because the old index would point at an unrelated entity in the new list.
  const auto add = [&](BuildingElement e, std::optional<std::size_t> from) {
    const std::size_t at = out.entities.size();
    if (from) moved.emplace(*from, at);
    hosted.emplace_back(at, e.links().host_element_index);
    if (auto* links = e.links_if_any()) links->host_element_index.reset();
    out.entities.push_back(std::move(e));
  };

  for (const auto& [id, element] : model.elements) {
    if (model.suppressed.contains(id)) continue;
    BuildingElement e;
    std::optional<std::size_t> from;
    // Without a read model read_at is empty, so read is never null inside this branch.
    if (const auto at = read_at.find(id); at != read_at.end()) {
      from = at->second;
      e = std::get<BuildingElement>(read->entities[at->second]);
    }
    // The classes shared where they are lasting, as a converted model's
    // are: each element held its own copy of its class's name.
    if (!element.ifc.empty()) e.ifc_type = quelmar::ifc_class_text(element.ifc);
    if (e.ifc_type.empty()) e.ifc_type = quelmar::proxy_class_text();
    // Tested after the editor's class is applied, so that class decides. The id stays in
    // model.elements, so the later loop over the read model does not bring the element back.
    if (spatial(e)) continue;  // a level is written as its storey
    // A rename comes first, even to an empty text, then the editor's non-empty name, then the name
    // from the read entity.
    if (const auto renamed = model.renamed.find(id); renamed != model.renamed.end())
      e.name = renamed->second;
    else if (!element.name.empty())
      e.name = element.name;
    if (!e.type_guid) e.type_guid = std::to_string(id);
    if (!e.property_set) e.property_set = quelmar::PropertySet{"Pset_RevitElement", {}};
    set_property(*e.property_set, "ElementId", quelmar::IntegerValue{id});
    const auto level = element.level ? levels.find(*element.level) : levels.end();
    // Three outcomes: a known level is written, a level id missing from model.levels drops both
    // properties, and an element with no level keeps whatever the read entity had.
    if (level != levels.end()) {
      set_property(*e.property_set, "Level", quelmar::TextValue{level->second->name});
      set_property(*e.property_set, "LevelElevationFeet",
                   quelmar::RealValue{level->second->elevation});
    } else if (element.level) {
      drop_property(*e.property_set, "Level");
      drop_property(*e.property_set, "LevelElevationFeet");
    }
    // Cleared rather than translated: the storeys here are new entities, and moved covers only
    // what went through add.
    if (auto* links = e.links_if_any()) links->storey_index.reset();
    add(std::move(e), from);
  }

  if (read)
    for (std::size_t i = 0; i < read->entities.size(); ++i) {
      const auto* e = std::get_if<BuildingElement>(&read->entities[i]);
      if (!e || spatial(*e)) continue;
      const auto id = quelmar::ifc_entity_source_id(read->entities[i]);
      // Without the suppressed test a removed element would return from the read model. An element
      // with no source id cannot be matched, so it is kept.
      if (id && (model.elements.contains(*id) || model.suppressed.contains(*id))) continue;
      BuildingElement copy = *e;
      if (auto* links = copy.links_if_any()) links->storey_index.reset();
      add(std::move(copy), i);
    }

  // Only now are all positions known. For instance, if read entity 3 was added at index 5, an
  // element hosted by 3 gets host 5; if 3 was never added, the host stays cleared.
  for (const auto& [at, host] : hosted) {
    if (!host) continue;
    const auto found = moved.find(static_cast<std::size_t>(*host));
    if (found != moved.end())
      std::get<BuildingElement>(out.entities[at]).edit_links().host_element_index = found->second;
  }
  return out;
}

}  // namespace dorvek
