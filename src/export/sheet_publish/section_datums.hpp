#pragma once

// The levels and grids a section placed on a sheet sees edge-on, drawn as
// Revit draws a datum without a head family of its own: a grid as a dashed
// line with a round head holding its name at each end its view shows one,
// a level as a line with its name and elevation over the end that shows a
// head. A level's plane is read from its record, a grid's from the model;
// the heads are the datum type's own, or the view's where it overrides,
// and so are the ends where the view moves them.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"
#include "src/app/native_sheet/secondary/secondary_view.hpp"
#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"
#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/model/datum_placement/place_datum_in_view.hpp"

namespace dorvek::native_sheet {

// The ids whose records the datums' pictures are read from: each level and
// grid of the model, then the type each one's record names (the heads the
// types draw are read apart, `read_datum_type_heads`).
std::set<std::int64_t> datum_record_ids(const Model& model);
std::set<std::int64_t> datum_type_ids(
    const Model& model, const std::map<std::int64_t, quelmar::DecodedRecord>& records);

// Of the heads the datums' types draw (`by_type`), those the datums use.
std::map<std::int64_t, DatumHead> datum_heads(const std::vector<DatumDrawing>& datums,
                                              const std::map<std::int64_t, DatumHead>& by_type);

// The record of the section's datum extents: the ends and heads the view
// gives its datums apart from their own.
std::optional<std::int64_t> view_datum_extents_id(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records, std::int64_t view);

// Whether a 3D view shows any level or grid. Revit draws none in a 3D view
// unless the view is set to: it then keeps an extent of its own for each
// one it shows, in the record of its datum extents, and shows its category
// and the element. A view naming a record of extents that does not read
// may show some. Every 3D view of the known projects keeps no extent at
// all (most hide the levels' category too), so that none shows a datum.
bool three_d_view_shows_datums(const Model& model,
                               const std::map<std::int64_t, quelmar::DecodedRecord>& records,
                               const quelmar::ClassTable& classes, std::int64_t view,
                               const ViewVisibility& shown);

// The sense a view measures a datum's ends in: along the line the datum's
// plane makes there, n × (towards the viewer) for n the plane's normal
// (`datum_plane_normal`), the free end the lower and the bubble end the
// higher. Checked against the datum's own ends where the view stored them
// (`own`, as measured from the model's origin): reversed when they run the
// other way, none when they lie elsewhere or the plane faces the view.
std::optional<DatumPoint> datum_line_direction(const DatumPoint& normal,
                                               const DatumPoint& towards_viewer,
                                               const DatumRect& corners,
                                               const std::optional<std::array<double, 2>>& own);

// The levels and grids as the section's view may see them: the levels
// whose plane reads from their record, every straight grid of the model,
// each with the heads its type shows unless the view shows or hides one,
// and the ends the view moves off the datum's own.
std::vector<DatumSource> section_datum_sources(
    const Model& model, const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t view);

// Those the view sees edge-on within its crop and depth, cut at the crop,
// in paper feet about the view's origin (not turned by the viewport).
std::vector<DatumDrawing> section_datums(const std::vector<DatumSource>& sources,
                                         const SecondaryView& view, const Model& model);

// Draws them on the sheet, the view's origin at `centre` (sheet feet),
// turned as the viewport turns the view: each head as its type's symbol
// draws it where `heads` holds it, else a plain one. The characters no font
// has are added to `unmapped`.
void paint_section_datums(sheet_paint::SheetPainter& painter,
                          const std::vector<DatumDrawing>& datums, const SecondaryView& view,
                          const SheetToTarget& to_target, const PlanInk& ink,
                          std::set<char32_t>& unmapped,
                          const std::map<std::int64_t, DatumHead>& heads = {});

}  // namespace dorvek::native_sheet
