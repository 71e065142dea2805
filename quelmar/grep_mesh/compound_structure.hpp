#pragma once

// The layered build-up of wall, floor and roof types: their compound
// structure read into `CompoundTypeInfo`, and whether its vertical structure
// is nothing but the layers standing side by side over the full height, so
// that a layer's cross-section is a plain rectangle (the layered solids and
// the IFC layer sets rely on that).

#include <optional>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/element_info.hpp"

namespace quelmar {

// None when the type has neither a wall function nor a layer.
std::optional<CompoundTypeInfo> read_compound_type(const DecodedRecord& record);

// `structure`: the position of the compound structure object; `layers` as
// read from it.
bool is_simple_layer_stack(const DecodedRecord& record, std::uint64_t structure,
                           const std::vector<CompoundLayerInfo>& layers);

}  // namespace quelmar
