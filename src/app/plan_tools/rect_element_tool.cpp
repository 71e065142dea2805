/*
 * Two clicks on the plan become one modelling request here. rect_element_click is the way in: the
 * first click stores a corner in the shared tool, and the second clears it, checks the size and
 * hands both corners to the helper for the tool's kind. Most helpers write the success text and
 * return the new id or a refusal, which the caller turns into the selection or the status. Beam
 * systems, openings, native shapes and rooms found from walls may make several elements or need
 * their own report, so they set both themselves. Coordinates and sizes are millimetres up to the
 * native writers, which take feet.
 */
#include "src/app/plan_tools/rect_element_tool.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/native_floor_batch.hpp"
#include "src/model/edits/native_roof_addition.hpp"
#include "src/model/edits/undo_step.hpp"

namespace dorvek {
namespace {

using commands::RectangleKind;
using commands::Tool;
using Point = std::array<double, 2>;
using Colour = std::array<std::uint8_t, 4>;

// Shared by the click and the preview, so the outline is red exactly when the second click would
// be refused. The limit itself is allowed: 50 builds, 49.9 does not.
constexpr double kMinSideMm = 50;

std::string one_decimal(double v) { return fmt::format("{:.1f}", v); }
std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }
// The shortest decimal form: 220, 40, 152.5.
std::string plain(double v) { return fmt::format("{}", v); }

// Surrounding blanks are dropped, and a name of blanks alone gives the translated default, so
// neither the label nor the status shows an empty name.
std::string room_name_of(const commands::ToolOptions& options) {
  std::string name(trim_unicode_whitespace(options.room_name));
  if (name.empty()) name = std::string(tr("Помещение"));
  return name;
}

// What one rectangle made: the element to select, or the refusal.
using Made = std::expected<ElementId, std::string>;

// The offset places the slab's top, and the thickness goes down from it. A foundation asked for at
// 100 mm with an offset of 500 is raised to 150 mm and stands from 350 to 500.
Made floor_slab(const RectElementContext& c, Point a, Point b, double area, bool foundation) {
  const double minimum = foundation ? 150 : 40;
  // A thickness that is no number is raised to the minimum as well.
  const double t = c.options.floor_thickness_mm >= minimum ? c.options.floor_thickness_mm : minimum;
  const std::string name = foundation ? tr_format("Фундаментная плита {0}мм", plain(t))
                                      : tr_format("Перекрытие {0}мм", plain(t));
  const Made made =
      c.model.add_box_element(foundation ? "IFCFOOTING" : "IFCSLAB", name, c.level_index, a, b,
                              c.options.floor_offset_mm - t, t,
                              foundation ? Colour{158, 162, 168, 255} : Colour{186, 186, 190, 255});
  // Only success is reported here; the refusal travels back in the result and rect_element_click
  // shows it.
  if (made)
    c.status = foundation ? tr_format("Создана фундаментная плита ({0} м², толщ. {1} мм).",
                                      one_decimal(area), plain(t))
                          : tr_format("Создано перекрытие ({0} м², толщ. {1} мм) на 2D и 3D.",
                                      one_decimal(area), plain(t));
  return made;
}

// Unlike a slab, the ceiling grows upwards from its base. An offset of exactly 10 still counts as
// none and gives 2700, while -2500 is kept as it is.
Made ceiling(const RectElementContext& c, Point a, Point b, double area) {
  // An offset within 10 mm of the level is taken for none: the ceiling
  // hangs at the usual 2.7 m.
  const double base = std::abs(c.options.floor_offset_mm) > 10 ? c.options.floor_offset_mm : 2700;
  // NaN needs its own branch because std::clamp would hand it back unchanged. A thickness of 1000
  // becomes 400, so a base of -2500 puts the top at -2100.
  const double t = std::isnan(c.options.floor_thickness_mm)
                       ? 20
                       : std::clamp(c.options.floor_thickness_mm, 20.0, 400.0);
  const Made made = c.model.add_box_element("IFCCOVERING", tr("Подвесной потолок"), c.level_index,
                                            a, b, base, t, Colour{242, 242, 245, 255});
  if (made)
    c.status = tr_format("Создан потолок ({0} м²) на отметке +{1} м.", one_decimal(area),
                         two_decimals(base / 1000));
  return made;
}

Made room(const RectElementContext& c, Point a, Point b, double area) {
  const std::string name = room_name_of(c.options);
  // The same NaN guard as for the ceiling, with 1500 as the fallback: 500 is raised to 1500 and
  // 20000 lowered to 12000.
  const double height =
      std::isnan(c.options.height_mm) ? 1500 : std::clamp(c.options.height_mm, 1500.0, 12000.0);
  // The body and its label are one undo step.
  const AnnotationMark mark = c.model.annotation_mark();
  const Made made =
      c.model.add_box_element("IFCSPACE", tr_format("{0} {1} м²", name, one_decimal(area)),
                              c.level_index, a, b, 0, height, Colour{147, 197, 253, 60});
  // Leaving before the note is added keeps a refused room from leaving a label without a body.
  if (!made) return made;
  // The label sits at the middle of the rectangle: corners (1000, 3000) and (5000, 6000) put it at
  // (3000, 4500).
  c.model.text_notes.push_back(TextNote{c.level_index,
                                        {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2},
                                        tr_format("{0}\nS = {1} м²", name, two_decimals(area))});
  c.model.commit_annotation_step(mark);
  c.status = tr_format("Помещение «{0}» добавлено: S = {1} м² (учтено в Ведомости: Помещения).",
                       name, two_decimals(area));
  return made;
}

// Only shape 0 is told apart here, as the flat roof; every other value takes the same path. Gable
// and hip differ only in native_shape.
Made roof(const RectElementContext& c, Point a, Point b, double area) {
  const Made made = c.model.add_roof(c.level_index, a, b, c.options.ridge_rise_mm,
                                     c.options.height_mm, c.options.roof_shape == 0);
  if (made) c.status = tr_format("Создана крыша ({0} м²) в 3D и на плане.", one_decimal(area));
  return made;
}

// The height is a fixed 9000 mm from the level; no option changes it.
Made mass(const RectElementContext& c, Point a, Point b, double area) {
  const Made made =
      c.model.add_box_element("IFCBUILDINGELEMENTPROXY", tr("Формообразующий объём"), c.level_index,
                              a, b, 0, 9000, Colour{96, 165, 250, 120});
  if (made)
    c.status = tr_format("Формообразующий элемент ({0} м²) добавлен в 3D.", one_decimal(area));
  return made;
}

Made toposurface(const RectElementContext& c, Point a, Point b, double area) {
  const double relief = c.options.terrain_tin_mm;
  // The model gives the contour lines a step of their own before the
  // patch's; the user drew one thing and undoes it at once.
  const std::uint64_t height = c.model.annotation_mark().undo_height;
  const Made made = c.model.place_toposurface(c.level_index, a, b, relief);
  // The height must be read before the placement, or the steps just made would not count as later
  // than it. A refusal skips the grouping.
  if (made) c.model.group_steps_since(height);
  if (made)
    c.status = tr_format(
        "Топоповерхность TIN ({0} м², рельеф +{1} м) и горизонтали добавлены в 3D и на план.",
        one_decimal(area), one_decimal(relief / 1000));
  return made;
}

// The step is passed on unchecked, and the model judges it: 4000 mm at 2 mm would be 2000
// intervals, over its limit of 1024, and comes back as a refusal.
Made area_reinforcement(const RectElementContext& c, Point a, Point b, double area) {
  const Made made = c.model.place_area_reinforcement(
      c.level_index, a, b, c.options.bar_elevation_mm, c.options.grid_step_mm);
  if (made) c.status = tr_format("Арматурная сетка площадью {0} м² построена.", two_decimals(area));
  return made;
}

// A beam system selects all its beams; a refusal keeps the selection.
void beam_system(const RectElementContext& c, Point a, Point b) {
  const commands::ToolOptions& o = c.options;
  const auto beams = c.model.place_beam_system(
      c.level_index, a, b, o.elevation_mm, o.section_width_mm, o.section_height_mm, o.spacing_mm);
  if (!beams) {
    c.status = beams.error();
    return;
  }
  c.selection = {beams->begin(), beams->end()};
  c.status = tr_format("В системе построено балок: {0}.", std::to_string(beams->size()));
}

// An opening cuts the session's slabs and roofs it reaches (every level's
// for a shaft), or stands as a frame where it cuts none; whatever it made
// is selected.
void opening(const RectElementContext& c, Point a, Point b, double area) {
  // Only the shaft sets this flag; a face opening and a dormer run identically from here on.
  const bool shaft = c.tool.rectangle == RectangleKind::ShaftOpening;
  const auto cut = c.model.place_opening_volume(c.level_index, a, b, shaft);
  if (!cut) {
    c.status = cut.error();
    return;
  }
  // The added elements and the cut count are different numbers: one slab cut through its middle
  // counts as 1 cut but adds four pieces, all selected. If nothing was added, the selection stays.
  if (!cut->added.empty()) c.selection = {cut->added.begin(), cut->added.end()};
  c.status = cut->cut > 0 ? tr_format("3D-проём ({0} м²) вырезан в перекрытиях/кровлях: {1} шт.",
                                      two_decimals(area), std::to_string(cut->cut))
                          : tr_format("Создано 3D-обрамление проёма ({0} м²) и разметка на плане.",
                                      two_decimals(area));
}

// One click inside closed walls finds the room they enclose; anywhere else
// the click is the rectangle's first corner.
void room_first_click(const RectElementContext& c, Point p) {
  const std::uint64_t height = c.model.annotation_mark().undo_height;
  const auto placed =
      c.model.place_room_at_point(c.level_index, p, c.options.room_name, c.options.height_mm);
  // Any refusal to find a room leads here, and its own text is not shown. The click then becomes
  // the first corner, so the next one goes through the two-corner path.
  if (!placed) {
    c.tool = Tool::rectangle_of(RectangleKind::Room);
    c.tool.points = {p};
    c.tool.started = true;
    c.status = tr("Контур стен не замкнут — укажите второй угол области помещения.");
    return;
  }
  // The room's body and its label undo together.
  c.model.group_steps_since(height);
  // The tool is not touched on success: it holds no points yet, so the next click looks for
  // another room.
  c.selection = {placed->id};
  c.status = tr_format(
      "Помещение «{0}» определено автоматически по контуру стен: S = {1} м², P = {2} м.",
      room_name_of(c.options), two_decimals(placed->area_m2), two_decimals(placed->perimeter_m));
}

// The document and the option for the very kind being drawn must both agree. Otherwise the click
// falls through to the ordinary floor or roof, even with the option on.
bool native_requested(const RectElementContext& c) {
  const bool rvt2023 = c.model.rvt_version == 2023u && c.model.document_kind == "rvt";
  return rvt2023 && ((c.tool.rectangle == RectangleKind::Floor && c.options.native_floor) ||
                     (c.tool.rectangle == RectangleKind::Roof && c.options.native_roof));
}

// The level the plan shows, as the native writers name it; none past the
// model's levels.
ElementId level_id_of(const RectElementContext& c) {
  return c.level_index < c.model.levels.size() ? c.model.levels[c.level_index].id : 0;
}

void native_shape(const RectElementContext& c, Point a, Point b) {
  // Feet for the writers: 3048 mm becomes 10.
  const Point fa{a[0] / 304.8, a[1] / 304.8}, fb{b[0] / 304.8, b[1] / 304.8};
  Made made = std::unexpected(std::string());
  if (c.tool.rectangle == RectangleKind::Floor) {
    // The batch holds a single request, which is why the first id is the whole result.
    auto added = add_native_floors(c.model, {calibrated_floor_request(level_id_of(c), fa, fb)});
    if (added)
      made = added->front();
    else
      made = std::unexpected(std::move(added.error()));
  } else {
    // The order must follow the roof_shape values 0, 1 and 2. Anything larger is held to the last
    // entry, so the index cannot leave the table.
    static constexpr quelmar::RoofKind kKinds[] = {
        quelmar::RoofKind::Flat, quelmar::RoofKind::Gable, quelmar::RoofKind::Hip};
    const quelmar::RoofKind kind = kKinds[std::min<std::size_t>(c.options.roof_shape, 2)];
    made = add_native_roof(c.model, calibrated_roof_request(kind, level_id_of(c), fa, fb));
  }
  if (!made) {
    c.status = made.error();
    return;
  }
  c.selection = {*made};
  c.status = c.tool.rectangle == RectangleKind::Floor
                 ? tr_format("Нативных перекрытий добавлено: {0}. Ctrl+S запишет их в RVT.", 1)
                 : std::string(tr("Нативная крыша добавлена. Ctrl+S запишет её в RVT."));
}

}  // namespace

void rect_element_click(const RectElementContext& c, Point p) {
  const RectangleKind kind = c.tool.rectangle;
  if (c.tool.points.empty()) {
    if (kind == RectangleKind::Room) return room_first_click(c, p);
    c.tool = Tool::rectangle_of(kind);
    c.tool.points = {p};
    c.tool.started = true;
    return;
  }
  // A copy, not a reference: the assignment that follows replaces the tool and its points.
  const Point a = c.tool.points.front();
  // Whatever the second click brings, the tool waits for a new first corner.
  c.tool = Tool::rectangle_of(kind);
  const double w = std::abs(p[0] - a[0]), d = std::abs(p[1] - a[1]);
  // Written as a negated test so that a NaN side, which fails every comparison, is refused as
  // well.
  if (!(w >= kMinSideMm && d >= kMinSideMm)) {
    c.status = tr("Прямоугольник слишком мал (менее 50 мм).");
    return;
  }
  // A native floor or roof goes to the library's writer, whose refusal is
  // shown as it words it; never an element of another kind instead.
  if (native_requested(c)) return native_shape(c, a, p);
  // Square millimetres to square metres: 4000 × 3000 gives 12.
  const double area = w * d * 1e-6;
  // Starts as a refusal because a default std::expected would hold a value, and a kind matching no
  // case would then select id 0 as if it had been built.
  Made made = std::unexpected(std::string());
  switch (kind) {
    // Cases that return have written their own status and selection; those that break leave both
    // to the code after the switch.
    case RectangleKind::BeamSystem: return beam_system(c, a, p);
    case RectangleKind::ShaftOpening:
    case RectangleKind::FaceOpening:
    case RectangleKind::Dormer: return opening(c, a, p, area);
    case RectangleKind::AreaReinforcement: made = area_reinforcement(c, a, p, area); break;
    case RectangleKind::Toposurface: made = toposurface(c, a, p, area); break;
    case RectangleKind::Floor: made = floor_slab(c, a, p, area, false); break;
    case RectangleKind::FoundationSlab: made = floor_slab(c, a, p, area, true); break;
    case RectangleKind::Ceiling: made = ceiling(c, a, p, area); break;
    case RectangleKind::Roof: made = roof(c, a, p, area); break;
    case RectangleKind::Room: made = room(c, a, p, area); break;
    case RectangleKind::MassForm: made = mass(c, a, p, area); break;
  }
  if (!made) {
    c.status = made.error();
    return;
  }
  c.selection = {*made};
}

void paint_rect_element_preview(CanvasOverlay& overlay, const PlanViewState& view,
                                const PlanCanvasRect& rect, const Tool& tool, Point point) {
  if (tool.points.empty()) return;
  const Point a = tool.points.front();
  // Sorted after the conversion to screen points, so the outline runs from its least to its
  // greatest corner whichever way the user drags.
  const auto s0 = plan_model_to_screen(view, rect, a);
  const auto s1 = plan_model_to_screen(view, rect, point);
  const glm::vec2 lo{std::min(s0[0], s1[0]), std::min(s0[1], s1[1])};
  const glm::vec2 hi{std::max(s0[0], s1[0]), std::max(s0[1], s1[1])};
  const double w = std::abs(point[0] - a[0]), d = std::abs(point[1] - a[1]);
  // Measured in model millimetres rather than screen points, so zooming does not change the
  // colour.
  const bool small = !(w >= kMinSideMm && d >= kMinSideMm);
  const Rgba8 stroke = small ? kErrorRed : kPreviewBlue;
  // The readout by the pointer already gives the width and depth.
  overlay.polygon({lo, {hi.x, lo.y}, hi, {lo.x, hi.y}}, Rgba8{stroke.r, stroke.g, stroke.b, 32},
                  stroke, 1.2f);
}

}  // namespace dorvek
