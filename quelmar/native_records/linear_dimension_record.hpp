#pragma once

// The readings of one linear dimension record and one detail curve record
// that the dimension and detail line collectors take as callables: what a
// reader of a project's plan annotations needs of them.

#include <cstdint>
#include <optional>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_records/native_dimensions.hpp"

namespace quelmar {

struct ClassTable;

// A "LinearDimString" as its record holds it: the reference points
// ("m_refPnts", at least two, every one finite), the style
// ("m_styleSymbolId"), the dimension line (origin and direction of the line
// object "m_pDimLine" owns; the direction horizontal and of unit length,
// each within 1e-8), and the elements its references name (the positive
// "m_elemId" of each reference object, in decode order). None when any of
// these is missing or out of shape.
std::optional<LinearDimensionReading> read_linear_dimension_record(const ClassTable& classes,
                                                                   const DecodedRecord& record,
                                                                   std::int64_t id,
                                                                   std::int64_t owner_view);

// The position of the line object a detail curve draws: the curve its
// "m_pCurveDriver" owns through "m_pCrv".
std::optional<std::uint64_t> detail_curve_line(const ClassTable& classes,
                                               const DecodedRecord& record);

}  // namespace quelmar
