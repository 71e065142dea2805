/*
 * Reads a drafting view's own elements into lines and texts in sheet coordinates, then paints them
 * through the title block painter. Each point goes from model feet to the view's plane, where the
 * crop is tested, and only then to the sheet. Elements that give nothing to draw are counted and
 * become messages in `unsupported`; painting returns only what it leaves out itself and does not
 * repeat those. Reading leaves `label` unset, so a title is painted only if the caller sets one in
 * between.
 */
#include "src/export/sheet_publish/placed_drafting_view.hpp"

#include <cmath>

#include "quelmar/archive/field_values.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"
#include "src/export/sheet_publish/undrawn_texts.hpp"
#include "src/export/sheet_publish/viewport_title.hpp"

namespace dorvek::native_sheet {
namespace {

using Records = std::map<std::int64_t, quelmar::DecodedRecord>;

// A direction of the view's plane as the sheet sees it, turned as the
// viewport turns the view.
SheetXY sheet_direction(const PlacedPlanFrame& frame, SheetXY d) {
  // The dot products with the view's right and up axes turn the direction without scaling or
  // moving it. With right (0, 1) and up (-1, 0), the direction (0, 1) becomes (1, 0) before the
  // viewport's turn.
  return turned_on_sheet(frame.orientation, {d[0] * frame.right[0] + d[1] * frame.right[1],
                                             d[0] * frame.up[0] + d[1] * frame.up[1]});
}

// The frame's mapping is given millimetres, 304.8 to the foot: (10, 2) goes in as (3048, 609.6).
SheetXY view_point(const PlacedPlanFrame& frame, SheetXY model_feet) {
  return placed_plan_view_point(frame, {model_feet[0] * 304.8, model_feet[1] * 304.8});
}

}  // namespace

// False also when the view has no record or root, or the file's class table has no such class.
bool is_drafting_view(const Records& records, const quelmar::ClassTable& classes,
                      std::int64_t view) {
  const auto found = records.find(view);
  const quelmar::Object* root = found == records.end() ? nullptr : found->second.root();
  const auto drafting = classes.tag_of("DBViewDrafting");
  if (!root || !drafting) return false;
  return root->tag == *drafting || classes.derives_from(root->tag, *drafting);
}

std::optional<PlacedDraftingDrawing> read_placed_drafting_view(
    const Records& records, const quelmar::ClassTable& classes, const PlacedView& placed,
    const quelmar::native_sheet::ViewOwnedElements* owned) {
  auto frame = read_placed_plan_frame(records, classes, placed.viewport, placed.view, false);
  if (!frame || !owned) return std::nullopt;
  PlacedDraftingDrawing out;
  out.frame = std::move(*frame);
  out.name = placed.name;
  const PlacedPlanFrame& f = out.frame;
  const auto on_sheet = [&](SheetXY v) { return placed_plan_sheet_point_of_view(f, v); };
  std::size_t unread_lines = 0, unread_texts = 0;
  std::map<std::string, std::size_t> curves;
  for (const auto& [id, record] : owned->drawn) {
    const quelmar::Object* root = record.root();
    const quelmar::ClassDef* def = root ? classes.class_def(root->tag) : nullptr;
    if (!def) continue;
    if (def->name == "TextNote") {
      auto note = read_view_text_note(record);
      // NaN compares false with every crop bound and would pass the test below, so a note with
      // such an anchor is counted as unread here.
      if (!note || !std::isfinite(note->anchor[0]) || !std::isfinite(note->anchor[1])) {
        ++unread_texts;
        continue;
      }
      const SheetXY v = view_point(f, note->anchor);
      // Only the anchor is tested, edges included: with a crop of 0, 0, 100, 50 a note at (100,
      // 50) stays whole, and one at (101, 20) is dropped without a message.
      if (f.crop && (v[0] < (*f.crop)[0] || v[0] > (*f.crop)[2] || v[1] < (*f.crop)[1] ||
                     v[1] > (*f.crop)[3]))
        continue;
      note->anchor = on_sheet(v);
      note->direction = sheet_direction(f, note->direction);
      out.content.labels.push_back(std::move(*note));
      continue;
    }
    CurveElementLines curve = read_curve_element_lines(record, classes);
    // A curve without lines is reported by its kind; one with no kind, or a straight one, counts
    // as an unreadable line.
    if (curve.lines.empty()) {
      if (curve.kind.empty() || curve.kind == "GLine")
        ++unread_lines;
      else
        ++curves[curve.kind];
      continue;
    }
    for (const auto& [a, b] : curve.lines) {
      SheetXY p = view_point(f, a), q = view_point(f, b);
      // Only this segment is skipped; the curve's others are still drawn.
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(q[0]) ||
          !std::isfinite(q[1]))
        continue;
      // Clipping comes before the move to the sheet because the crop is in the view's plane.
      if (f.crop) {
        const auto kept =
            clip_segment_to_rect({(*f.crop)[0], (*f.crop)[1]}, {(*f.crop)[2], (*f.crop)[3]}, p, q);
        if (!kept) continue;
        p = (*kept)[0];
        q = (*kept)[1];
      }
      out.content.lines.push_back({on_sheet(p), on_sheet(q)});
    }
  }
  if (unread_lines > 0) out.unsupported.push_back(unreadable_lines(unread_lines));
  // One message per kind with its count, in the map's sorted order, so the report's order does not
  // depend on the order of the elements.
  for (const auto& [kind, n] : curves) out.unsupported.push_back(unread_curves(kind, n));
  if (unread_texts > 0) out.unsupported.push_back(fixed_texts(unread_texts));
  for (const auto& [kind, n] : owned->other)
    out.unsupported.push_back(view_elements_not_drawn(kind, n));
  return out;
}

std::vector<std::string> paint_placed_drafting_view(sheet_paint::SheetPainter& painter,
                                                    const PlacedDraftingDrawing& drafting,
                                                    const SheetToTarget& to_target,
                                                    const PlanInk& ink) {
  std::vector<std::string> left_out;
  for (const std::string& part : paint_title_block(painter, drafting.content, {}, to_target))
    left_out.push_back(view_part_item(drafting.name, drafting.frame.view, part));
  if (drafting.label) {
    // A set, so a character missing several times from the title is named once, in a single entry
    // for the whole title.
    std::set<char32_t> unmapped;
    const PlacedPlanFrame& f = drafting.frame;
    paint_viewport_title(painter,
                         {f.centre, *drafting.label, f.label_length, f.scale, f.orientation,
                          drafting.name, f.detail_number},
                         to_target, ink, unmapped);
    if (!unmapped.empty())
      left_out.push_back(view_part_item(drafting.name, f.view, characters_no_font_has(unmapped)));
  }
  return left_out;
}

}  // namespace dorvek::native_sheet
