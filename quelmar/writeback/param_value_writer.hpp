#pragma once

// Writing one parameter value into the decoded fields of a parameter-set
// object: the "m_value" of the entry whose "m_paramId" names the parameter is
// replaced, or, when the element has no entry for it yet, a copy of the
// set's first entry is added for it. Nothing is converted: a stored integer
// only takes an integer, a stored double a double, a stored text a text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

// The value of a parameter write, as the edit journal stores it ("text",
// "int", "double"). The editor's general JSON value stays in the editor; the
// library only needs these three alternatives, in this order.
using ParamWriteValue = std::variant<std::string, std::int64_t, double>;

// The value's debug form in journal labels: the variant name and the value
// in parentheses, `Text("a \"b\"")`, `Int(5)`, `Double(0.25)` (the shortest
// form that reads back, 3.0 as `Double(3)`); a text's quotes, backslashes
// and control characters are escaped.
std::string param_write_value_debug(const ParamWriteValue& value);

// `Str`, `Int` or `F64`.
ArchiveValue archive_value_of(const ParamWriteValue& value);

// The parameter id of an entry: its last "m_paramId" (an object), in it the
// last "m_id" (an object), in that the last "m_id64" or else the last "m_id",
// which must be an `Int`. None for any other shape.
std::optional<std::int64_t> parameter_entry_param_id(const ArchiveValue& entry);

// Sets parameter `param_id` to `value` in the fields of a parameter-set
// object. Refusals, with the fields unchanged: "parameter set without
// m_paramSet", "entry without m_value", "value type differs from the stored
// one", "parameter not set on this element (empty set, no template to add
// it)", "unexpected ElementId shape".
std::expected<void, std::string> set_parameter_value_in_set(FieldList& fields,
                                                            const ParamWriteValue& value,
                                                            std::int64_t param_id);

}  // namespace quelmar
