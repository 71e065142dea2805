#pragma once

// The parameters an element record stores for itself: the values of its
// own parameter set (types carry their type parameters this way) and, for
// a parameter element, the definition of its parameter. Read-only; a
// member of another form leaves its part absent.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/element_info.hpp"

namespace quelmar {

// The items of `m_params` of the first target of `m_pParams`, in stored
// order; none when that would be empty.
std::optional<std::vector<std::pair<std::int64_t, TypeParamRaw>>> read_type_params(
    const DecodedRecord& record);

struct ParamDefinition {
  ParamDefMeta meta;
  std::optional<std::string> spec_type_id;  // for the model's spec map
  std::optional<std::string> name;          // a caption renames the element
};

// The definition object (first target of `m_pParamDef`); `current_name` is
// the element's name so far, the caption when the definition has none.
std::optional<ParamDefinition> read_param_def(const DecodedRecord& record,
                                              const std::optional<std::string>& current_name);

}  // namespace quelmar
