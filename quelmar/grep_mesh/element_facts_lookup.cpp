/*
 * Answers each lookup from the geometry's own maps first and turns to the held types only when the
 * map has no entry, so an entry in the maps hides what a held type says of the same id. Compound
 * types and level elevations are looked up in the maps alone. The walk over all information merges
 * the two sources by id, and the whole-catalogue calls hand back the model itself when it has no
 * held types.
 */
#include "quelmar/grep_mesh/element_facts_lookup.hpp"

#include "quelmar/grep_mesh/held_type_facts.hpp"

namespace quelmar {
namespace {

template <class Map>
const typename Map::mapped_type* find_in(const Map& map, std::int64_t id) {
  const auto it = map.find(id);
  // Points at the map's own value, so it is good only while that entry lives.
  return it == map.end() ? nullptr : &it->second;
}

// The facts of a held type: null for any other id.
const TypeRecordFacts* held_facts(const ModelGeometry& model, std::int64_t id) {
  return model.held_types ? model.held_types->facts(id) : nullptr;
}

}  // namespace

const ElementInfo* find_info(const ModelGeometry& model, std::int64_t id) {
  if (const ElementInfo* info = find_in(model.infos, id)) return info;
  return find_held_info(model, id);
}

const ElementInfo* find_held_info(const ModelGeometry& model, std::int64_t id) {
  const TypeRecordFacts* held = held_facts(model, id);
  return held && held->info ? &*held->info : nullptr;
}

const std::string* find_name(const ModelGeometry& model, std::int64_t id) {
  if (const std::string* name = find_in(model.names, id)) return name;
  const TypeRecordFacts* held = held_facts(model, id);
  return held && held->name ? &*held->name : nullptr;
}

const CompoundTypeInfo* find_compound_type(const ModelGeometry& model, std::int64_t type_id) {
  return find_in(model.compound_types, type_id);
}

std::optional<std::int64_t> find_type_family(const ModelGeometry& model, std::int64_t type_id) {
  if (const std::int64_t* family = find_in(model.type_family, type_id)) return *family;
  const TypeRecordFacts* held = held_facts(model, type_id);
  // Nothing here means either no held type of this id or one without a family.
  return held ? held->family : std::nullopt;
}

std::optional<double> find_level_elevation(const ModelGeometry& model, std::int64_t level_id) {
  const double* elevation = find_in(model.level_elevation, level_id);
  // The pointer is tested, not the number: a level at 0 ft gives 0, not nothing.
  return elevation ? std::optional(*elevation) : std::nullopt;
}

const std::vector<std::pair<std::int64_t, TypeParamRaw>>* find_type_params(
    const ModelGeometry& model, std::int64_t owner) {
  // An entry with an empty list still counts as found.
  if (const auto* params = find_in(model.type_params, owner)) return params;
  const TypeRecordFacts* held = held_facts(model, owner);
  return held && held->type_params ? &*held->type_params : nullptr;
}

// `held_wanted` filters held types alone; `visit` gets every entry of `model.infos`, whatever its
// kind.
void for_each_info(const ModelGeometry& model, const std::function<bool(std::int64_t)>& held_wanted,
                   const std::function<void(std::int64_t, const ElementInfo&)>& visit) {
  // The wanted held types, read together: each stream once for all.
  std::vector<std::int64_t> held;
  if (model.held_types) {
    for (const std::int64_t id : model.held_types->ids())
      if (held_wanted(id)) held.push_back(id);
    model.held_types->read(held);
  }
  auto next_held = held.begin();
  // Merges by rising id, which needs `held` in that order: infos 3 and 9 with held 5 and 12 are
  // visited as 3, 5, 9, 12.
  const auto visit_held_before = [&](std::int64_t bound, bool all) {
    for (; next_held != held.end() && (all || *next_held < bound); ++next_held)
      if (const ElementInfo* info = find_info(model, *next_held)) visit(*next_held, *info);
  };
  for (const auto& [id, info] : model.infos) {
    visit_held_before(id, false);
    visit(id, info);
  }
  // The bound is ignored here: this visits the held types left after the last entry, or all of
  // them when `infos` is empty.
  visit_held_before(0, true);
}

const ModelGeometry& all_facts(const ModelGeometry& model) {
  return model.held_types ? model.held_types->with_held(model) : model;
}

FactsForOnePass::FactsForOnePass(const ModelGeometry& model) : model_(&model) {
  // Left null without held types, and `get` then returns the caller's model, which must outlive
  // this object.
  if (model.held_types) owned_ = model.held_types->with_held_once(model);
}

}  // namespace quelmar
