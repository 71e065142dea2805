#pragma once

// Where the two ends of a face dimension are now and what it measures: a
// witness on a wall face follows the wall; one whose wall is gone, or the
// faces of two walls that are no longer parallel, turn the label into a
// warning instead of a length. The plan view draws the figure; the model
// resolves a candidate before it stores it.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/records/face_dimension.hpp"

namespace dorvek {

// A linear dimension as drawn (plan millimetres): witness lines A–A' and
// B–B', the dimension line A'–B', a 45° tick through each end, the label.
struct LinearDimensionFigure {
  PlanPoint line_start{};  // A'
  PlanPoint line_end{};    // B'
  std::vector<std::array<PlanPoint, 2>> segments;
  std::string label;
  PlanPoint label_at{};
};

// None when |B' − A'| is not finite or below 1e-6 mm; else the five
// segments, ticks reaching min(0.08 |B' − A'|, 65) × √2 mm each way, and the
// length in `unit` at the line's middle.
std::optional<LinearDimensionFigure> build_linear_dimension_figure(PlanPoint a, PlanPoint b,
                                                                  PlanPoint a_on_line,
                                                                  PlanPoint b_on_line,
                                                                  LengthUnit unit);

struct WitnessAtPoint {
  PlanPoint at{};
};
struct WitnessAtFace {
  PlanPoint at{};
  PlanPoint direction{};  // the wall's unit direction, start to end
};
// Unresolved (monostate), at a fixed point, or on a wall face.
using WitnessResolution = std::variant<std::monostate, WitnessAtPoint, WitnessAtFace>;

WitnessResolution resolve_witness_point(const Witness& witness, const Model& model);

struct FaceDimensionFigure {
  std::int64_t id = 0;
  LinearDimensionFigure figure;
};

// The figure of the dimension as the model stands; none only for a
// candidate (id 0) whose ends coincide on the measuring line.
std::optional<FaceDimensionFigure> resolve_face_dimension(const FaceDimension& dimension,
                                                          const Model& model);

}  // namespace dorvek
