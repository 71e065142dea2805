/*
 * Walks a decoded model and gives the text of the first index found past the end of its list, or
 * nullopt when there is none. check_ifc_model_indexes goes through building elements, layer sets,
 * profile sets and representation maps in that order. It sends links and material indexes to
 * check_index and solids to check_solid, and returns on the first message. Nothing in the model is
 * changed, and the lists must be complete before the call, as their sizes are the limits.
 */
#include <vector>

#include <fmt/format.h>

#include "quelmar/ifc/ifc_model_codec.hpp"

// A snapshot stores indexes as they were and reads them back unchecked; a
// damaged or hostile cache file could otherwise hand the STEP writer, the
// renderer or the export entry an index past its list. One check here, after
// the whole model is read, spares every consumer its own.

namespace quelmar {
namespace {

std::optional<std::string> check_index(const std::optional<std::uint64_t>& index, std::size_t size,
                                       std::string_view field, std::string_view where) {
  // An absent index passes. A given one must be below the size: with 4 materials, 3 passes and 4
  // is refused, and an empty list refuses whatever index is given.
  if (index && *index >= size)
    return fmt::format("{}: {} {} is past the list of {}", where, field, *index, size);
  return std::nullopt;
}

std::optional<std::string> check_solid(const SolidShape& root, std::string_view where) {
  // Boolean operands can nest deeply, so they wait on this list instead of the call stack. The
  // last one pushed is taken first, so operand_b's side is checked before operand_a's.
  std::vector<const SolidShape*> pending{&root};
  while (!pending.empty()) {
    const SolidShape* solid = pending.back();
    pending.pop_back();
    if (const auto* b = std::get_if<BooleanResult>(&solid->shape)) {
      pending.push_back(&*b->operand_a);
      pending.push_back(&*b->operand_b);
    } else if (const auto* brep = std::get_if<FacetedBrep>(&solid->shape)) {
      const std::size_t n = brep->vertices_feet.size();
      for (const BrepTriangle& t : brep->triangles) {
        for (const std::uint32_t corner : t) {
          if (corner >= n)
            return fmt::format("{}: triangle corner {} is past the {} vertices of its solid", where,
                               corner, n);
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_ifc_model_indexes(const IfcModel& m) {
  for (std::size_t i = 0; i < m.entities.size(); ++i) {
    const auto* e = std::get_if<BuildingElement>(&m.entities[i]);
    if (!e) continue;
    // The number is the place among all entities, not among building elements alone.
    const std::string where = fmt::format("building element {}", i);
    // The six checks run before the loop looks at their results, so the order here decides which
    // message is given when several links are bad.
    for (auto bad :
         {check_index(e->links().storey_index, m.building_storeys.size(), "storey_index", where),
          check_index(e->links().material_index, m.materials.size(), "material_index", where),
          check_index(e->links().host_element_index, m.entities.size(), "host_element_index",
                      where),
          check_index(e->links().material_layer_set_index, m.material_layer_sets.size(),
                      "material_layer_set_index", where),
          check_index(e->links().material_profile_set_index, m.material_profile_sets.size(),
                      "material_profile_set_index", where),
          check_index(e->links().representation_map_index, m.representation_maps.size(),
                      "representation_map_index", where)}) {
      if (bad) return bad;
    }
    if (e->links().solid_shape) {
      if (auto bad = check_solid(*e->links().solid_shape, where)) return bad;
    }
  }
  for (std::size_t i = 0; i < m.material_layer_sets.size(); ++i) {
    for (const MaterialLayer& layer : m.material_layer_sets[i].layers) {
      if (auto bad = check_index(layer.material_index, m.materials.size(), "material_index",
                                 fmt::format("material layer set {}", i)))
        return bad;
    }
  }
  for (std::size_t i = 0; i < m.material_profile_sets.size(); ++i) {
    for (const MaterialProfile& profile : m.material_profile_sets[i].profiles) {
      if (auto bad = check_index(profile.material_index, m.materials.size(), "material_index",
                                 fmt::format("material profile set {}", i)))
        return bad;
    }
  }
  for (std::size_t i = 0; i < m.representation_maps.size(); ++i) {
    if (auto bad =
            check_solid(m.representation_maps[i].shape, fmt::format("representation map {}", i)))
      return bad;
  }
  return std::nullopt;
}

}  // namespace quelmar
