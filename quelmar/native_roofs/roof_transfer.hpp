#pragma once

// A flat rectangular roof that Revit created in another revision of the
// same project, copied into the open project without re-encoding a record:
// the branch revision was saved before the roof was drawn, the donor right
// after. When the open project still equals the branch in every stream that
// matters and the donor adds exactly one roof episode, the streams Revit
// changed (the new partition and four global bookkeeping streams) are
// copied from the donor as stored, and the roof is read back from the
// written bytes.
//
// What tells a roof save of a project lineage from any other change (the
// save cache's digest before and after, and the housekeeping records every
// save writes again) is data of that lineage, held in a table; the library
// ships none, as no pair of revisions Revit saved around one roof is known,
// so every donor is refused with the text of the step it fails.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/native_roofs/roof_episode.hpp"

namespace quelmar {

struct RoofTransferLineage {
  std::string source;                      // the revisions the values were taken from
  std::string licence;                     // their terms
  std::uint32_t baseline_save_cache = 0;   // CRC-32 of the branch's "Global/Latest"
  std::uint32_t post_roof_save_cache = 0;  // the same of the donor's
  std::vector<HousekeepingRecord> housekeeping;
};

// The lineages the library ships.
std::span<const RoofTransferLineage> shipped_roof_transfer_lineages();

struct NativeRoofTransfer {
  SharedBytes bytes;
  FootprintRoof roof;
};

// Refusals (MalformedData), in the order checked: open errors of the
// source, branch and donor; the 2023 gate's text (source, then branch); the
// flat footprint roof reader's on the donor; "native roof donor must add one
// partition"; "incompatible native roof source, donor, or branch stream
// layout"; stream read errors; "native roof branch differs at {path}";
// "unrecognized changes in the native roof global save cache" (no lineage
// has both digests); "native roof donor changed {path}"; the episode
// check's refusals; compound-document write failures; "native roof did not
// round-trip". The bytes passed in are never changed.
RvtResult<NativeRoofTransfer> transfer_native_roof(const SharedBytes& source,
                                                   const SharedBytes& branch,
                                                   const SharedBytes& donor, std::int64_t roof_id,
                                                   std::span<const RoofTransferLineage> lineages);

}  // namespace quelmar
