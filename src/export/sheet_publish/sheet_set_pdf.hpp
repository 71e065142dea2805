#pragma once

// A set of native sheets published as one PDF file, a page per sheet in the
// order asked, each page the size of the sheet's title blocks. What a page
// cannot show yet is not a failure: the page is drawn with what can be
// drawn and the rest is listed per sheet, unless the caller asks for all or
// nothing. Nothing of the model or the file is changed.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/app/native_sheet/secondary/secondary_view.hpp"
#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_drafting_view.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/plan_dimensions_paint.hpp"
#include "src/export/sheet_publish/plan_grid_heads.hpp"
#include "src/export/sheet_publish/plan_linework_query.hpp"
#include "src/export/sheet_publish/plan_room_fill.hpp"
#include "src/export/sheet_publish/plan_symbols.hpp"
#include "src/export/sheet_publish/plan_tag_source.hpp"
#include "src/export/sheet_publish/section_datums.hpp"
#include "src/export/sheet_publish/sheet_schedule.hpp"
#include "src/export/sheet_publish/title_block_drawing.hpp"
#include "src/export/vector/vector_drawing.hpp"
#include "src/export/view_visibility/view_visibility.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {

// The linework of a floor plan of the model at a level's elevation (feet),
// with a view's detail level and hidden elements, in model millimetres, as
// the plan view draws it. The caller gives it, so
// that the pages are drawn wherever the plan's linework can be built; a
// sheet read without it lists its placed plans as not drawn.
using PlanLinework =
    std::function<std::vector<VectorSegment>(const Model&, const PlanLineworkQuery&)>;

struct SheetSetRequest {
  std::vector<ElementId> sheet_ids;  // page order
  // False: a sheet with parts that cannot be drawn fails the whole set.
  bool allow_partial = true;
  const std::atomic<bool>* cancel = nullptr;  // checked before each sheet
  // Past this the set is given up before its next sheet, as when cancelled:
  // an answer later than its asker waits for is worth nothing.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Told before each sheet how many are done, on the publisher's thread.
  std::function<void(std::size_t done)> progress;
  PlanLinework plan_linework;
};

struct SheetSetPdf {
  std::vector<std::uint8_t> bytes;
  // One line per sheet with parts left out: "number — name: part, part".
  std::vector<std::string> warnings;
};

// The failure is one translated text; no bytes are given then.
std::expected<SheetSetPdf, std::string> publish_sheet_set_pdf(const Model& model,
                                                              const SheetSetRequest& request);

// The page size of title blocks spanning that many sheet feet, in points;
// none past 200 inches, at zero or below, or not finite.
std::optional<std::array<double, 2>> sheet_page_points(double width_ft, double height_ft);

// A floor plan placed on the sheet with the lines and grids it shows.
struct PlacedPlanDrawing {
  PlacedPlanFrame frame;
  std::shared_ptr<const std::vector<VectorSegment>> lines;  // never null
  std::string name;                                         // the view's own
  std::vector<PlanGrid> grids;   // of the plan's level, unless the view hides grids
  std::optional<SheetXY> label;  // the title's label point, sheet feet; none: no title
  ViewVisibility visibility;
  std::vector<DimensionFigure> dimensions;  // those the view shows, model millimetres
  // The view's annotation symbols that read, in sheet feet, and those its
  // annotation crop leaves out (neither drawn nor missed).
  std::vector<TitleBlockDrawing> symbols;
  std::set<std::int64_t> cropped_symbols;
  PlanRoomFill room_fill;  // the rooms its colour scheme fills
  TagDrawing tags;         // its tags, lettered from `tag_source`
  std::shared_ptr<const PlanTagSource> tag_source;
};

// One placed plan: its lines, its grids with their heads, its dimensions,
// its annotation symbols and its title;
// what it could not draw, as the undrawn report lists it.
std::vector<std::string> paint_placed_plan(sheet_paint::SheetPainter& painter,
                                           const PlacedPlanDrawing& plan,
                                           const SheetToTarget& to_target, const PlanInk& ink);

// A section placed on the sheet, drawn from the model, with its title.
struct PlacedSectionDrawing {
  SecondaryView view;
  std::optional<SheetXY> label;  // the title's label point, sheet feet; none: no title
  std::string detail_number;
  std::vector<DatumDrawing> datums;               // the levels and grids a section sees edge-on
  std::map<std::int64_t, DatumHead> datum_heads;  // by datum type, as its symbol draws it
};

// One section's shadows, seen lines and cut lines, its levels and grids,
// and its title.
void paint_placed_section(sheet_paint::SheetPainter& painter, const PlacedSectionDrawing& section,
                          const SheetToTarget& to_target, const PlanInk& ink,
                          std::set<char32_t>& unmapped);

// One sheet's paper as its tab and its page draw it: its title blocks, the
// values their labels show, its placed floor plans and sections, schedules
// and annotation symbols, the page
// box (sheet feet) and what is not read.
struct SheetPaper {
  std::vector<TitleBlockDrawing> title_blocks;  // never empty
  SheetXY min{}, max{};
  std::map<std::int64_t, std::string> label_values;
  std::vector<PlacedPlanDrawing> plans;         // the sheet's order
  std::vector<PlacedSectionDrawing> sections;   // the sheet's order
  std::vector<PlacedDraftingDrawing> drafting;  // the sheet's order: drafting views and legends
  std::vector<SheetSchedule> schedules;         // the sheet's order, those that read
  // The sheet's own annotation symbols that read and that the sheet shows,
  // drawn as their family draws them (their labels left blank).
  std::vector<TitleBlockDrawing> symbols;
  std::vector<std::string> unsupported;  // as the undrawn report lists them
};

// The scale a sheet's scale label shows: "1 : 100" when all its placed
// views are drawn at one scale, empty when they differ; none when the sheet
// places no view or one that is not drawn (its scale unknown).
std::optional<std::string> sheet_scale_text(
    const NativeSheet& sheet, const std::vector<PlacedPlanDrawing>& plans,
    const std::vector<PlacedSectionDrawing>& sections = {},
    const std::vector<PlacedDraftingDrawing>& drafting = {});

// The failure is the translated text the publisher gives for the sheet.
std::expected<SheetPaper, std::string> read_sheet_paper(const Model& model, ElementId sheet,
                                                        const PlanLinework& plan_linework = {});

// A sheet's placed views apart from its title blocks: its floor plans
// with their lines, and the views not drawn. A sheet
// without a title block has no paper but its plans can still be shown.
struct PlacedViews {
  std::vector<PlacedPlanDrawing> plans;
  std::vector<PlacedSectionDrawing> sections;
  std::vector<std::string> unsupported;
};
std::expected<PlacedViews, std::string> read_placed_views(const Model& model, ElementId sheet,
                                                          const PlanLinework& plan_linework);

// The paper white with its title blocks, placed plans and schedules, its top-left
// corner at `top_left` and `scale` target units per sheet foot; on screen
// (`screen`) the thinnest lines keep a visible width. What it could not
// draw, as the undrawn report lists it.
std::vector<std::string> render_sheet_paper(sheet_paint::SheetPainter& painter,
                                            const SheetPaper& paper, sheet_paint::Point top_left,
                                            double scale, bool screen = false);

}  // namespace dorvek::native_sheet
