#pragma once

// The small geometry a wall's stored solid is rebuilt with: the extent of a
// meshed solid (in plan or in the frame of a wall line), the stretch of one
// sketch plane's (u, v) coordinates, and the stored values that stretch
// rewrites (UV points, a plane's 2D envelope). Lengths are feet. Values are
// rewritten in place, number kind by number kind, so a value the stretch
// leaves alone keeps its stored bytes.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/wall_csg/straight_wall_line.hpp"

namespace quelmar {

// (min x or along, min y or across, min z, max x or along, max y or across, max z).
using SolidBounds = std::array<double, 6>;

// A wall frame: plan start and unit plan direction. along = (P − S)·d,
// across = d.x (P.y − S.y) − d.y (P.x − S.x), z = P.z.
struct WallFrame {
  std::array<double, 2> start{};
  std::array<double, 2> direction{};
};
inline WallFrame wall_frame_of(const StraightWallLine& line) {
  return {line.start, line.direction};
}

// "wall has no tessellated solid" without vertex values, "wall solid contains
// a non-finite vertex" for a non-finite coordinate (or along/across). Values
// past the last whole vertex are ignored: one or two stray values give
// +inf minima and −inf maxima.
std::expected<SolidBounds, std::string> solid_bounds(std::span<const float> positions,
                                                     const std::optional<WallFrame>& frame);

// How (u, v) on one plane changes: (x_scale u + shear v, y_scale v).
struct PlaneStretch {
  double x_scale = 1, shear = 0, y_scale = 1;
  std::array<double, 2> apply(double u, double v) const {
    return {x_scale * u + shear * v, y_scale * v};
  }
};

// The three numbers of the last field `name`; "missing <name>" otherwise.
std::expected<std::array<double, 3>, std::string> read_point_field(
    std::span<const ObjectField> fields, std::string_view name);

// Overwrites the numbers inside `value`, depth-first, with `numbers`: an
// `F64` takes the value, an `F32` its nearest float. False (nothing written)
// unless the value holds exactly that many numbers, all `F32`/`F64`.
bool overwrite_numbers(ArchiveValue& value, std::span<const double> numbers);

// Replaces a UV point (two finite numbers) by its stretched image;
// "invalid UV point" otherwise.
std::expected<void, std::string> transform_uv_value(const PlaneStretch& stretch,
                                                    ArchiveValue& value);

// The per-axis minimum (`max` false) or maximum of four stretched corners;
// NaN counts as 0.
std::array<double, 2> corner_extremes(std::span<const std::array<double, 2>, 4> corners, bool max);

// Stretches the rectangle of "m_Envelope" → "m_corners" (lower then upper
// corner). Nothing without an embedded "m_Envelope"; "missing planar
// bounds", "invalid planar bounds", "invalid lower bounds", "invalid upper
// bounds" for a malformed one.
std::expected<void, std::string> update_planar_bounds(const PlaneStretch& stretch,
                                                      FieldList& fields);

}  // namespace quelmar
