#pragma once

// A roof drawn from a sketch of one axis-aligned rectangle, flat, gable (two
// sloped eaves) or hip (four), read straight from a Revit 2023 project's
// records. Only roofs whose records have the plain shape a roof of a fresh
// sketch has are read: no family, no active shape edit, no slope arrows,
// empty geometry-step lists, one closed loop of four lines, ten sketch
// dimensions and a sketch plane bound to the roof's level. The native roof
// writers copy and check such roofs; every other roof is refused. Lengths
// in feet, angles in radians.

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"

namespace quelmar {

inline constexpr std::string_view kRoofTransferGate =
    "native footprint roof transfer requires a Revit 2023 CRCFile project";

struct FootprintRoofSide {
  std::int64_t curve_id = 0;
  std::array<double, 2> start{};
  std::array<double, 2> end{};

  friend bool operator==(const FootprintRoofSide&, const FootprintRoofSide&) = default;
};

enum class RoofRidge : std::uint8_t { AlongX = 0, AlongY = 1, None = 2 };

struct FootprintRoof {
  bool hip = false;
  double hip_pitch = 0;                  // of a hip roof only
  std::vector<FootprintRoofSide> sides;  // in the order the sketch lists its curves
  RoofRidge ridge = RoofRidge::None;
  double gable_pitch = 0;  // 0 for flat and hip roofs
  std::array<double, 2> min_corner{};
  std::array<double, 2> max_corner{};
  std::int64_t roof_id = 0;
  std::int64_t roof_type_id = 0;
  std::int64_t level_id = 0;
  std::int64_t sketch_id = 0;
  std::int64_t sketch_plane_id = 0;
  std::set<std::int64_t> dimension_ids;  // exactly ten
  double plane_elevation = 0;
  double offset = 0;  // above the level

  bool flat() const { return !hip && ridge == RoofRidge::None; }
  // The roof, its sketch, sketch plane, four lines and ten dimensions: 17.
  std::set<std::int64_t> element_ids() const;
  friend bool operator==(const FootprintRoof&, const FootprintRoof&) = default;
};

// Refusals (MalformedData): the 2023 gate's, "roof has no native sketch",
// "unsupported rectangular footprint roof", "roof sketch plane is not bound
// to its level", "roof type or level has an unexpected class"; record
// lookup and read errors pass through.
RvtResult<FootprintRoof> read_footprint_roof(const RvtFile& file, std::int64_t roof_id);

// The same, refusing an accepted gable or hip with "unsupported flat
// rectangular footprint roof".
RvtResult<FootprintRoof> read_flat_footprint_roof(const RvtFile& file, std::int64_t roof_id);

}  // namespace quelmar
