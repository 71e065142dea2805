#pragma once

// The grids of a read document for the wall-to-grid state: every straight
// grid of the element table with its plan line and height range, and the
// grid-head settings of the plans (which ends of each grid type show a
// bubble, the head family, the per-view overrides). A grid kept in several
// partitions is taken once, in the place of its first record, with its
// last version. Curved grids have no straight line and are left out.

#include <optional>
#include <string>

#include "src/model/records/wall_grid_lock.hpp"

namespace quelmar {
class RvtFile;
class RecordCapture;
}  // namespace quelmar

namespace dorvek {

struct DocumentGrids {
  std::vector<std::pair<std::int64_t, GridRecord>> grids;  // in document order
  GridPlanBubbles plan_bubbles;
  std::optional<std::string> problem;  // why the grid records could not be read
};

// `capture` (may be null) holds the records a walk already copied.
DocumentGrids read_document_grids(const quelmar::RvtFile& file,
                                  const quelmar::RecordCapture* capture);

}  // namespace dorvek
