#pragma once

// Where an annotation symbol instance stands in its view: the origin and
// the two axes of its placement on the view's plane, read from the instance
// record for the sheet drawing. Only a placement that is a rotation with a
// uniform scale is taken (both axes of one length, at right angles); any
// other shape, a symbol drawn with leaders, or an instance of another view
// or symbol leaves the placement empty, and the caller does not draw it
// this way. Never fails.

#include <array>
#include <cstdint>
#include <optional>

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {

struct SymbolPlacement {
  // All three, or none: present only when the whole placement was read.
  std::optional<std::array<double, 2>> origin;
  std::optional<std::array<double, 2>> x_axis;
  std::optional<std::array<double, 2>> y_axis;
  std::int64_t view_id = 0;
  std::int64_t symbol_id = 0;
  std::uint64_t tag = 0;  // the caller's, passed through
  bool hidden = false;
};

// The first two entries of a list value as numbers (x, y); none otherwise.
std::optional<std::array<double, 2>> read_value_xy(const ArchiveValue& value);
// The same for the last field `name` of an object.
std::optional<std::array<double, 2>> read_field_xy(const Object& object, std::string_view name);

// The placement of the symbol instance at `position` of `record`, asked for
// the view `view_id` and the symbol `symbol_id`. Its "m_pInstanceInfo" must
// lead to exactly one decoded object: which of several would hold the
// placement cannot be told, and a wrong one would draw the symbol elsewhere.
SymbolPlacement read_symbol_placement(const DecodedRecord& record, std::uint64_t position,
                                      std::int64_t view_id, std::uint64_t tag,
                                      std::int64_t symbol_id);

}  // namespace quelmar
