#pragma once

// The bars of a two-way reinforcing mesh, as round Ø16 bars of eight sides
// appended to a mesh builder. Points and vectors in millimetres, z up; the
// builder holds feet.

#include <array>
#include <expected>
#include <span>
#include <string>

#include "src/model/edits/mesh_builder.hpp"

namespace dorvek {

inline constexpr double kRebarDiameterMm = 16;
inline constexpr double kMaxRebarIntervals = 1024;
// A length within this of a whole number of spacings takes that number: a
// side measured on a mesh of 32-bit floats, or typed in metres and worked
// out in millimetres, is a hair longer than it was meant to be, and would
// otherwise get a bar or bolt more.
inline constexpr double kIntervalSlackMm = 0.01;

// One flat face (at least three points, else nothing) as a fan from its
// first corner, its normal from the first three corners.
void mesh_add_polygon(MeshBuilder& mesh, std::span<const MeshPoint> points);

// The prism whose cross-section is `profile` (offsets from the axis, at
// least three, counter-clockwise seen from `end`) placed at `start` and at
// `end`: both caps and one side per profile edge, each face with its own
// vertices and flat normal. Bolts, bars, weld beads and round runs are
// made of it.
void mesh_add_prism(MeshBuilder& mesh, const MeshPoint& start, const MeshPoint& end,
                    std::span<const MeshPoint> profile);

// A prism of `sides` faces around the segment from `start` to `end`
// (distinct points), every face with its own vertices and flat normal.
void mesh_add_cylinder(MeshBuilder& mesh, const MeshPoint& start, const MeshPoint& end,
                       double diameter_mm, int sides);

// Two layers of bars over the parallelogram from `origin` spanned by `a`
// and `b`: bars along `a` at every step of at most `spacing_mm` along `b`,
// both edges included, then, one bar diameter further along a × b, bars
// along `b` over `a`. Refused with the translated reason, the builder
// unchanged, when the spacing is no positive number, a side has no length
// or a side would need more than 1024 intervals.
[[nodiscard]] std::expected<void, std::string> build_rebar_mesh_bars(MeshBuilder& mesh,
                                                                     const MeshPoint& origin,
                                                                     const MeshPoint& a,
                                                                     const MeshPoint& b,
                                                                     double spacing_mm);

}  // namespace dorvek
