#pragma once

// The tags of the floor plans a model's sheets place, read from the file
// with the sheets' records: the tags each plan owns, the symbols that draw
// them with their labels, the symbols' families, and the tagged elements
// and their types with the texts they keep. What a label shows is decided
// when the plan is drawn (view_tags.hpp); this keeps what the file says.
// A symbol's outline is its own line work, set about the tag's head as its
// labels are.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "src/app/native_sheet/plan_tags/view_tags.hpp"
#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_drawing.hpp"

namespace quelmar {
class RvtFile;
struct ClassTable;
}  // namespace quelmar

namespace dorvek::native_sheet {

struct PlanTagSource {
  TagInventory inventory;
  // Each symbol's labels as the sheet letters them, in the symbol's order.
  std::map<std::int64_t, std::vector<TitleBlockLabel>> labels;
};

// None when no plan owns a tag. A walk that fails marks the inventory unavailable.
std::shared_ptr<const PlanTagSource> load_plan_tags(const quelmar::RvtFile& file,
                                                    const quelmar::ClassTable& classes,
                                                    const std::set<std::int64_t>& plans);

// The tags' labels lettered at their heads, their outlines and their
// leaders, on the plan as the frame places it.
void paint_plan_tags(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                     const TagDrawing& tags, const PlanTagSource& source,
                     const SheetToTarget& to_target);

}  // namespace dorvek::native_sheet
