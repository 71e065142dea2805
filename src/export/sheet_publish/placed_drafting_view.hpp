#pragma once

// A drafting view or a legend placed on a sheet. The model holds nothing
// of what it shows, and the file keeps no drawing of it the sheet can
// read: it is drawn from the elements the view owns, read from the file
// with the sheet's records. Its detail lines and arcs are drawn at the
// view's scale where the viewport puts the view, its text notes at their
// own size on paper; whatever else it owns (filled regions, detail or
// legend components, dimensions) is named as not drawn.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quelmar/native_views/view_owned_records.hpp"
#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_drawing.hpp"
#include "src/model/model_records.hpp"

namespace dorvek::native_sheet {

struct PlacedDraftingDrawing {
  PlacedPlanFrame frame;
  std::string name;              // the view's own
  std::optional<SheetXY> label;  // the title's label point, sheet feet; none: no title
  TitleBlockDrawing content;     // its lines and texts, sheet feet
  // What it owns and does not draw, one text each in the current language.
  std::vector<std::string> unsupported;
};

// Whether the view's record is a drafting view's (a legend's is too).
bool is_drafting_view(const std::map<std::int64_t, quelmar::DecodedRecord>& records,
                      const quelmar::ClassTable& classes, std::int64_t view);

// None when its frame does not read (a viewport, view or scale missing, a
// turn the paper has no meaning for) or its elements were not read
// (`owned` null). A view that owns nothing is drawn empty.
std::optional<PlacedDraftingDrawing> read_placed_drafting_view(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, const PlacedView& placed,
    const quelmar::native_sheet::ViewOwnedElements* owned);

// Its lines, texts and title; what it could not draw, as the undrawn
// report lists it.
std::vector<std::string> paint_placed_drafting_view(sheet_paint::SheetPainter& painter,
                                                    const PlacedDraftingDrawing& drafting,
                                                    const SheetToTarget& to_target,
                                                    const PlanInk& ink);

}  // namespace dorvek::native_sheet
