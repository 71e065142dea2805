#pragma once

// Where a door or window stands on its straight host wall, as their records
// store it: the wall's driving line (origin o, unit direction d, end
// parameters s0 < s1 of its `GLine`), and the opening's origin p, its
// parameter t along the host (p − o)·d = t, and the origin q of its
// instance transform. The door position transfer proves with these that
// two revisions of a door differ by a move along the wall alone. Feet as
// stored; the tolerance is 1e-7 ft. Refusals are MalformedData with the
// quoted texts.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

inline constexpr double kOpeningPlacementToleranceFt = 1e-7;

using Xyz = std::array<double, 3>;
using Box = std::array<double, 6>;  // two corners

// The numbers inside the last field of the name (every Int, F32 and F64,
// in order): exactly 2, 3 or 6 of them, else "invalid native field {name}";
// one not finite: "non-finite native field {name}".
RvtResult<std::array<double, 2>> read_end_params(const FieldList& fields);
RvtResult<Xyz> read_xyz_field(const FieldList& fields, std::string_view name);
RvtResult<Box> read_box_field(const FieldList& fields, std::string_view name);

// The single number of the last `m_hostParam`: the opening's parameter
// along its host's line ("invalid native field m_hostParam", "non-finite
// native field m_hostParam").
RvtResult<double> read_host_param(const FieldList& fields);

struct WallLine {
  Xyz origin{};
  Xyz direction{};
  double start = 0;  // s0
  double end = 0;    // s1
};

// The driving line of the wall's kind-102 record: "native wall needs one
// curve driver", "native wall needs one driving curve", "native hosted
// opening placement requires a straight wall" (the curve is no `GLine`),
// or the field readers' refusals.
RvtResult<WallLine> wall_line_of(const ClassTable& classes, const DecodedRecord& wall);

struct OpeningPosition {
  Xyz origin{};            // p, `m_instOrigin`
  double host_param = 0;   // t, `m_hostParam`
  Xyz transform_origin{};  // q, `m_or` of the instance transform
};

// The opening's position on the line, from its kind-102 record: "native
// opening position differs from its wall parameter" unless (p − o)·d = t
// and s0 ≤ t < s1; "native opening needs one instance transform", "native
// opening has no instance transform", or the field readers' refusals.
RvtResult<OpeningPosition> opening_position_on_wall(const WallLine& line,
                                                    const DecodedRecord& opening);

// The opening's box in its header record (kind 101: `m_minmax` of the one
// object `m_pBBox` points at, else "native opening header needs one
// bounding box") or its graphics record (kind 103: the root's `m_bBox`).
RvtResult<Box> opening_record_bounds(const DecodedRecord& record, std::uint32_t frame_kind);

}  // namespace quelmar
