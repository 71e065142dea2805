#pragma once

// Placing a copy of a door or window that one wall of a project hosts (with
// a window's two nested components) onto another, empty wall of the same
// project that is the donor wall's twin moved in plan: the target's records
// are written again from the donor wall's, moved, and the opening's records
// are copied under new ids, so that the copy stands as far along the target
// as the donor opening stands along its wall. Every check runs before the
// commit, and the written bytes are read back and checked before they are
// returned; a refusal returns no bytes. Revit 2023 CRCFile projects only.

#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"

namespace quelmar {

struct HostedOpeningPlacement {
  std::vector<std::uint8_t> bytes;
  HostedOpening placed;  // read back: the target wall, the new opening (and components)
};

// The new opening gets the project's next free id n, its components n + 1
// and n + 2. Refusals (MalformedData): "expected distinct native target,
// donor wall and donor opening", the placement gate, the record reader's
// texts, "unsupported nested hosted window: {}", the hosted-opening check's
// texts, "hosted opening is missing its existing symbol or type", the
// target wall match's texts, "invalid hosted opening id", "target is part
// of the donor's opening graph", the dependency transfer's, id renewal's,
// translation's, axis, parameter-set and encoder's texts, "host cut does not
// translate rigidly", "native opening placement refused: {refused edits}",
// "native opening placement changed the family identity". Errors of reading
// and committing pass through.
RvtResult<HostedOpeningPlacement> place_hosted_opening(std::vector<std::uint8_t> bytes,
                                                       std::int64_t target_wall,
                                                       std::int64_t donor_wall,
                                                       std::int64_t donor_opening);

}  // namespace quelmar
