#pragma once

// An element's parameters, (parameter id, value) in the order the record
// gives them: shared by the element's facts and every copy of the element
// made from them, until one is edited.

#include <cstdint>
#include <utility>

#include "quelmar/access/param_value.hpp"
#include "quelmar/base/shared_list.hpp"

namespace quelmar {

using ParamList = SharedList<std::pair<std::int64_t, ParamValue>>;

}  // namespace quelmar
