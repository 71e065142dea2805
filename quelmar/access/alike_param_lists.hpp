#pragma once

// The parameter lists that elements alike share (AlikeLists): sameness is
// taken bit for bit (a double's very bits, a text's bytes), so that a shared
// list reads and writes out exactly as the element's own would have.

#include <cstdint>
#include <utility>

#include "quelmar/access/param_list.hpp"
#include "quelmar/base/alike_lists.hpp"

namespace quelmar {

struct ParamItem {
  static bool same(const std::pair<std::int64_t, ParamValue>& a,
                   const std::pair<std::int64_t, ParamValue>& b);
  static std::uint64_t hash(const std::pair<std::int64_t, ParamValue>& item);
};

using AlikeParamLists = AlikeLists<std::pair<std::int64_t, ParamValue>, ParamItem>;

}  // namespace quelmar
