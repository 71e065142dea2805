#pragma once

// Copying one straight wall together with the door or window it hosts (and
// a window's two nested shared components) to another place in plan,
// written straight into the project's records: each copied element gets a
// new id and its three records are the donor's with every id of the copy
// renewed and the geometry moved. Only the one plain shape the
// hosted-opening check accepts is copied, only in Revit 2023 projects with
// CRCFile blocks, and the written copy is read back and checked the same
// way before the bytes are returned. The caller's bytes are never changed.
// Feet.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/record_translation.hpp"

namespace quelmar {

inline constexpr std::string_view kHostedWallCopyGate =
    "native hosted-wall copies require a Revit 2023 CRCFile project";
// The least plan offset of a copy: a smaller one only doubles the wall.
inline constexpr double kLeastCopyOffsetFt = 0.05;
// How far a copy's offset must clear the donor wall's box.
inline constexpr double kCopyOverlapToleranceFt = 0.002;

struct HostedWallCopy {
  std::vector<std::uint8_t> bytes;
  HostedOpening copy;  // the new wall, instance and components, as read back
};

// The new ids are N (the wall), N + 1 (the instance) and, for nested
// components, N + 2 and N + 3, N the project's first free id. Refusals
// (MalformedData): "expected distinct native donors and a nonzero plan
// offset", the gate text above, "unsupported nested hosted window: {}",
// the hosted-opening check's texts, "wall has no native bounding box",
// "wall has an invalid native bounding box", "native hosted-wall copy
// would overlap its donor", "hosted-wall donor is missing its existing
// symbol or type", "invalid copy id", "native hosted-wall copy refused:
// {refused edits}", "native hosted-wall copy changed its family identity".
// Errors of reading and committing pass through.
RvtResult<HostedWallCopy> copy_hosted_wall(std::span<const std::uint8_t> bytes,
                                           std::int64_t wall_id, std::int64_t instance_id,
                                           PlanOffset offset);

// Whether some id is listed by no entry of the table (an entry lists an id
// when both its id words hold it). Nothing listed is missing of no ids.
bool any_id_missing_from_element_table(std::span<const std::int64_t> ids,
                                       std::span<const ElementTableEntry> entries);

// The labels of refused edits as the writers quote them: [("label",
// "reason"), ...], "[]" for none.
std::string quoted_refusals(const std::vector<std::pair<std::string, std::string>>& refused);

}  // namespace quelmar
