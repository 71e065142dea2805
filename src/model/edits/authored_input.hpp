#pragma once

// The check every producer of an authored element runs on what a tool, a
// script or an agent typed before it builds a mesh: points and sizes
// (millimetres) must be finite numbers within reach of the mesh's 32-bit
// coordinates, and so must the level's elevation (feet). A NaN that slips
// through gives a mesh whose box is empty and an element nobody can see,
// pick or delete from a view.

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <string>

namespace dorvek {

struct Model;

inline constexpr double kMaxAuthoredMagnitudeMm = 1e9;  // 1000 km

// The translated reason when one of the values is no finite number or lies
// beyond the reach of a mesh.
[[nodiscard]] std::expected<void, std::string> check_authored_values(
    std::initializer_list<double> values_mm);

// The elevation (feet) of `levels[level_index]`, 0 for an index past the
// levels, after checking the values. Last, since the element is added next,
// the model holds its file's bytes whole (`hold_document_whole`), or the
// addition is refused with the reason the file cannot be read.
[[nodiscard]] std::expected<double, std::string> checked_authored_elevation(
    Model& model, std::size_t level_index, std::initializer_list<double> values_mm);

}  // namespace dorvek
