#include "quelmar/ifc/project_storeys.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/ifc/element_annotation.hpp"
#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/native_records/native_levels.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kLevelsCategory = -2000240;  // OST_Levels
constexpr std::string_view kStoreyClass = "IFCBUILDINGSTOREY";

std::optional<std::int64_t> level_id_of(const BuildingElement& e) {
  if (auto id = building_element_source_id(e)) return id;
  if (e.ifc_type == kStoreyClass && e.type_guid) return parse_element_id(*e.type_guid);
  return std::nullopt;
}

bool has_property(const PropertySet& set, std::string_view name) {
  return std::any_of(set.properties.begin(), set.properties.end(),
                     [&](const Property& p) { return p.name == name; });
}

}  // namespace

std::vector<ProjectLevel> project_levels(const RvtFile& file, const ModelGeometry* geometry) {
  std::vector<ProjectLevel> levels;
  if (geometry) {
    for (const std::int64_t id : geometry->host_level_ids)
      if (const auto elevation = find_level_elevation(*geometry, id))
        levels.push_back({id, *elevation, {}});
  } else if (auto read = collect_level_datum_records(file)) {
    for (const LevelElevation& level : *read)
      if (std::none_of(levels.begin(), levels.end(),
                       [&](const ProjectLevel& l) { return l.id == level.id; }))
        levels.push_back({level.id, level.elevation_ft, {}});
  }
  for (ProjectLevel& level : levels) {
    const std::string* name = geometry ? find_name(*geometry, level.id) : nullptr;
    level.name = name && !name->empty() ? *name : fmt::format("Level-{}", level.id);
  }
  std::sort(levels.begin(), levels.end(), [](const ProjectLevel& a, const ProjectLevel& b) {
    return a.elevation_feet != b.elevation_feet ? a.elevation_feet < b.elevation_feet : a.id < b.id;
  });
  return levels;
}

std::size_t add_storey_elements(const std::vector<ProjectLevel>& levels,
                                std::vector<IfcEntity>& entities) {
  // Where each level already stands, if it does (the first entity of its
  // id): only the levels' ids are noted, not every element's.
  std::unordered_set<std::int64_t> level_ids;
  for (const ProjectLevel& level : levels) level_ids.insert(level.id);
  std::unordered_map<std::int64_t, std::size_t> standing;
  for (std::size_t i = 0; i < entities.size(); ++i)
    if (const auto* e = std::get_if<BuildingElement>(&entities[i]))
      if (const auto id = level_id_of(*e); id && level_ids.contains(*id)) standing.emplace(*id, i);
  for (const ProjectLevel& level : levels) {
    BuildingElement storey;
    storey.ifc_type = std::string(kStoreyClass);
    storey.name = level.name;
    storey.type_guid = std::to_string(level.id);
    storey.property_set = PropertySet{SharedText(kRevitElementPset),
                                      {{"ElementId", IntegerValue{level.id}},
                                       {"CategoryId", IntegerValue{kLevelsCategory}},
                                       {"Category", TextValue{"OST_Levels"}}}};
    if (const auto at = standing.find(level.id); at != standing.end())
      entities[at->second] = std::move(storey);
    else
      entities.push_back(std::move(storey));
  }
  return levels.size();
}

void finish_storey_properties(const std::vector<ProjectLevel>& levels,
                              std::vector<IfcEntity>& entities) {
  std::unordered_map<std::int64_t, const ProjectLevel*> by_id;
  for (const ProjectLevel& level : levels) by_id.emplace(level.id, &level);
  for (IfcEntity& entity : entities) {
    auto* e = std::get_if<BuildingElement>(&entity);
    if (!e || e->ifc_type != kStoreyClass || !e->property_set) continue;
    const auto id = ifc_entity_source_id(entity);
    const auto level = id ? by_id.find(*id) : by_id.end();
    if (level == by_id.end()) continue;
    if (!has_property(*e->property_set, "Level"))
      e->property_set->properties.push_back({"Level", TextValue{level->second->name}});
    if (!has_property(*e->property_set, "LevelElevationFeet"))
      e->property_set->properties.push_back(
          {"LevelElevationFeet", RealValue{level->second->elevation_feet}});
  }
}

}  // namespace quelmar
