// The roof transfer lineages the library ships: none. Taking one needs two
// revisions Revit saved of one project, before and right after drawing a
// single flat roof; no such pair is known (the two revisions of the
// 2023_Revit_2023 sample share their history but add no roof).

#include "quelmar/native_roofs/roof_transfer.hpp"

namespace quelmar {

std::span<const RoofTransferLineage> shipped_roof_transfer_lineages() { return {}; }

}  // namespace quelmar
