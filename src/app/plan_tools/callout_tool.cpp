/*
 * Turns two plan clicks into a numbered callout box and zooms the plan to it. The tool's point
 * list tells the phase: empty awaits the first corner, one point means that the next click ends
 * the tool. The preview applies the same size test as the click, so its colour tells beforehand
 * whether a box will be made.
 */
#include "src/app/plan_tools/callout_tool.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/plan_view/plan_view_fit.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

constexpr double kMinSideMm = 100;

bool big_enough(Point a, Point b) {
  return std::abs(b[0] - a[0]) >= kMinSideMm && std::abs(b[1] - a[1]) >= kMinSideMm;
}

}  // namespace

void callout_tool_click(const CalloutContext& c, Point p) {
  if (c.tool.points.empty()) {
    c.tool = Tool::initial(ToolKind::Callout);
    c.tool.points = {p};
    c.tool.started = true;
    return;
  }
  const Point a = c.tool.points.front();
  // The first corner is copied out above because this assignment drops the tool's points.
  // Resetting before the size test ends the tool on a refusal too.
  c.tool = Tool{};
  // Also a corner that is no finite number: nothing to frame.
  if (!big_enough(a, p)) {
    c.status = tr("Область фрагмента слишком мала (< 100 мм).");
    return;
  }
  // With callouts 4 and 2 the next is 5, with none it is 1. A box holding the largest 32-bit id is
  // passed over, since adding one would wrap to 0.
  std::uint32_t number = 1;
  for (const CalloutBox& box : c.model.gost.callouts)
    if (box.id < std::numeric_limits<std::uint32_t>::max()) number = std::max(number, box.id + 1);
  CalloutBox box;
  box.id = number;
  box.level = c.view.level_index;
  box.name = tr_format("Фрагмент {0}", number);
  box.a = a;
  box.b = p;
  // The mark is taken before the box is added, so that the step committed from it covers the
  // addition.
  const AnnotationMark mark = c.model.annotation_mark();
  c.model.gost.callouts.push_back(box);
  c.model.commit_annotation_step(mark);
  // The box keeps its corners in click order, so they are sorted per axis here.
  fit_plan_box_mm(c.view, std::min(a[0], p[0]), std::max(a[0], p[0]), std::min(a[1], p[1]),
                  std::max(a[1], p[1]), plan_canvas_size_or_default(c.view));
  c.status = tr_format("Создан «{0}» (Ф{1}): план приближен к области узла.", box.name, number);
}

void paint_callout_preview(CanvasOverlay& overlay, const PlanViewState& view,
                           const PlanCanvasRect& rect, const Tool& tool, Point point) {
  if (tool.points.empty()) return;
  const auto s0 = plan_model_to_screen(view, rect, tool.points.front());
  const auto s1 = plan_model_to_screen(view, rect, point);
  const glm::vec2 lo{std::min(s0[0], s1[0]), std::min(s0[1], s1[1])};
  const glm::vec2 hi{std::max(s0[0], s1[0]), std::max(s0[1], s1[1])};
  const Rgba8 colour = big_enough(tool.points.front(), point) ? kPreviewBlue : kErrorRed;
  const glm::vec2 corners[] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  for (int k = 0; k < 4; ++k)
    overlay.dashed_line(corners[k], corners[(k + 1) % 4], colour, 1.2f, 8, 4);
}

}  // namespace dorvek
