#pragma once

// Parameter-set archives: an element's root points, through a field such as
// "m_pParamValueSetAString", to a value-set object whose "m_paramSet" list
// holds one entry (an "m_paramId" element id and an "m_value") per
// parameter. Writing a parameter the element does not have yet may add the
// value-set object itself, and adding an object means the whole record body
// is written anew with its archive indices renumbered; that body is decoded
// again and every object re-encoded and compared before it is trusted.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/param_value_writer.hpp"

namespace quelmar {

// What one parameter write carries.
struct ParameterWrite {
  ParamWriteValue value;
  std::uint64_t element_id = 0;
  std::int64_t parameter_id = 0;  // built-in parameters are negative
};

// The root field that points at the value set of the value's kind:
// "m_pParamValueSetAString", "m_pParamValueSetInt" or "m_pParamValueSetDouble".
std::string_view value_set_field_of(const ParamWriteValue& value);

// Finds the root's value set named by `value_set_field` (creating it when
// the field is null) and writes the parameter into it. The changed position
// is always the value set's. Refusal texts: "element has no {}", "unresolved
// parameter set", "unsupported parameter set pointer", "missing native class
// {}", "missing parameter set", "unknown parameter set layout", "unknown
// parameter collection", "too many object references", "incomplete root
// ownership table", "missing parameter entry class", and those of
// `new_parameter_entry` and `set_parameter_value_in_set`. The value set is
// appended only after every check of its creation passed.
NumbersOrRefusal parameter_set_archive_edit(const ClassTable& table, DecodedRecord& record,
                                            std::string_view value_set_field,
                                            const ParameterWrite& write);

// A whole record body (root class tag, then the objects breadth-first) for a
// fully decoded record that gained objects, with archive indices above the
// root's renumbered in the order the decoder will meet them. The body is
// decoded again and every object re-encoded and compared. Refusal texts:
// "missing owned object", "unreferenced object in edited parameter archive",
// "unresolved reference", "edited parameter archive at {}: {}", "edited
// parameter archive has {} of {} objects and {} of {} bytes", "edited
// parameter archive differs at byte {}", and the encoder's.
std::expected<std::vector<std::uint8_t>, std::string> reencode_parameter_archive(
    const ClassTable& table, const DecodedRecord& record);

// An entry of class `entry_tag`: "m_value" holds the value, "m_paramId" an
// element-id object for the parameter. "missing parameter class", "missing
// parameter ID class", "unknown parameter field {}".
std::expected<Object, std::string> new_parameter_entry(const ClassTable& table,
                                                       std::uint16_t entry_tag,
                                                       const ParameterWrite& write);

// An element-id object of class `tag` holding `id`, nested through at most
// three classes. "missing ElementId definition", "unknown ElementId storage",
// "unknown ElementId field", "unknown ElementId nesting".
std::expected<Object, std::string> new_element_id_object(const ClassTable& table, std::uint16_t tag,
                                                         std::int64_t id, int depth);

// Rewrites every `Ptr` and `Ref` index inside the value through `map`; the
// index 0xFFFFFFFF (an object written without an index) stays. "unresolved
// reference" at the first index without a mapping.
std::expected<void, std::string> remap_archive_indices(
    ArchiveValue& value, const std::map<std::uint32_t, std::uint32_t>& map);

}  // namespace quelmar
