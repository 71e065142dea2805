/*
 * Turns the project's levels into storey entities in three steps. project_levels gathers, names
 * and sorts the levels; add_storey_elements puts one storey per level into the entity list;
 * finish_storey_properties runs later and fills in name and elevation where they are still absent.
 * The level id ties the steps together, so the last two should get the same levels. Scans over the
 * entities run in parallel, while the step that can grow the list stays on the calling thread.
 */
#include "quelmar/ifc/project_storeys.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/ifc/element_annotation.hpp"
#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/native_records/native_levels.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kLevelsCategory = -2000240;  // OST_Levels
constexpr std::string_view kStoreyClass = "IFCBUILDINGSTOREY";

// The type_guid counts as an id only on a storey; on any other class a number there could be
// mistaken for a level's id.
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

// The sources are not mixed: with a geometry model the file's records are not consulted, even if
// the model yields no level. A host level without a known elevation is dropped, and a failed read
// of the records gives an empty list.
std::vector<ProjectLevel> project_levels(const RvtFile& file, const ModelGeometry* geometry) {
  std::vector<ProjectLevel> levels;
  if (geometry) {
    for (const std::int64_t id : geometry->host_level_ids)
      if (const auto elevation = find_level_elevation(*geometry, id))
        levels.push_back({id, *elevation, {}});
  } else if (auto read = collect_level_datum_records(file)) {
    // The first record of an id wins; later ones are ignored, even with another elevation.
    for (const LevelElevation& level : *read)
      if (std::none_of(levels.begin(), levels.end(),
                       [&](const ProjectLevel& l) { return l.id == level.id; }))
        levels.push_back({level.id, level.elevation_ft, {}});
  }
  // Without a geometry model no name can be looked up, so level 311 becomes "Level-311".
  for (ProjectLevel& level : levels) {
    const std::string* name = geometry ? find_name(*geometry, level.id) : nullptr;
    level.name = name && !name->empty() ? *name : fmt::format("Level-{}", level.id);
  }
  // std::sort is not stable, so the id decides between equal elevations and keeps the order the
  // same from run to run.
  std::sort(levels.begin(), levels.end(), [](const ProjectLevel& a, const ProjectLevel& b) {
    return a.elevation_feet != b.elevation_feet ? a.elevation_feet < b.elevation_feet : a.id < b.id;
  });
  return levels;
}

std::size_t add_storey_elements(const std::vector<ProjectLevel>& levels,
                                std::vector<IfcEntity>& entities) {
  // Where each level already stands, if it does (the first entity of its
  // id): only the levels' ids are noted, not every element's. Asked on the
  // pool, each range its first entities, the lowest position kept: one
  // entity after another, the ids' reading kept seven threads idle for a
  // hundredth of a second on a large project.
  std::unordered_map<std::int64_t, std::size_t> level_of_id;  // into `first`
  // The size is taken before the insertion, so new ids get slots 0, 1, 2 and so on. A repeated id
  // inserts nothing, which keeps the slots dense and within `first`.
  for (const ProjectLevel& level : levels) level_of_id.try_emplace(level.id, level_of_id.size());
  constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();
  using Firsts = std::vector<std::size_t>;
  // Taking the minimum gives the same result however the ranges are split: if a level stands at 40
  // and 3000, two ranges report one each and the join keeps 40. kNowhere is the largest size_t, so
  // any real position beats it. Without levels the range is empty and no entity is looked at.
  const Firsts first = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, level_of_id.empty() ? 0 : entities.size(), 1024),
      Firsts(level_of_id.size(), kNowhere),
      [&](const tbb::blocked_range<std::size_t>& range, Firsts found) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
          if (const auto* e = std::get_if<BuildingElement>(&entities[i]))
            if (const auto id = level_id_of(*e))
              if (const auto at = level_of_id.find(*id); at != level_of_id.end())
                found[at->second] = std::min(found[at->second], i);
        return found;
      },
      [](Firsts a, const Firsts& b) {
        for (std::size_t k = 0; k < a.size(); ++k) a[k] = std::min(a[k], b[k]);
        return a;
      });
  // All positions are known before the first entity changes. They are indices, so they stay valid
  // when push_back below reallocates the list.
  std::unordered_map<std::int64_t, std::size_t> standing;
  for (const auto& [id, k] : level_of_id)
    if (first[k] != kNowhere) standing.emplace(id, first[k]);
  for (const ProjectLevel& level : levels) {
    BuildingElement storey;
    storey.ifc_type = ifc_class_text(kStoreyClass);
    storey.name = level.name;
    // The id is stored as text here and as a number in "ElementId", the places a storey's id is
    // looked for.
    storey.type_guid = std::to_string(level.id);
    storey.property_set = PropertySet{SharedText(kRevitElementPset),
                                      {{"ElementId", IntegerValue{level.id}},
                                       {"CategoryId", IntegerValue{kLevelsCategory}},
                                       {"Category", TextValue{"OST_Levels"}}}};
    // The assignment replaces the whole entity: only its position survives, so the indices of all
    // other entities stay the same.
    if (const auto at = standing.find(level.id); at != standing.end())
      entities[at->second] = std::move(storey);
    else
      entities.push_back(std::move(storey));
  }
  // Counts replaced and appended storeys alike, so it is not the growth of the list.
  return levels.size();
}

void finish_storey_properties(const std::vector<ProjectLevel>& levels,
                              std::vector<IfcEntity>& entities) {
  // Holds pointers into `levels`, which must stay unchanged until this function returns.
  std::unordered_map<std::int64_t, const ProjectLevel*> by_id;
  for (const ProjectLevel& level : levels) by_id.emplace(level.id, &level);
  // Each entity reads the levels and writes only itself: on the pool (one
  // after another, the walk over a large project's entities kept seven
  // threads idle for some milliseconds).
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, by_id.empty() ? 0 : entities.size(), 1024),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          IfcEntity& entity = entities[i];
          auto* e = std::get_if<BuildingElement>(&entity);
          // A storey without a property set is passed over; none is created for it.
          if (!e || e->ifc_type != kStoreyClass || !e->property_set) continue;
          const auto id = ifc_entity_source_id(entity);
          // An entity without an id takes the end iterator too, so the one test below covers both
          // a missing id and an unknown level.
          const auto level = id ? by_id.find(*id) : by_id.end();
          if (level == by_id.end()) continue;
          // A value already attached is kept, so a second run adds nothing. Each property is
          // tested on its own: a storey with "Level" alone still gets its elevation.
          if (!has_property(*e->property_set, "Level"))
            e->property_set->properties.push_back({"Level", TextValue{level->second->name}});
          if (!has_property(*e->property_set, "LevelElevationFeet"))
            e->property_set->properties.push_back(
                {"LevelElevationFeet", RealValue{level->second->elevation_feet}});
        }
      });
}

}  // namespace quelmar
