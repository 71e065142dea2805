#pragma once

// One element's facts in a ModelGeometry, looked up by element id: null (or
// nothing) when the extraction holds none for it. Readers ask through these
// instead of searching the geometry's maps themselves, so that where and
// when a fact is held stays one place's business, not every reader's.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

const ElementInfo* find_info(const ModelGeometry& model, std::int64_t id);
const std::string* find_name(const ModelGeometry& model, std::int64_t id);
const CompoundTypeInfo* find_compound_type(const ModelGeometry& model, std::int64_t type_id);
std::optional<std::int64_t> find_type_family(const ModelGeometry& model, std::int64_t type_id);
// Feet.
std::optional<double> find_level_elevation(const ModelGeometry& model, std::int64_t level_id);
// The stored parameter values of a parameter set owner (a type), in stored
// order.
const std::vector<std::pair<std::int64_t, TypeParamRaw>>* find_type_params(
    const ModelGeometry& model, std::int64_t owner);

// Whether two catalogues hold the same fact of an id: neither, or equal ones.
template <class T>
bool same_fact(const T* a, const T* b) {
  return a == nullptr ? b == nullptr : b != nullptr && *a == *b;
}
template <class T>
bool same_fact(const std::optional<T>& a, const std::optional<T>& b) {
  return a == b;
}

// The catalogue with every fact at hand, for the few readers that must see
// all of them: a search for the elements that name an id, a count over the
// whole document, a digest of every type. A reader that knows its ids asks
// the lookups above instead; walking the whole catalogue through this one
// call keeps the readers that need everything easy to find.
const ModelGeometry& all_facts(const ModelGeometry& model);

}  // namespace quelmar
