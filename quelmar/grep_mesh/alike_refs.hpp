#pragma once

// The reference lists that elements alike share (AlikeLists): the copies of
// one element refer to the same type, level and family.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "quelmar/base/alike_lists.hpp"
#include "quelmar/grep_mesh/element_info.hpp"

namespace quelmar {

struct RefItem {
  static bool same(const std::pair<std::string, std::int64_t>& a,
                   const std::pair<std::string, std::int64_t>& b) {
    return a == b;
  }
  static std::uint64_t hash(const std::pair<std::string, std::int64_t>& item) {
    return std::hash<std::string>{}(item.first) ^
           (static_cast<std::uint64_t>(item.second) * 0x9e3779b97f4a7c15ULL);
  }
};

using AlikeRefs = AlikeLists<std::pair<std::string, std::int64_t>, RefItem>;

}  // namespace quelmar
