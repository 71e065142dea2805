#pragma once

// One element's facts in a ModelGeometry, looked up by element id: null (or
// nothing) when the extraction holds none for it. Readers ask through these
// instead of searching the geometry's maps themselves, so that where and
// when a fact is held stays one place's business, not every reader's.

#include <cstdint>
#include <optional>
#include <string>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

const ElementInfo* find_info(const ModelGeometry& model, std::int64_t id);
const std::string* find_name(const ModelGeometry& model, std::int64_t id);
const CompoundTypeInfo* find_compound_type(const ModelGeometry& model, std::int64_t type_id);
std::optional<std::int64_t> find_type_family(const ModelGeometry& model, std::int64_t type_id);
// Feet.
std::optional<double> find_level_elevation(const ModelGeometry& model, std::int64_t level_id);

}  // namespace quelmar
