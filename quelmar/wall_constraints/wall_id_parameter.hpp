#pragma once

// The step every wall level-constraint edit takes on the wall's element-id
// parameters: the base level (`WALL_BASE_CONSTRAINT`) and the top level
// (`WALL_HEIGHT_TYPE`) are stored a second time in the parameter set that
// the wall's "m_pParamValueSetElementId" points to, and must move with the
// wall's own level fields or Revit reads the wall as inconsistent.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {

inline constexpr std::int64_t kWallBaseConstraintParam = -1001107;  // WALL_BASE_CONSTRAINT
inline constexpr std::int64_t kWallHeightTypeParam = -1001103;      // WALL_HEIGHT_TYPE

// Points every entry of parameter `param` in the wall's element-id set at
// `new_id`. The position of the parameter-set object when an entry changed
// (the caller marks it changed), none when the wall has no such set or no
// such entry; "malformed wall ElementId parameter set" when the set holds
// no list, "malformed wall level parameter" for a matching entry without a
// value, or the id replacement's own error. Entries changed before an
// error stay changed: the write-back engine drops a record whose edit
// fails.
std::expected<std::optional<std::uint64_t>, std::string> set_wall_id_parameter(
    DecodedRecord& record, std::int64_t param, std::int64_t new_id);

}  // namespace quelmar
