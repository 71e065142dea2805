/*
 * Turns two plan clicks into one element or annotation along the segment between them. The first
 * click is kept in the tool's points; the second resets the tool, checks the length and hands both
 * points to a switch that picks the model operation for the kind. Kinds that make an element
 * finish in `report`, which sets the selection and the status together. Annotation kinds write to
 * the model between `annotation_mark` and `commit_annotation_step` and set only the status. Grid
 * clicks are passed on whole to the grid tool.
 */
#include "src/app/plan_tools/line_element_tool.hpp"

#include <algorithm>
#include <cmath>
#include <expected>

#include "src/app/labels/section_profile_label.hpp"
#include "src/app/plan_tools/grid_tool.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::LineKind;
using commands::Tool;
using Point = std::array<double, 2>;
using Made = std::expected<ElementId, std::string>;

constexpr std::array<std::uint8_t, 4> kSteelGrey{71, 85, 105, 255};
constexpr std::array<std::uint8_t, 4> kConcreteGrey{148, 163, 184, 255};
constexpr std::array<std::uint8_t, 4> kPlateGrey{51, 65, 85, 255};

// A number as the messages show it: its shortest decimal form.
std::string plain(double v) {
  // Fifteen significant digits drop trailing zeros, so 1200.0 reads "1200" and 0.1 reads "0.1".
  // The longest such text, with sign, point and exponent, fits the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// The element made, selected, and the message; or the model's refusal.
void report(const LineToolContext& c, const Made& made, std::string message) {
  // A refusal leaves the earlier selection alone. `message` was already built by the caller by
  // then, so callers must be able to format it even when nothing was made.
  if (!made) {
    c.status = made.error();
    return;
  }
  // Replaces the selection rather than adding to it, so the new element is the only one selected.
  c.selection = {*made};
  c.status = std::move(message);
}

// Expects a segment already checked for length, in millimetres. The options are read here, at the
// second click, so a value changed between the two clicks counts.
void add_element(const LineToolContext& c, LineKind kind, Point s, Point e) {
  Model& m = c.model;
  const commands::ToolOptions& o = c.options;
  const std::size_t level = c.level_index;
  const std::string length = format_length(m.unit, std::hypot(e[0] - s[0], e[1] - s[1]));
  switch (kind) {
    case LineKind::CurtainWall:
      return report(c, m.add_curtain_wall(level, s, e, o.height_mm, o.mullion_spacing_mm),
                    tr_format("Витраж с импостами ({0}, шаг {1} мм) построен в 3D и 2D.", length,
                              plain(o.mullion_spacing_mm)));
    case LineKind::CurtainGrid:
      // Transoms and mullions share one model call; only the last argument tells them apart, false
      // here and true for a mullion.
      return report(c, m.place_curtain_mullions(level, s, e, o.elevation_mm, o.height_mm, false),
                    tr_format("Ригель разрезки витража ({0}) добавлен в 3D.", length));
    case LineKind::Mullion:
      return report(c, m.place_curtain_mullions(level, s, e, o.elevation_mm, o.height_mm, true),
                    tr_format("Импост витража 65×140 ({0}) построен в 3D.", length));
    case LineKind::Railing:
      return report(c, m.add_railing(level, s, e),
                    tr_format("Ограждение ({0}) построено.", length));
    case LineKind::Stair: {
      // The run and its arrow note are one step.
      const AnnotationMark mark = m.annotation_mark();
      // The mark is taken before the flight is added and the step committed after the note, so one
      // undo removes both. A refused flight gets neither note nor commit.
      const Made run = m.add_stair_flight(level, s, e, static_cast<unsigned>(o.stair_steps),
                                          o.stair_width_mm, o.stair_rise_mm);
      if (run) {
        m.text_notes.push_back(TextNote{level, e, std::string(tr("▲ Вверх"))});
        m.commit_annotation_step(mark);
      }
      return report(c, run,
                    tr_format("Лестничный марш ({0}, {1} ступ.) построен.", length,
                              std::to_string(o.stair_steps)));
    }
    case LineKind::Ramp:
      return report(c, m.add_ramp(level, s, e), tr_format("Пандус ({0}) построен.", length));
    case LineKind::Beam:
      return report(c,
                    m.place_beam(level, s, e, o.elevation_mm, o.section_width_mm,
                                 o.section_height_mm, o.member_profile),
                    tr_format("Балка «{0}» ({1}) построена в 3D.",
                              section_profile_label(SectionProfileKind{o.member_profile}), length));
    case LineKind::Truss:
      // The section height is raised to at least 600: 500 becomes 600, 800 stays 800.
      return report(c,
                    m.add_linear_element("IFCBEAM", tr("Стропильная ферма"), level, s, e,
                                         o.elevation_mm, o.section_width_mm,
                                         std::max(o.section_height_mm, 600.0), true, kSteelGrey),
                    tr_format("Ферма ({0}) построена в 3D.", length));
    case LineKind::Brace: {
      // One side serves as both width and height, capped at 180: a width of 250 gives 180 × 180,
      // 150 gives 150 × 150. The elevation is halved, so 3000 puts the underside at 1500.
      const double side = std::min(o.section_width_mm, 180.0);
      return report(c,
                    m.add_linear_element("IFCBEAM", tr("Раскос связи"), level, s, e,
                                         o.elevation_mm / 2, side, side, false, kSteelGrey),
                    tr_format("Раскос ({0}) добавлен.", length));
    }
    case LineKind::WallFoundation:
      // The elevation option is not used: the base is fixed 800 below the level. A section of 300
      // × 500 is widened to 400 × 600, which puts the top 200 below the level.
      return report(
          c,
          m.add_linear_element("IFCFOOTING", tr("Ленточный фундамент"), level, s, e, -800,
                               std::max(o.section_width_mm, 400.0),
                               std::max(o.section_height_mm, 600.0), false, kConcreteGrey),
          tr_format("Ленточный фундамент ({0}) построен.", length));
    case LineKind::Plate:
      // Thickness is fixed at 20; the section height option has no effect here.
      return report(c,
                    m.add_linear_element("IFCPLATE", tr("Стальная пластина"), level, s, e,
                                         o.elevation_mm, o.section_width_mm, 20, false, kPlateGrey),
                    tr_format("Стальной элемент ({0}) построен.", length));
    case LineKind::Rebar:
      return report(c, m.place_rebar(level, s, e, o.bar_elevation_mm),
                    tr_format("Арматура ({0}) добавлена.", length));
    case LineKind::SteelConnection:
    case LineKind::Bolts:
    case LineKind::Weld:
    case LineKind::PathReinforcement: {
      // The result is kept in a variable because the message needs the new element's name. Making
      // it inside the `report` call would not do, as C++ does not fix the order in which arguments
      // are evaluated.
      const Made made = kind == LineKind::SteelConnection
                            ? m.place_bolted_joint(level, s, e, o.elevation_mm, o.section_width_mm)
                        : kind == LineKind::Bolts
                            ? m.place_bolt_array(level, s, e, o.elevation_mm, o.bolt_spacing_mm)
                        : kind == LineKind::Weld
                            ? m.place_fillet_weld(level, s, e, o.elevation_mm, o.weld_leg_mm)
                            : m.place_path_reinforcement(level, s, e, o.bar_elevation_mm,
                                                         o.grid_step_mm, o.bar_length_mm);
      const Element* element = made ? m.element(*made) : nullptr;
      return report(c, made, tr_format("Создан элемент «{0}».", element ? element->name : ""));
    }
    case LineKind::WallOpening: {
      // The refusal is handled here instead of in `report`, so that the model's reason can follow
      // the tool's own words.
      const Made wall =
          add_opening_along_wall(m, level, s, e, o.opening_height_mm, o.opening_sill_mm, {});
      if (!wall) {
        c.status = tr_format("Проём в стене: {0}", wall.error());
        return;
      }
      // The length carries its unit from `format_length`, while the height is a bare number
      // followed by the unit in the text: 3 ft along the wall reads "914 мм × 2100 мм".
      return report(c, wall,
                    tr_format("Сквозной 3D-проём {0} × {1} мм вырезан в стене.", length,
                              plain(o.opening_height_mm)));
    }
    case LineKind::ReferencePlane: {
      // An annotation yields no element id, so `report` is not used and the selection stays as it
      // was.
      const AnnotationMark mark = m.annotation_mark();
      m.push_detail_line(DetailLine{level, s, e});
      m.commit_annotation_step(mark);
      c.status = tr_format("Опорная плоскость ({0}) добавлена.", length);
      return;
    }
    case LineKind::RoomSeparator:
    case LineKind::AreaBoundary: {
      const AnnotationMark mark = m.annotation_mark();
      // Both kinds are stored as the same separator line, with nothing to tell afterwards which of
      // them drew it.
      m.gost.room_separators.push_back(DetailLine{level, s, e});
      m.commit_annotation_step(mark);
      c.status = tr_format("Разделитель помещений ({0}) добавлен (учитывается при автопоиске RM).",
                           length);
      return;
    }
    case LineKind::Duct:
    case LineKind::FlexDuct:
    case LineKind::Pipe:
    case LineKind::CableTray:
    case LineKind::Conduit: {
      // The run number is the kind's distance from `Duct` in the enum, `Duct` itself being 0.
      // Reordering these enumerators, or putting another among them, changes the number the model
      // receives.
      const int run = static_cast<int>(kind) - static_cast<int>(LineKind::Duct);
      const Made made = m.place_trace_run(run, level, s, e, o.elevation_mm, o.section_width_mm,
                                          o.section_height_mm);
      const Element* element = made ? m.element(*made) : nullptr;
      return report(
          c, made,
          tr_format("{0} · длина {1} · отметка оси {2} от уровня.", element ? element->name : "",
                    length, format_length(m.unit, o.elevation_mm)));
    }
    // `line_element_click` sends grids elsewhere before this point; the case keeps the switch
    // complete without a default, so a compiler can warn about a kind left out.
    case LineKind::Grid: return;
  }
}

}  // namespace

void line_element_click(const LineToolContext& c, std::array<double, 2> p) {
  const LineKind kind = c.tool.line;
  // Checked before any point is stored, because the grid tool handles both clicks itself and,
  // unlike the code below, keeps the start point when it refuses the second.
  if (kind == LineKind::Grid) {
    grid_tool_click(c, p);
    return;
  }
  if (c.tool.points.empty()) {
    c.tool.points = {p};
    c.tool.started = true;
    return;
  }
  // Copied before the tool is replaced, since the assignment discards the stored points. The reset
  // comes before the length check, so a short segment also drops its start and the next click
  // begins a new one.
  const Point start = c.tool.points.front();
  c.tool = Tool::line_of(kind);
  // Written as a negated `>=` so that a NaN length is refused too. Exactly 50 passes, 49.99 does
  // not.
  if (!(std::hypot(p[0] - start[0], p[1] - start[1]) >= kShortestLineElementMm)) {
    c.status = tr("Пролёт слишком короткий (< 50 мм).");
    return;
  }
  add_element(c, kind, start, p);
}

}  // namespace dorvek
