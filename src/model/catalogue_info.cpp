/*
 * Hands the lookup to the library's search when the model holds catalogue geometry, and otherwise
 * answers null.
 */
#include "src/model/catalogue_info.hpp"

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "src/model/model.hpp"

namespace dorvek {

const quelmar::ElementInfo* catalogue_info(const Model& model, std::int64_t id) {
  return model.catalog.geometry ? quelmar::find_info(*model.catalog.geometry, id) : nullptr;
}

}  // namespace dorvek
