/*
 * Works out, in model millimetres, a line from the middle of the chosen wall face to the chosen
 * grid, and paints it on the plan with a distance label. The first function yields nothing unless
 * the panel's state still fits the model; the second only draws, leaving the mapping to screen
 * points to its caller.
 */
#include "src/app/wall_grid_constraints/wall_grid_lock_preview.hpp"

#include <cmath>
#include <string>

#include <imgui.h>

#include "quelmar/base/units.hpp"
#include "src/model/wall_grid_edits.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr ImU32 kPreview = IM_COL32(28, 92, 143, 255);
constexpr float kLineWidth = 1.5f;
constexpr float kDotRadius = 3.0f;
constexpr float kLabelSize = 13.0f;

}  // namespace

std::optional<WallGridLockPreview> wall_grid_lock_preview(const WallGridLockWindow& window,
                                                          const Model& model) {
  const WallGridLockDialog& state = window.dialog;
  // A panel of another document or of an older revision measured walls
  // that may stand elsewhere now.
  if (window.document != &model || state.revision != model.revision) return std::nullopt;
  // Also covers an empty list, where index 0 is already out of range.
  if (state.selected >= state.options.size()) return std::nullopt;
  const GridLockOption& chosen = state.options[state.selected];
  const Element* wall = model.element(state.wall_id);
  if (wall == nullptr || !wall->wall_line) return std::nullopt;
  const auto grid = find_native_grid(model, chosen.grid);
  if (!grid) return std::nullopt;
  const auto normal = grid_positive_normal(*grid->record);
  if (!normal) return std::nullopt;
  const WallLine& line = *wall->wall_line;
  const double face = state.face < 0 ? -1.0 : 1.0;
  // Uses the measured offset rather than the typed one, so the line ends on the grid as it stands.
  const double offset = face < 0 ? chosen.minus_face_offset_mm : chosen.plus_face_offset_mm;
  const double half_mm = line.thickness * kMillimetresPerFoot / 2;
  WallGridLockPreview preview;
  for (int k = 0; k < 2; ++k) {
    // For a wall from x = 0 to 10 ft at y = 0, 0.5 ft thick, with normal +y, the middle is x =
    // 1524. The minus face lies at y = -76.2, and an offset of 533.4 puts the grid end at y =
    // -609.6.
    const double middle = (line.start[k] + line.end[k]) / 2 * kMillimetresPerFoot;
    preview.face[k] = middle + (*normal)[k] * face * half_mm;
    preview.grid[k] = preview.face[k] - (*normal)[k] * offset;
  }
  preview.offset_mm = offset;
  // NaN or infinite geometry gives no preview instead of reaching the draw list.
  for (double v : {preview.face[0], preview.face[1], preview.grid[0], preview.grid[1]})
    if (!std::isfinite(v)) return std::nullopt;
  return preview;
}

void paint_wall_grid_lock_preview(
    ImDrawList& draw, const WallGridLockPreview& preview, LengthUnit unit,
    const std::function<std::array<float, 2>(std::array<double, 2>)>& to_screen) {
  const auto a = to_screen(preview.face);
  const auto b = to_screen(preview.grid);
  draw.AddLine({a[0], a[1]}, {b[0], b[1]}, kPreview, kLineWidth);
  draw.AddCircleFilled({a[0], a[1]}, kDotRadius, kPreview);
  draw.AddCircleFilled({b[0], b[1]}, kDotRadius, kPreview);
  // The sign only tells the side, which the line already shows, so the label gives the plain
  // distance.
  const std::string label = drawable_text(format_length(unit, std::abs(preview.offset_mm)));
  // Beside the middle of the line, clear of the line itself.
  const ImVec2 at{(a[0] + b[0]) / 2 + 2 * kDotRadius, (a[1] + b[1]) / 2 - kLabelSize / 2};
  // The position is the text's top-left corner: a line from (100, 100) to (100, 200) puts it at
  // (106, 143.5).
  draw.AddText(ImGui::GetFont(), kLabelSize, at, kPreview, label.c_str());
}

}  // namespace dorvek
