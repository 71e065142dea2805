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
#include "quelmar/archive/nested_field_read.hpp"
#include "quelmar/grep_mesh/element_info.hpp"

namespace quelmar {

inline constexpr std::string_view kTypeParamSetField = "m_pParams";
inline constexpr std::string_view kTypeParamItemsField = "m_params";
inline constexpr std::string_view kParamDefField = "m_pParamDef";
inline constexpr std::string_view kParamCaptionField = "m_caption";
inline constexpr std::string_view kParamSpecField = "m_specTypeId";
inline constexpr std::string_view kParamGroupField = "m_groupElemId";
inline constexpr std::string_view kParamTypeField = "m_typeId";
inline constexpr std::string_view kParamDescriptionField = "m_description";
inline constexpr std::string_view kParamReadOnlyField = "m_readOnly";
inline constexpr std::string_view kParamVisibleField = "m_userVisible";
// What the two read of the objects below the root: the items of the
// parameter set, the definition's own fields.
inline constexpr NestedFieldRead kParameterNestedReads[] = {
    {kTypeParamSetField, kTypeParamItemsField}, {kParamDefField, kParamCaptionField},
    {kParamDefField, kParamSpecField},          {kParamDefField, kParamGroupField},
    {kParamDefField, kParamTypeField},          {kParamDefField, kParamDescriptionField},
    {kParamDefField, kParamReadOnlyField},      {kParamDefField, kParamVisibleField}};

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
