/*
 * Runs one frame of the active plan tool: it turns pointer and keys into a model point, draws the
 * previews and, on a click or Enter, hands the point to the tool's click function. plan_tool_frame
 * sets the snap flags, handles Escape, drops state whose phase has passed, snaps the pointer, lets
 * typed text replace the point, paints, and commits through dispatch. What lasts between frames
 * lives in the caller's tool, options and session. The points stored in the tool decide the
 * anchor, most prompts and what a typed value means. Stale state must go before the previews and
 * typed input read it.
 */
#include "src/app/plan_tools/plan_tool_frame.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "src/app/commands/command_availability.hpp"
#include "src/app/plan_tools/area_tool.hpp"
#include "src/app/plan_tools/callout_tool.hpp"
#include "src/app/plan_tools/camera_tool.hpp"
#include "src/app/plan_tools/dimension_tools.hpp"
#include "src/app/plan_tools/gost_annotation_tools.hpp"
#include "src/app/plan_tools/line_tools.hpp"
#include "src/app/plan_tools/match_type_tool.hpp"
#include "src/app/plan_tools/measured_dimension_tools.hpp"
#include "src/app/plan_tools/note_tools.hpp"
#include "src/app/plan_tools/opening_tools.hpp"
#include "src/app/plan_tools/panel_tools.hpp"
#include "src/app/plan_tools/plan_tool_marks.hpp"
#include "src/app/plan_tools/rect_element_tool.hpp"
#include "src/app/plan_tools/section_elevation_tools.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/app/plan_tools/transform_tools.hpp"
#include "src/app/plan_tools/wall_edit_tools.hpp"
#include "src/app/plan_tools/wall_opening_copy_tool.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

// Override values 0 to 4 each leave one kind of object snap on; this value switches snapping off
// in effective_snap_flags.
constexpr std::uint8_t kSnapOff = 5;

// Inputs of each tool before the one that applies.
std::size_t points_before_apply(ToolKind kind) {
  // Counts the points stored before the click that applies the tool. Rotate stores its centre and
  // the start of the angle and applies on the third click; the others store one point and apply on
  // the second.
  switch (kind) {
    case ToolKind::Rotate: return 2;
    default: return 1;
  }
}

// Construction 0 draws by length and angle. wanted_kind reads a typed value as width and depth for
// 1 and as a plain distance for 2.
bool wall_line_mode(const commands::ToolOptions& o) { return o.wall_construction == 0; }

TypedInputKind wanted_kind(const Tool& tool, const commands::ToolOptions& options,
                           const WallToolState& wall, Point& reference) {
  // Cleared first, so that kinds without a reference report {0, 0}. Its meaning depends on the
  // returned kind: for LengthRelativeAngle the first number is an angle in radians, for Angle the
  // pair is a direction vector.
  reference = {0, 0};
  if (tool.kind == ToolKind::Wall) {
    if (wall_line_mode(options) && options.wall_angle_reference == 1 && wall.previous_wall_angle) {
      reference = {*wall.previous_wall_angle, 0};
      return TypedInputKind::LengthRelativeAngle;
    }
    if (options.wall_construction == 1) return TypedInputKind::WidthDepth;
    if (options.wall_construction == 2) return TypedInputKind::Distance;
    return TypedInputKind::LengthAngle;
  }
  // A rectangle's opposite corner is a typed width, and Tab turns to its depth.
  if (tool.kind == ToolKind::Rectangle) return TypedInputKind::WidthDepth;
  // A line goes a typed length, and Tab turns to its angle.
  if (tool.kind == ToolKind::DetailLine || tool.kind == ToolKind::ModelLine ||
      tool.kind == ToolKind::Line)
    return TypedInputKind::LengthAngle;
  // The second side of an angle is a typed angle from its first side.
  if (tool.kind == ToolKind::AngularDimension && tool.points.size() >= 2) {
    // The vertex is the second point here, so the first side runs from points[1] to points[0].
    // With points (1000, 0) and (0, 0) the typed angle is measured from (1000, 0).
    reference = {tool.points[0][0] - tool.points[1][0], tool.points[0][1] - tool.points[1][1]};
    return TypedInputKind::Angle;
  }
  if (tool.kind == ToolKind::Rotate && tool.points.size() >= 2) {
    // Rotation stores its centre first, so the subtraction runs the other way round than for the
    // angular dimension.
    reference = {tool.points[1][0] - tool.points[0][0], tool.points[1][1] - tool.points[0][1]};
    return TypedInputKind::Angle;
  }
  return TypedInputKind::Distance;
}

// The 45° rays from the first point (from the previous wall's direction for
// a chain that measures from it); none when the pointer is not near one.
std::optional<Point> angle_snap(Point pointer, Point first, double base, double limit) {
  const double dx = pointer[0] - first[0], dy = pointer[1] - first[1];
  const double length = std::hypot(dx, dy);
  // Within a millimetre of the start the direction is too unsteady to choose a ray, and two equal
  // points have none.
  if (length < 1.0) return std::nullopt;
  // The angle is not brought back into one turn after subtracting the base. Rounding to a multiple
  // of 45 works for any value, and the sine and cosine below do not mind extra turns.
  const double a = (std::atan2(dy, dx) - base) * 180.0 / std::numbers::pi;
  const double k = std::round(a / 45.0);
  if (std::abs(a - 45.0 * k) > 2.5) return std::nullopt;
  // The pointer keeps its distance and only its direction changes. From (0, 0), a pointer at
  // (1000, 30) stands at about 1.7°, so k is 0 and the point becomes about (1000.45, 0).
  const double ray = base + k * 45.0 * std::numbers::pi / 180.0;
  const Point snapped{first[0] + length * std::cos(ray), first[1] + length * std::sin(ray)};
  // The angle test alone pulls harder the longer the line is: 2.5° at 5000 mm moves the point by
  // about 218 mm. The limit refuses such a jump.
  if (std::hypot(snapped[0] - pointer[0], snapped[1] - pointer[1]) > limit) return std::nullopt;
  return snapped;
}

// A point caught by a 45° ray keeps the kind None, so angle_guide is what tells the previews about
// it.
struct Snapped {
  SnapResult result;
  bool angle_guide = false;
};

// Tries the snaps in order of preference: wall axes, then objects, then the 45° rays, each only
// when the one before caught nothing. `first` is the tool's anchor; without it there is no ray to
// measure, and the pointer's own point p0 is the result when nothing catches.
Snapped snap_pointer(const PlanViewState& view, const PlanToolInput& input,
                     const PlanToolContext& c, const PlanToolSession& session, Point p0,
                     std::optional<Point> first) {
  const commands::ToolOptions& o = c.options;
  const bool wall = c.tool.kind == ToolKind::Wall;
  const bool override_set = o.snap_override.has_value();
  const bool object_snaps = !wall || o.snap_to_geometry;
  // A snap kind chosen for one click switches the rays off, so that a miss leaves the pointer
  // where it is and does not jump to an angle.
  const bool angle = wall ? o.snap_45 && !override_set : !override_set;
  Snapped out{{p0, PlanSnapKind::None}};
  // With geometry snapping off, a wall still asks for an object snap while Shift is held and its
  // start is down. Otherwise it goes on with the plain pointer.
  if (!object_snaps) {
    if (wall && input.shift && first)
      out.result = plan_object_snap(view, p0, first, true, c.hidden);
  } else {
    // Wall axes come first so that they win over other objects near the pointer. Shift skips them,
    // because the constrained search below is the one that receives the Shift state.
    if (wall && wall_line_mode(o) && !input.shift && view.snap_on(PlanSnapFlag::On))
      out.result = snap_to_wall_axes(c.model, view, p0, first, c.hidden);
    if (out.result.kind == PlanSnapKind::None)
      out.result = plan_object_snap(view, p0, first, input.shift, c.hidden);
  }
  if (out.result.kind == PlanSnapKind::None && angle && first) {
    // A wall chain can measure its angles from the previous wall; with no previous wall yet, the
    // rays start from the plan's x axis.
    const double base =
        wall && o.wall_angle_reference == 1 ? session.wall.previous_wall_angle.value_or(0) : 0.0;
    // A wall's end may be pulled by at most 8 screen points, which is 80 mm at a scale of 0.1.
    // Other tools are held by the 2.5° test alone.
    const double limit = wall ? 8.0 / view.scale : std::numeric_limits<double>::infinity();
    if (const auto ray = angle_snap(p0, *first, base, limit)) {
      out.result.point = *ray;
      out.angle_guide = true;
    }
  }
  return out;
}

void finish_transform(const PlanToolContext& c, std::string_view action,
                      const TransformCount& count) {
  // The count must already be final when this runs: resetting the tool also drops the points the
  // transform was measured from.
  c.status = format_transform_message(action, count);
  c.tool = Tool{};
}

// Works on its own copy of the tool. c.tool changes when a point is stored or the transform
// finishes, so a click that returns early leaves the gathered points in place.
void transform_click(const PlanToolContext& c, Tool tool, Point p) {
  if (tool.points.size() < points_before_apply(tool.kind)) {
    tool.points.push_back(p);
    tool.started = true;
    c.tool = std::move(tool);
    return;
  }
  const Point first = tool.points.front();
  switch (tool.kind) {
    case ToolKind::Move:
      finish_transform(c, tr("Перемещено"), move_selection(c.model, c.selection, first, p));
      break;
    case ToolKind::Copy:
      finish_transform(c, tr("Скопировано"), copy_selection(c.model, c.selection, first, p));
      break;
    case ToolKind::Rotate: {
      const double angle = rotation_angle(first, tool.points[1], p);
      // The angle runs about the first point, from the ray through the second to the ray through
      // this click. It stays in radians for the model and is turned into degrees for the message
      // alone.
      const TransformCount count =
          rotate_selection(c.model, c.selection, first, angle, c.options.rotate_copy);
      finish_transform(
          c,
          tr_format("Повёрнуто на {0}°:", fmt::format("{:.1f}", angle * 180.0 / std::numbers::pi)),
          count);
      break;
    }
    case ToolKind::Mirror: {
      // Two equal points give no axis: every element would stay where it
      // is, and a mirrored copy would lie on its original.
      if (std::hypot(p[0] - first[0], p[1] - first[1]) < 1e-6) {
        // Leaves without finish_transform, so the first axis point stays and the next click can
        // give the second again.
        c.status = tr("Ось отражения нулевой длины: укажите вторую точку в другом месте.");
        return;
      }
      const bool copy = c.options.mirror_copy;
      const TransformCount count = mirror_selection(c.model, c.selection, first, p, copy);
      // A drafted wall mirrored in place is a new element: the selection
      // follows it.
      for (const auto& [was, now] : count.renewed)
        if (c.selection.erase(was)) c.selection.insert(now);
      finish_transform(c, copy ? tr("Отражено (копия)") : tr("Отражено"), count);
      break;
    }
    case ToolKind::Array: {
      // The clamped number serves both the edit and the message, so that the status cannot name a
      // count different from the one passed on.
      const std::uint64_t n = clamp_array_count(c.options.array_count);
      finish_transform(c, tr_format("Массив ×{0}: создано копий", n),
                       array_selection(c.model, c.selection, first, p, n));
      break;
    }
    default: break;
  }
}

// Whether the tool's clicks may change the model: a measure only shows a
// length, and a section, elevation or camera asks the window for a view.
bool clicks_change_model(ToolKind kind) {
  return kind != ToolKind::Measure && kind != ToolKind::Camera && !is_view_marker_tool(kind);
}

// The view a section, elevation or camera asks the window to make goes
// into the outcome.
void dispatch(const PlanToolContext& c, PlanToolSession& session, PlanViewState& view,
              Point pointer, Point p, PlanToolOutcome& out) {
  // The copy chooses the branch and is moved into transform_click at the end. The other tools get
  // c.tool itself and may change its points or phase.
  Tool tool = c.tool;
  // A model read on demand is made whole before a tool that changes it
  // takes a click (most tools change the plan's own lists directly, not
  // through an edit that would ask): on a file changed on disk since the
  // open the click is refused with the reason, before any work of the user's
  // that a save could no longer write.
  if (clicks_change_model(tool.kind))
    if (auto whole = hold_document_whole(c.model); !whole) {
      c.status = std::move(whole.error());
      return;
    }
  // From here on the first matching branch takes the click and returns. A branch without its
  // return would let the same click reach the tools below and finally transform_click.
  if (is_view_marker_tool(tool.kind)) {
    out.view_request = view_marker_tool_click(c.model, c.tool, c.status, p);
    return;
  }
  if (tool.kind == ToolKind::Camera) {
    out.camera_request = camera_tool_click(c.model, view.level_index, c.tool, c.status, p);
    return;
  }
  // This test must stand before the click function, which reads placing_component without checking
  // that it is set.
  if (places_opening(tool, c.options)) {
    opening_tool_click(
        {c.model, view.level_index, view.scale, c.options, c.selection, c.status, c.hidden}, p);
    return;
  }
  if (is_panel_tool(tool.kind)) {
    panel_tool_click({c.model, view, c.tool, c.options, c.selection, c.status, c.hidden}, p);
    return;
  }
  if (tool.kind == ToolKind::CopyWallWithOpening) {
    wall_opening_copy_click({c.model, view.level_index, c.tool, c.selection, c.status}, p);
    return;
  }
  if (is_wall_edit_tool(tool.kind)) {
    wall_edit_click({c.model, view, c.tool, c.options, session.wall_edit, c.status, c.hidden},
                    pointer, p);
    return;
  }
  if (is_dimension_tool(tool.kind)) {
    dimension_tool_click(
        {c.model, view, c.tool, c.options, plan_tool_marks(session), c.status, c.hidden}, pointer,
        p);
    return;
  }
  if (is_measured_dimension_tool(tool.kind)) {
    measured_dimension_click({c.model, view.level_index, c.tool, c.status}, p);
    return;
  }
  if (is_gost_annotation_tool(tool.kind)) {
    gost_annotation_click({c.model, view, c.tool, c.options, c.status, c.hidden}, p);
    return;
  }
  // The tag holds on to the element under the pointer, not to a snap of
  // its neighbour's end.
  if (tool.kind == ToolKind::LiveTag) {
    live_tag_click({c.model, view, c.tool, c.options, c.status, c.hidden}, pointer);
    return;
  }
  if (is_note_tool(tool.kind)) {
    note_tool_click({c.model, view.level_index, c.tool, c.options, c.status}, p);
    return;
  }
  if (tool.kind == ToolKind::MatchType) {
    match_type_click(
        {c.model, view, c.tool, plan_tool_marks(session).match_sample, c.status, c.hidden},
        pointer);
    return;
  }
  if (tool.kind == ToolKind::AreaMeasure) {
    area_tool_click({c.model, view.level_index, view.scale, c.tool, c.status}, p);
    return;
  }
  if (tool.kind == ToolKind::Callout) {
    callout_tool_click({c.model, view, c.tool, c.status}, p);
    return;
  }
  if (tool.kind == ToolKind::Rectangle) {
    rect_element_click({c.model, view.level_index, c.tool, c.options, c.selection, c.status}, p);
    return;
  }
  if (is_line_tool(tool.kind)) {
    line_tool_click({c.model, view.level_index, c.tool, c.options,
                     plan_tool_marks(session).measure_line, c.selection, c.status},
                    p);
    return;
  }
  if (tool.kind == ToolKind::Wall) {
    wall_tool_click(
        {c.model, view.level_index, c.tool, c.options, session.wall, c.selection, c.status}, p);
    return;
  }
  // Receives what no branch above took. Move, copy, rotate, mirror and array act once their points
  // are in; a kind unknown to transform_click would store one point and then do nothing, so a new
  // tool needs its own branch above.
  transform_click(c, std::move(tool), p);
}

}  // namespace

bool plan_tool_frame_runs(const Tool& tool) { return commands::plan_tool_runs(tool); }

// Gives the point that typed lengths and snap rays start from. It is empty before the first point
// is down, and plan_tool_frame then discards typed text. An opening gets its anchor from its wall
// instead.
std::optional<Point> plan_tool_anchor(const Tool& tool) {
  if (!plan_tool_frame_runs(tool) || tool.points.empty()) return std::nullopt;
  // A dimension's line is placed from its second reference.
  if (is_dimension_tool(tool.kind)) return tool.points.back();
  // An angle turns about its vertex once that is down.
  if (tool.kind == ToolKind::AngularDimension) return tool.points.back();
  // The contour of an area goes on from its last vertex.
  if (tool.kind == ToolKind::AreaMeasure) return tool.points.back();
  // The first point stays the anchor for the rest. For a rotation that is the centre, also after
  // the start of the angle has been stored.
  return tool.points.front();
}

// Chooses the text for the step the tool has reached. Most tools show their step by the number of
// stored points; trimming, aligning and type matching use the phase instead.
std::string plan_tool_prompt(const Tool& tool) {
  const std::size_t n = tool.points.size();
  // A view, not a string: whatever is assigned below must outlive the switch, as string literals
  // do. A temporary std::string would be gone before tr() reads it.
  std::string_view text;
  switch (tool.kind) {
    case ToolKind::Move:
    case ToolKind::Copy:
      text = n == 0 ? "Укажите исходную точку."
                    : "Укажите конечную точку (или введите длину и Enter).";
      break;
    case ToolKind::CopyWallWithOpening:
      text = n == 0 ? "Укажите исходную точку копирования стены с проёмом."
                    : "Укажите положение копии или введите расстояние и нажмите Enter.";
      break;
    case ToolKind::Rotate:
      text = n == 0   ? "Укажите центр поворота."
             : n == 1 ? "Укажите начало угла."
                      : "Укажите конец угла (или введите градусы и Enter).";
      break;
    case ToolKind::Mirror:
      text = n == 0 ? "Укажите первую точку оси отражения." : "Укажите вторую точку оси отражения.";
      break;
    case ToolKind::Array:
      text = n == 0 ? "Укажите базовую точку шага массива."
                    : "Укажите вторую точку вектора шага массива (число копий — на панели "
                      "параметров).";
      break;
    case ToolKind::OffsetWall:
      text = "Щёлкните с нужной стороны от прямой стены, чтобы сместить её.";
      break;
    case ToolKind::SplitWall: text = "Щёлкните по прямой стене в точке разреза."; break;
    case ToolKind::TrimToCorner:
      text = tool.phase == 0 ? "Укажите первую стену (оставляемую часть)."
                             : "Укажите вторую стену (оставляемую часть) для соединения углом.";
      break;
    case ToolKind::Align:
      text = tool.phase == 0 ? "Укажите опорную стену или линию, к которой выровнять."
                             : "Укажите элемент или стену для выравнивания.";
      break;
    case ToolKind::SplitIntoPanels:
    case ToolKind::PanelRebarMesh: text = panel_tool_prompt(tool.kind); break;
    case ToolKind::Measure:
      text = n == 0 ? "Укажите первую точку измерения." : "Укажите вторую точку измерения.";
      break;
    case ToolKind::DetailLine:
    case ToolKind::ModelLine:
      text = n > 0                               ? "Укажите конец линии или введите длину. Tab — угол, Enter — построить."
             : tool.kind == ToolKind::DetailLine ? "Укажите начало линии детализации."
                                                 : "Укажите начало линии модели на уровне плана.";
      break;
    case ToolKind::ModelText:
      text = "Введите текст и укажите его начало на плоскости уровня.";
      break;
    case ToolKind::Line:
      text = n > 0 ? "Укажите конец оси или введите длину. Tab — угол, Enter — построить."
                   : "Укажите начало оси.";
      break;
    case ToolKind::ParallelDimension:
    case ToolKind::LinearDimension:
      // Both dimensions share the first two picks; they differ in the third, where the linear one
      // also depends on the side the line is put on.
      text = n == 0 ? "Укажите первую точку, стену или ось для размера (DI)."
             : n == 1 ? "Укажите вторую точку, стену или ось."
             : tool.kind == ToolKind::LinearDimension
                 ? "Поставьте горизонтальный размер сверху/снизу или вертикальный сбоку."
                 : "Укажите положение размерной линии.";
      break;
    case ToolKind::MatchType:
      text = tool.phase == 0 ? "Выберите элемент-образец типа."
                             : "Щёлкните элементы того же семейства для назначения типа.";
      break;
    case ToolKind::AreaMeasure:
      text =
          "Укажите вершины контура площади (Enter или клик на первую точку — замкнуть и "
          "подсчитать м²).";
      break;
    case ToolKind::TextNote: text = "Щёлкните точку на плане для вставки текста (TX)."; break;
    case ToolKind::LeaderText:
      text = n == 0 ? "Укажите точку выноски (на элементе) для текста."
                    : "Укажите положение текстовой полки.";
      break;
    case ToolKind::Camera:
      text = n == 0 ? "3D-камера: укажите точку расположения наблюдателя на плане."
                    : "Укажите направление взгляда 3D-камеры.";
      break;
    case ToolKind::Callout:
      text = n == 0 ? "Фрагмент (Callout): укажите первый угол области узла."
                    : "Укажите противоположный угол фрагмента для создания вида узла.";
      break;
    case ToolKind::SpotSlope:
      text = n == 0 ? "Укажите начало стрелки уклона на плане."
                    : "Укажите направление стрелки уклона.";
      break;
    case ToolKind::FilledRegion:
      if (tool.masking)
        text = n == 0 ? "Область маскировки: укажите первый угол."
                      : "Укажите противоположный угол области маскировки.";
      else
        text = n == 0 ? "Цветовая область / штриховка: укажите первый угол."
                      : "Укажите противоположный угол области штриховки.";
      break;
    case ToolKind::RevisionCloud:
      text = n == 0 ? "Облако изменений: укажите первый угол зоны изменений."
                    : "Укажите противоположный угол облака изменений.";
      break;
    case ToolKind::Insulation:
      text = n == 0 ? "Утеплитель: укажите начало полосы изоляции."
                    : "Укажите конец полосы утеплителя.";
      break;
    case ToolKind::NorthArrow: text = "Стрелка севера: щёлкните точку размещения на плане."; break;
    case ToolKind::LiveTag: text = "Щёлкните элемент на плане для живой марки ГОСТ (TG)."; break;
    case ToolKind::SpotElevation:
      text = "Щёлкните элемент или точку на плане для постановки высотной отметки (EL).";
      break;
    case ToolKind::AngularDimension:
      text = n == 0   ? "Укажите первую точку стороны угла."
             : n == 1 ? "Укажите вершину угла."
                      : "Укажите вторую сторону угла или введите угол в градусах и нажмите Enter.";
      break;
    case ToolKind::RadialDimension:
      text = n == 0 ? "Укажите центр дуги/окружности." : "Укажите точку на окружности для радиуса.";
      break;
    case ToolKind::Section:
      text = n == 0 ? "Укажите начало линии разреза."
                    : "Укажите конец линии разреза: вид смотрит влево от направления линии.";
      break;
    case ToolKind::Elevation: text = "Укажите место фасадной марки: вид смотрит на здание."; break;
    case ToolKind::Rectangle:
      if (n == 0) return commands::rectangle_first_prompt(tool.rectangle);
      text = "Укажите противоположный угол или введите ширину. Tab — глубина, Enter — построить.";
      break;
    case ToolKind::Wall:
      text = n == 0 ? "Укажите начало стены."
                    : "Укажите точку мышью или введите размер в единицах проекта. Enter — "
                      "построить.";
      break;
    default:
      text =
          "Щёлкните элемент (Tab — перебор перекрытых, Ctrl — добавить). Колесо — масштаб, "
          "средняя кнопка — панорама.";
      break;
  }
  return std::string(tr(text));
}

// Joins the tool's prompt and the last message. A message equal to the prompt is left out, as
// after a panel tool's click on nothing, where the status is set to that very prompt.
std::string plan_status_line(const Tool& tool, std::string_view message) {
  if (!plan_tool_frame_runs(tool)) return std::string(message);
  std::string line = plan_tool_prompt(tool);
  if (!message.empty() && message != line) {
    line += "   ";
    line += message;
  }
  return line;
}

// The first flag is the main switch, followed by end points, midpoints, intersections,
// perpendicular, nearest and grids. The order must match what the view expects of its snap array.
std::array<bool, 7> effective_snap_flags(const commands::ToolOptions& o) {
  if (!o.snap_override)
    return {o.snaps_enabled,      o.snap_end_points, o.snap_midpoints, o.snap_intersections,
            o.snap_perpendicular, o.snap_nearest,    o.snap_grids};
  const std::uint8_t kind = *o.snap_override;
  // An override narrows the object snaps to one kind but does not turn the main switch on. With
  // snapping on, override 2 gives true, then false, false, true, false, false, and grids keep
  // their own setting.
  return {o.snaps_enabled && kind != kSnapOff,
          kind == 0,
          kind == 1,
          kind == 2,
          kind == 3,
          kind == 4,
          o.snap_grids};
}

PlanToolOutcome plan_tool_frame(PlanViewState& view, PlanToolSession& session,
                                const PlanToolInput& input, const PlanToolContext& c) {
  PlanToolOutcome out;
  // Set anew in each frame, because a committed click clears the override and the next frame must
  // return to the user's own settings.
  view.snap = effective_snap_flags(c.options);
  const bool keyboard = input.keyboard_free;
  if (keyboard && input.escape) {
    // Escape works in two steps. With typed text pending, only the text goes and the tool keeps
    // its points; with none, the tool and what the session holds for it are cleared. Either way
    // the frame ends here, with nothing painted and no click taken.
    if (!session.typed.pending()) {
      c.tool = Tool{};
      session.wall = {};
      session.wall_edit = {};
      // What the tool kept between its clicks goes with it.
      if (session.marks) *session.marks = PlanToolMarks{};
    }
    session.typed.reset();
    out.escaped = true;
    return out;
  }
  // Tool state of the view that belongs to a phase no longer in force.
  const bool wall_started = c.tool.kind == ToolKind::Wall && !c.tool.points.empty();
  // The previous direction is valid only within a running chain of straight walls. Kept longer, it
  // would turn the typed angles and the 45° rays of an unrelated wall.
  if (!(wall_started && wall_line_mode(c.options) && c.options.wall_chain))
    session.wall.previous_wall_angle.reset();
  // The arc's end belongs to a started wall of construction 2; leaving that construction or ending
  // the wall drops it, so that the next arc starts afresh.
  if (!(wall_started && c.options.wall_construction == 2)) session.wall.arc_end.reset();
  // The first pick of trim and align lives only while its tool waits for
  // the second.
  if (!(c.tool.kind == ToolKind::TrimToCorner && c.tool.phase == 1))
    session.wall_edit.first_wall.reset();
  if (!(c.tool.kind == ToolKind::Align && c.tool.phase == 1)) session.wall_edit.reference.reset();
  // The measured segment lives only while the measuring tool is active.
  if (c.tool.kind != ToolKind::Measure && session.marks) session.marks->measure_line.reset();
  if (session.marks) follow_dimension_level(c.tool, *session.marks, view.level_index);
  // The sample type lives only while the type matching holds one.
  if (session.marks && !(c.tool.kind == ToolKind::MatchType && c.tool.phase == 1))
    session.marks->match_sample.reset();
  const bool opening = places_opening(c.tool, c.options);
  // A wall remembered from an earlier placement must not become the axis for a typed distance when
  // placing starts again.
  if (!opening && session.marks) session.marks->opening_wall.reset();
  // Must come after the resets above: switching to a tool that does not run here still has to
  // clear what the last one left.
  if (!plan_tool_frame_runs(c.tool) && !opening) return out;
  if (session.marks && session.marks->measure_line)
    paint_measure_line(out.overlay, view, input.rect, *session.marks->measure_line, c.model.unit);

  // Taken before the pointer is snapped, since the snaps need it as the start of their rays. For
  // an opening it is replaced below.
  std::optional<Point> anchor = plan_tool_anchor(c.tool);
  // The direction a typed distance goes: towards the pointer, or along the
  // wall a door or window is placed into.
  std::optional<Point> along;
  // p0 is the pointer as it is. p starts as the snapped point and may be replaced by the typed
  // one. Both are empty without a pointer, and then nothing is previewed or committed at a point.
  std::optional<Point> p, p0;
  Snapped snapped;
  if (input.pointer) {
    p0 = plan_screen_to_model(view, input.rect, *input.pointer);
    // A door or window picks its wall as it lies under the pointer: a snap
    // to a wall's end would put the opening where none fits.
    if (opening)
      snapped.result = {*p0, PlanSnapKind::None};
    else
      snapped = snap_pointer(view, input, c, session, *p0, anchor);
    p = snapped.result.point;
    out.snap = snapped.result.kind;
  }
  if (opening) {
    // p0 may be empty here, in which case the remembered wall still supplies the axis.
    if (const auto axis =
            opening_axis(c.model, view, c.options, c.hidden, plan_tool_marks(session), p0)) {
      anchor = axis->start;
      // A point one millimetre along the wall, used for its direction alone. For a wall starting
      // at (0, 1219.2) and running along x, a typed 1200 gives (1200, 1219.2) wherever on the wall
      // the pointer rests.
      along = Point{axis->start[0] + axis->direction[0], axis->start[1] + axis->direction[1]};
    }
  }
  // Enter counts under the same conditions as typed characters: the plan is hovered and the
  // keyboard is free.
  const bool enter = input.enter && input.hovered && keyboard;
  if (!anchor) {
    // With no anchor there is nothing to measure from, so text left over from an earlier step is
    // dropped and cannot be committed by Enter.
    session.typed.reset();
  } else {
    Point reference{};
    const TypedInputKind kind = wanted_kind(c.tool, c.options, session.wall, reference);
    // The kind must be settled before the keys are accepted, so that they go into the field the
    // current step asks for.
    session.typed.follow(kind, reference);
    // Characters pressed with Alt or Ctrl are not taken as input, which keeps key combinations out
    // of the typed value.
    if (input.hovered && keyboard && !input.alt && !input.ctrl) session.typed.accept(input.keys);
    // Typed text outranks the snap, so the snap mark and the angle guide are cleared. A pointer is
    // still required, because a plain distance takes its direction from it unless `along` gives
    // one.
    if (session.typed.pending() && p) {
      out.snap = PlanSnapKind::None;
      snapped.angle_guide = false;
      // On unreadable text such as "12a" the point stays at the pointer for the preview, and
      // typed_invalid blocks both the click and Enter below.
      if (const auto typed = session.typed.resolve_point(*anchor, along.value_or(*p), c.model.unit))
        p = *typed;
      else
        out.typed_invalid = true;
    }
  }
  // Set after the typed value is applied, so the caller sees the same point as the previews and
  // the commit.
  out.point = p;
  if (p)
    paint_tool_previews(out.overlay, {view, input.rect, c.model, c.tool, c.options, session,
                                      c.selection, c.hidden, anchor, *p, p0.value_or(*p), out.snap,
                                      snapped.angle_guide, out.typed_invalid, input.hovered});

  // Enter with nothing typed closes the contour of an area.
  if (enter && !session.typed.pending() && c.tool.kind == ToolKind::AreaMeasure &&
      finish_area({c.model, view.level_index, view.scale, c.tool, c.status})) {
    out.click_taken = true;
    return out;
  }
  // Enter alone commits nothing here; it needs pending text, whose point is already in p.
  const bool typed_commit = enter && session.typed.pending();
  if ((input.clicked || typed_commit) && !out.typed_invalid && p) {
    // Cleared before the tool acts, since p holds the value already. Left in place, the same text
    // would apply to the next point too.
    session.typed.reset();
    // The override lasts for one commit and is used up even when the tool then refuses the point.
    c.options.snap_override.reset();
    // Says that the frame used the click, not that the tool succeeded; a refusal shows in the
    // status. After a typed value the two points passed on differ: the plain pointer still says
    // what is picked, while p carries the typed place.
    out.click_taken = true;
    // Tools that pick at the pointer take it as it is, not as snapped.
    dispatch(c, session, view, input.hovered && p0 ? *p0 : *p, *p, out);
  }
  return out;
}

}  // namespace dorvek
