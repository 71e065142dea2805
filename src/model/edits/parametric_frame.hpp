#pragma once

// What every placed parametric object goes through: the level's elevation
// and the object's turn worked out once, the typed points and sizes checked
// before a mesh is built, and the finished mesh added as one authored
// element. Millimetres throughout; the model stores feet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

#include "src/model/edits/mesh_faces_mm.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using Colour = std::array<std::uint8_t, 4>;

// The level's elevation e (mm) and the along and across directions of the
// object's angle.
struct ParametricFrame {
  double e = 0;
  PlanPointMm d{1, 0}, n{0, 1};
};

// The frame on `level` (elevation 0 past the levels), after checking that
// every value and the angle are finite numbers within a mesh's reach and
// that the level can take an authored element and that the model holds its
// file's bytes whole (`checked_authored_elevation`); the translated reason else.
[[nodiscard]] std::expected<ParametricFrame, std::string> parametric_frame(
    Model& model, std::size_t level, std::initializer_list<double> values_mm, double angle = 0);

// `p` moved `along` the direction `d` and `across` along `n`.
PlanPointMm plan_offset(const PlanPointMm& p, const PlanPointMm& d, double along,
                        const PlanPointMm& n = {0, 0}, double across = 0);

// The builder's mesh added as one authored element (one undo step) with
// the insertion point `origin_mm` and the turn `angle`.
ElementId commit_mesh_element(Model& model, MeshBuilder builder, std::size_t level,
                              std::string_view ifc, std::string_view name, const Colour& colour,
                              const PointMm& origin_mm, double angle = 0);

// A number as the names of placed objects show it: no decimals.
std::string whole_mm(double value);

}  // namespace dorvek
