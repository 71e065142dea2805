#pragma once

// The description of one mesh-based DirectShape to write into a project:
// what the editor hands the DirectShape writers. Plain data, validated by
// the builders that read it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/access/param_value.hpp"

namespace quelmar {

struct DirectShapeRequest {
  std::optional<std::int64_t> level;     // the level the element belongs to
  std::optional<std::int64_t> material;  // the material of all its faces
  std::string name;                      // shown in messages only
  // (parameter id, value); stored in ascending id order, each id once.
  std::vector<std::pair<std::int64_t, ParamValue>> parameters;
  // Feet, the project's internal length unit. Vertices no triangle uses are
  // ignored.
  std::vector<std::array<float, 3>> vertices;
  // Indices into `vertices`; the corner order gives the facet's normal by
  // the right-hand rule.
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::int64_t category = 0;  // built-in category id
};

}  // namespace quelmar
