#pragma once

// How a native linear dimension lies in a project's records: a header
// (category, owner view, parents), the `LinearDimString` itself and an empty
// graphics placeholder. The readers below tell the one shape the dimension
// writers support (a continuous dimension with two witnesses on plain
// geometry references, one segment, every display flag at its default) from
// every other dimension, read that shape's value, and read the geometry a
// dimension between two grids carries. None of them fails: a record that
// does not fit is answered "no".

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

inline constexpr std::int64_t kDimensionCategory = -2000260;

using DimensionPoint = std::array<double, 3>;  // feet

struct NativeDimensionRecord {
  std::int64_t id = 0;
  std::int64_t owner_view = -1;
  std::int64_t level_id = -1;             // the owner view's level, once known
  std::int64_t style_id = -1;             // its DimensionStyle
  std::vector<std::int64_t> witness_ids;  // the referenced elements, in witness order
  std::vector<DimensionPoint> ref_points;
  DimensionPoint line_origin{};
  DimensionPoint line_direction{};  // horizontal, unit length
  std::optional<double> text_size;  // the style's font size, feet
  bool two_grid = false;            // a supported dimension between two distinct grids

  friend bool operator==(const NativeDimensionRecord&, const NativeDimensionRecord&) = default;
};

struct SupportedDimensionValue {
  double value = 0;  // feet
  DimensionPoint segment_origin{};
};

// The measured value and segment origin of a supported dimension; none for
// any other record.
std::optional<SupportedDimensionValue> read_supported_dimension_value(const ClassTable& classes,
                                                                      const DecodedRecord& record);

// The geometry of a dimension record with one dimension line (`GLine`,
// horizontal unit direction), finite reference points, one witness element
// per reference point and a style; none otherwise.
std::optional<NativeDimensionRecord> read_grid_dimension_record(const ClassTable& classes,
                                                                const DecodedRecord& record,
                                                                std::int64_t id,
                                                                std::int64_t owner_view);

// Whether a decoded header record (`root` its root) is a linear dimension's:
// an `ElementHeader` of the dimension category whose class reference names
// `LinearDimString` (with no reference, only in a table without that class).
bool is_dimension_header(const ClassTable& classes, const DecodedRecord& record,
                         const Object& root);

// Every named field present and `Bool` false, respectively holding the
// unset point (1e30, 1e30, 1e30); false for an object without fields.
bool all_fields_false(const Object& object, std::initializer_list<std::string_view> names);
bool all_fields_unset(const Object& object, std::initializer_list<std::string_view> names);

}  // namespace quelmar
