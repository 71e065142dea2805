#pragma once

// The room colour fill of a floor plan placed on a sheet: each room its
// view's scheme colours, painted inside the room's rebuilt boundary, with
// the walls, columns and furniture the fill lies behind painted white over
// it. What the fill leaves out is noted: the legends it does not draw, a
// scheme or phase it cannot read, a room without a boundary.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "src/app/native_sheet/room_fill_occlusion/fill_clipping.hpp"
#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"
#include "src/export/view_visibility/view_visibility.hpp"

namespace dorvek {
struct Model;
}

namespace dorvek::native_sheet {

struct RoomFillSource;

struct RoomFillPiece {
  std::int64_t room = 0;
  sheet_paint::Rgba colour;
  std::vector<PlanTriangle> triangles;  // model millimetres
};

struct PlanRoomFill {
  std::vector<std::string> notes;
  std::vector<RoomFillPiece> fills;     // ascending room id
  std::vector<PlanTriangle> occluders;  // the fill's covered parts, model millimetres
  // The fill lies behind the model, whose cut walls and standing furniture
  // hide it; else it is painted over the plan's lines.
  bool background = false;
};

inline constexpr std::int64_t kColorFillLegendsCategory = -2000550;
inline constexpr std::int64_t kRoomColorFillCategory = -2000551;

// `source` null: the sheet read no room data. `view` is the plan's view record.
PlanRoomFill plan_room_fill(const RoomFillSource* source, const quelmar::DecodedRecord& view,
                            std::int64_t view_id, const ViewVisibility& visibility,
                            std::int64_t level_id);

// The covered parts of a background fill, from the elements the plan draws
// (`candidates`) at the level's elevation (feet).
void add_room_fill_occluders(PlanRoomFill& fill, const Model& model, double elevation_ft,
                             const std::set<std::int64_t>& candidates);

// The fills, then the covered parts in white, inside the plan's crop.
void paint_plan_room_fill(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                          const PlanRoomFill& fill, const SheetToTarget& to_target);

}  // namespace dorvek::native_sheet
