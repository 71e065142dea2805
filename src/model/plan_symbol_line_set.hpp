#pragma once

// The plan lines the families of a model's doors and windows draw for
// themselves, placed where each instance stood when the lines were read from
// the model's file (src/plan_view/plan_symbol_lines.hpp reads and draws
// them). Plain data: the model carries one set from its load job, and the
// plan views share it.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "src/model/model_records.hpp"

namespace dorvek {

struct PlanSymbolLine {
  std::array<double, 3> a{}, b{};  // world feet
  double range_low = 0, range_high = 0;
  std::uint8_t detail_modes = 7;  // bit v − 1: detail mode v shows it
  friend bool operator==(const PlanSymbolLine&, const PlanSymbolLine&) = default;
};

struct ElementSymbolLines {
  std::vector<MeshPlacement> placed;  // the element's meshes when the lines were read
  double origin_z_ft = 0;             // where the symbol's own heights start
  std::vector<PlanSymbolLine> lines;
  friend bool operator==(const ElementSymbolLines&, const ElementSymbolLines&) = default;
};

struct PlanSymbolLines {
  std::map<std::int64_t, ElementSymbolLines> elements;
  friend bool operator==(const PlanSymbolLines&, const PlanSymbolLines&) = default;
};

}  // namespace dorvek
