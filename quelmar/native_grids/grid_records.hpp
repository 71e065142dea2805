#pragma once

// The project's grids as the grid writers read them: every live grid whose
// surface is a straight vertical plane, every grid name (readable or not),
// the names met twice, the grids native dimensions may measure, the grid
// types, and the first plain grid as the prototype of new grids.

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_records/native_grids.hpp"

namespace quelmar {

RvtResult<GridRecordOutputs> read_grid_records(const RvtFile& file);

}  // namespace quelmar
