#pragma once

// Grid axis labels are compared without regard to ASCII case: "a" and "A"
// name one axis, whether two picks or an IFC axis and a grid line.

#include <string_view>

namespace dorvek {

inline bool same_grid_label(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace dorvek
