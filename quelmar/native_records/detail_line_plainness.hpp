#pragma once

// What a detail line writer may copy and where it may draw: a plain detail
// line is a straight line of a view's detail curves with nothing of its own
// beyond its ends (no parameter values, arc or ellipse data, lock, area or
// space boundary role, built-in category, scheme, design option, constraints, joins
// or alignments), so that a copy with new ends is an ordinary new line; a
// view's sketch plane is the horizontal plane, at its elevation, that the
// view's new lines lie in.

#include <cstdint>
#include <optional>

namespace quelmar {

struct DecodedRecord;
struct Object;

// `root` is a "CurveElem" record's root, `driver` the object its
// "m_pCurveDriver" owns; false as soon as a field is missing or differs.
bool is_plain_detail_line(const Object& root, const Object& driver);

// The elevation (feet) of a decoded "SketchPlane" record that refers to
// `owner_view` and lies horizontal within 1e-8; none otherwise.
std::optional<double> read_sketch_plane_elevation(const DecodedRecord& record,
                                                  std::int64_t owner_view);

}  // namespace quelmar
