#include "quelmar/grep_mesh/element_facts_lookup.hpp"

namespace quelmar {
namespace {

template <class Map>
const typename Map::mapped_type* find_in(const Map& map, std::int64_t id) {
  const auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const ElementInfo* find_info(const ModelGeometry& model, std::int64_t id) {
  return find_in(model.infos, id);
}

const std::string* find_name(const ModelGeometry& model, std::int64_t id) {
  return find_in(model.names, id);
}

const CompoundTypeInfo* find_compound_type(const ModelGeometry& model, std::int64_t type_id) {
  return find_in(model.compound_types, type_id);
}

std::optional<std::int64_t> find_type_family(const ModelGeometry& model, std::int64_t type_id) {
  const std::int64_t* family = find_in(model.type_family, type_id);
  return family ? std::optional(*family) : std::nullopt;
}

std::optional<double> find_level_elevation(const ModelGeometry& model, std::int64_t level_id) {
  const double* elevation = find_in(model.level_elevation, level_id);
  return elevation ? std::optional(*elevation) : std::nullopt;
}

const std::vector<std::pair<std::int64_t, TypeParamRaw>>* find_type_params(
    const ModelGeometry& model, std::int64_t owner) {
  return find_in(model.type_params, owner);
}

const ModelGeometry& all_facts(const ModelGeometry& model) { return model; }

}  // namespace quelmar
