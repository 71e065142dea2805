/*
 * Draws one placed floor plan of a sheet into an ImGui window, scaled to the width at hand. Each
 * frame show_sheet_plan_preview takes the sheet's plans from plans_of, picks the remembered one,
 * reserves a canvas and hands it to paint_plan, which finds a single fit to the screen and paints
 * lines, then grids, then dimensions. Later paint covers earlier paint, so the order of the calls
 * decides what stays visible. Two function-level statics outlive the frame, the plans last read
 * and the viewport chosen per sheet, and no lock guards them.
 */
#include "src/app/native_sheet/preview/plan_preview_ui.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <imgui.h>

#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/app/native_sheet/preview/plan_preview.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek::native_sheet {
namespace {

// The plans of the sheet last previewed: reading them joins the walls of
// each plan's level, so they are read again only for another sheet, another
// state of the model or another display unit (the dimensions' texts follow
// it). The interface thread alone shows them.
struct PreviewCache {
  // Compared by address only and not read through here; the cache does not keep the model alive.
  const Model* model = nullptr;
  std::uint64_t revision = 0;
  LengthUnit unit = LengthUnit::Mm;
  ElementId sheet = 0;
  std::vector<PlacedPlanDrawing> plans;
};

// The reference leads into the static cache: a later call with another key replaces the list under
// it, so use it within the frame and do not keep it.
const std::vector<PlacedPlanDrawing>& plans_of(const Model& model, ElementId sheet) {
  static PreviewCache cache;
  if (cache.model != &model || cache.revision != model.revision || cache.unit != model.unit ||
      cache.sheet != sheet) {
    auto views = read_placed_views(model, sheet, floor_plan_linework);
    // A failed read is stored as an empty list under the new key, so it is not tried again on
    // every frame, only once the key changes.
    cache = {&model, model.revision, model.unit, sheet,
             views ? std::move(views->plans) : std::vector<PlacedPlanDrawing>{}};
  }
  return cache.plans;
}

// Also the patch laid behind grid names and dimension labels, so it has to stay opaque and equal
// to the canvas background.
constexpr ImU32 kPaper = IM_COL32(250, 251, 253, 255);
constexpr ImU32 kFrame = IM_COL32(186, 186, 186, 255);
constexpr ImU32 kCut = IM_COL32(30, 30, 30, 255);
constexpr ImU32 kSeen = IM_COL32(105, 105, 105, 255);
constexpr ImU32 kGrid = IM_COL32(117, 65, 51, 255);
constexpr ImU32 kDimension = IM_COL32(32, 32, 32, 255);

ImVec2 to_screen(const PreviewFit& fit, std::array<double, 2> mm) {
  const auto p = fit(mm);
  return {static_cast<float>(p[0]), static_cast<float>(p[1])};
}

// A line drawn 8 on and 4 off from its start.
void dashed(ImDrawList& list, ImVec2 a, ImVec2 b, ImU32 colour, float width) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // The negated test also turns away NaN. A zero length would divide by zero below, and an
  // infinite one would never end the loop.
  if (!(length > 0) || !std::isfinite(length)) return;
  // Steps are 12 long, and the last dash is cut at the end: a length of 30 gives 0 to 8, 12 to 20
  // and 24 to 30.
  for (float at = 0; at < length; at += 12) {
    const float end = std::min(at + 8, length);
    list.AddLine({a.x + dx * at / length, a.y + dy * at / length},
                 {a.x + dx * end / length, a.y + dy * end / length}, colour, width);
  }
}

// Without a crop every point counts as inside. The crop is read as min x, min y, max x, max y, and
// a point on its border is inside.
bool inside(const std::optional<std::array<double, 4>>& crop, std::array<double, 2> p) {
  return !crop ||
         (p[0] >= (*crop)[0] && p[0] <= (*crop)[2] && p[1] >= (*crop)[1] && p[1] <= (*crop)[3]);
}

// A text turned by `angle` (clockwise) about its top-left corner: laid out
// upright, then its vertices turned, since the draw list has no turned text.
void turned_text(ImDrawList& list, ImFont* font, float size, ImVec2 at, ImU32 colour,
                 const char* text, float angle, ImVec2 room_min, ImVec2 room_max) {
  // An index rather than a pointer, since adding text may reallocate the buffer. Vertices before
  // it belong to earlier shapes and must not turn.
  const int first = list.VtxBuffer.Size;
  // The glyphs are cut to the clip before they are turned: upright they may
  // reach past the canvas where turned they do not.
  list.PushClipRect(room_min, room_max, false);
  // The clip pushed with false replaces the current one; intersected with it, the canvas would
  // still cut the upright glyphs.
  list.AddText(font, size, at, colour, text);
  list.PopClipRect();
  const float c = std::cos(angle), s = std::sin(angle);
  // Screen y grows downwards, so a positive angle turns clockwise: at a quarter turn a vertex 10
  // to the right of the corner lands 10 below it.
  for (int i = first; i < list.VtxBuffer.Size; ++i) {
    ImVec2& p = list.VtxBuffer[i].pos;
    const float dx = p.x - at.x, dy = p.y - at.y;
    p = {at.x + dx * c - dy * s, at.y + dx * s + dy * c};
  }
}

void paint_dimension(ImDrawList& list, const PlacedPlanFrame& frame, const DimensionFigure& figure,
                     const PreviewFit& fit, ImVec2 min, ImVec2 max) {
  for (const PreviewStroke& s : preview_dimension_strokes(frame, figure))
    list.AddLine(to_screen(fit, s[0]), to_screen(fit, s[1]), kDimension, 0.9f);
  const std::string& text = shown_label(figure);
  // The strokes are already drawn by now: an empty text or the annotation crop drops only the
  // label here.
  if (text.empty() || !annotation_crop_keeps(frame, figure)) return;
  std::optional<PreviewStroke> measure;
  if (figure.measure_line) {
    // Both ends go through the fit first, so the reading direction comes from the line as it lies
    // on the screen. Without a measure line it is asked for with an empty optional.
    const auto a = fit(preview_point(frame, (*figure.measure_line)[0]));
    const auto b = fit(preview_point(frame, (*figure.measure_line)[1]));
    measure = PreviewStroke{a, b};
  }
  ImFont* font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(12, FLT_MAX, 0, text.c_str());
  const PreviewLabel label = place_dimension_label(fit(preview_point(frame, figure.label_at)),
                                                   dimension_reading_direction(measure),
                                                   {size.x, size.y}, {min.x, min.y, max.x, max.y});
  const auto& b = label.box;
  list.AddRectFilled({static_cast<float>(b[0] - 1.5), static_cast<float>(b[1] - 1.5)},
                     {static_cast<float>(b[2] + 1.5), static_cast<float>(b[3] + 1.5)}, kPaper, 1);
  // The longer side of the text bounds how far the upright layout can stray from the turned one: a
  // text of 60 by 12 widens the room by 60 on each side.
  const float reach = std::max(size.x, size.y);
  turned_text(list, font, 12,
              {static_cast<float>(label.position[0]), static_cast<float>(label.position[1])},
              kDimension, text.c_str(), static_cast<float>(label.angle),
              {min.x - reach, min.y - reach}, {max.x + reach, max.y + reach});
}

void paint_plan(ImDrawList& list, const PlacedPlanDrawing& plan, ImVec2 min, ImVec2 max) {
  const auto crop = preview_crop(plan.frame);
  const auto bounds = preview_bounds(plan);
  // With no bounds or no fit nothing is painted, and the caller's blank canvas stays.
  if (!bounds) return;
  const auto fit = fit_preview({min.x, min.y, max.x, max.y}, *bounds);
  if (!fit) return;
  ImVec2 clip_min = min, clip_max = max;
  if (crop) {
    const ImVec2 a = to_screen(*fit, {(*crop)[0], (*crop)[1]});
    const ImVec2 b = to_screen(*fit, {(*crop)[2], (*crop)[3]});
    // The fit may swap which corner is the smaller on screen, so the corners are sorted before
    // they are cut to the canvas. On a canvas from 0 to 300, crop corners at 280 and -10 give a
    // clip from 0 to 280.
    clip_min = {std::max(min.x, std::min(a.x, b.x)), std::max(min.y, std::min(a.y, b.y))};
    clip_max = {std::min(max.x, std::max(a.x, b.x)), std::min(max.y, std::max(a.y, b.y))};
    // Drawn before the crop clip is pushed, so that the clip does not trim the frame's own stroke.
    list.AddRect({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)},
                 kFrame, 0, 0, 0.8f);
  }
  list.PushClipRect(clip_min, clip_max, true);
  for (const VectorSegment& line : *plan.lines)
    list.AddLine(to_screen(*fit, preview_point(plan.frame, {line.start[0], line.start[1]})),
                 to_screen(*fit, preview_point(plan.frame, {line.end[0], line.end[1]})),
                 line.cut ? kCut : kSeen, line.cut ? 1.35f : 0.7f);
  list.PopClipRect();
  ImFont* font = ImGui::GetFont();
  for (const PlanGrid& grid : plan.grids) {
    const auto a = preview_point(plan.frame, grid.a), b = preview_point(plan.frame, grid.b);
    // The axis is cut by geometry as well as by the clip, so its dashes start at the crop's edge.
    // A grid that misses the crop is skipped together with its heads.
    std::optional<std::array<SheetXY, 2>> kept = std::array<SheetXY, 2>{a, b};
    if (crop) kept = clip_segment_to_rect({(*crop)[0], (*crop)[1]}, {(*crop)[2], (*crop)[3]}, a, b);
    if (!kept) continue;
    list.PushClipRect(clip_min, clip_max, true);
    dashed(list, to_screen(*fit, (*kept)[0]), to_screen(*fit, (*kept)[1]), kGrid, 0.9f);
    list.PopClipRect();
    // Heads use the canvas clip: a circle of radius 8 about an end on the crop's edge would
    // otherwise lose half of itself.
    list.PushClipRect(min, max, true);
    for (std::size_t end = 0; end < 2; ++end) {
      const auto at = end == 0 ? a : b;
      // The grid's true ends are tested, not the cut ones, so an axis shortened by the crop shows
      // no head where it was cut.
      if (!grid.heads[end] || !inside(crop, at)) continue;
      const ImVec2 centre = to_screen(*fit, at);
      // The filled disc hides the dashes that run to the centre, which keeps the name readable.
      list.AddCircleFilled(centre, 8, kPaper);
      list.AddCircle(centre, 8, kGrid, 0, 0.9f);
      // The name in the middle of its head, kept inside the canvas.
      const ImVec2 size = font->CalcTextSizeA(10, FLT_MAX, 0, grid.name.c_str());
      const auto name_at =
          kept_in_canvas({min.x, min.y, max.x, max.y},
                         {centre.x - size.x / 2, centre.y - size.y / 2}, {size.x, size.y});
      list.AddText(font, 10, {static_cast<float>(name_at[0]), static_cast<float>(name_at[1])},
                   kGrid, grid.name.c_str());
    }
    list.PopClipRect();
  }
  // The dimensions are annotations: the annotation crop, not the view's
  // crop, cuts them.
  list.PushClipRect(min, max, true);
  for (const DimensionFigure& figure : plan.dimensions)
    paint_dimension(list, plan.frame, figure, *fit, min, max);
  list.PopClipRect();
}

}  // namespace

void show_sheet_plan_preview(const Model& model, ElementId sheet) {
  const std::vector<PlacedPlanDrawing>& plans = plans_of(model, sheet);
  if (plans.empty()) return;
  static std::map<ElementId, std::int64_t> chosen;  // sheet -> viewport, for this run
  // A sheet seen for the first time gets 0 here; the reference lets the combo below write the
  // choice straight into the map.
  std::int64_t& viewport = chosen[sheet];
  const auto found = std::ranges::find(plans, viewport,
                                       [](const PlacedPlanDrawing& p) { return p.frame.viewport; });
  // A remembered viewport that is no longer among the plans falls back to the first plan, and the
  // next line stores that fallback. A choice made in the combo below shows from the next frame, as
  // `plan` is bound before it.
  const PlacedPlanDrawing& plan = found == plans.end() ? plans.front() : *found;
  viewport = plan.frame.viewport;
  const auto text_of = [](const PlacedPlanDrawing& p) {
    return plan_entry_text(p.name, p.frame.detail_number, p.frame.view);
  };

  ImGui::PushID("native sheet plan preview");
  ImGui::PushID(static_cast<int>(sheet));
  ImGui::Separator();
  ImGui::TextUnformatted(tr_text("Предпросмотр плана"));
  describe_item(tr("Предпросмотр плана"));
  const std::string current = text_of(plan);
  if (plans.size() == 1) {
    ImGui::TextUnformatted(current.c_str());
    describe_item(current);
  } else {
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##plan", current.c_str())) {
      for (const PlacedPlanDrawing& p : plans)
        if (ImGui::Selectable(text_of(p).c_str(), p.frame.viewport == viewport))
          viewport = p.frame.viewport;
      ImGui::EndCombo();
    }
    describe_item(current);
  }
  const char* caption = plan.frame.crop ? tr_text("Область обрезки размещённого плана.")
                                        : tr_text("Масштаб подобран для предпросмотра вида.");
  ImGui::TextDisabled("%s", caption);
  // Keeps the canvas at least one pixel wide when the panel has no room left.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float height = static_cast<float>(preview_canvas_height(width));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + width, min.y + height};
  // Painting through the draw list does not move the layout, so this item holds the space for the
  // canvas.
  ImGui::Dummy({width, height});
  // The canvas is named by its caption, so that a screen test finds it.
  describe_item(caption);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  list.PushClipRect(min, max, true);
  list.AddRectFilled(min, max, kPaper, 4);
  list.AddRect(min, max, kFrame, 4, 0, 1.0f);
  if (plan.lines->empty() && plan.grids.empty() && plan.dimensions.empty()) {
    const char* none = tr_text("Нет графики для предпросмотра");
    const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(13, FLT_MAX, 0, none);
    list.AddText(ImGui::GetFont(), 13, {(min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2},
                 IM_COL32(75, 75, 75, 255), none);
  } else {
    paint_plan(list, plan, min, max);
  }
  list.PopClipRect();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace dorvek::native_sheet
