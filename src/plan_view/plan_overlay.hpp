#pragma once

// Everything a plan shows over its GPU linework, built anew every frame as
// plain shapes in interface points (the canvas paints them with the 3D
// view's overlay painter; tests read them): the work-plane grid, room
// colour fills with their names, grid lines with bubbles, detail lines and
// room separators, dimensions, and the annotation symbols of the level
// (plan_annotation_symbols.hpp). Nothing is cached: every layer reads the
// model and the view of this frame. Sizes are screen points, whatever the
// zoom.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/plan_view/plan_dimension_layout.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct Model;
struct Element;

struct PlanOverlayInputs {
  const Model& model;
  const std::set<std::int64_t>& selection;
  const ElementIdSet& hidden;
  // The GUI's text width where one is at hand; an estimate without.
  TextMeasure measure;
  // When set, receives the screen layout of every dimension drawn, in
  // drawing order (for the checks that look at the picture).
  std::vector<PlanDimensionLayout>* dimension_layouts = nullptr;
};

// A dimension as the plan draws it (plan millimetres): its witness lines
// and its dimension line, whose ends are the witness points the ticks mark;
// the ticks and the label are laid out on the screen (plan_dimension_layout).
struct PlanDimensionFigure {
  std::optional<std::int64_t> owner;  // the element it belongs to
  std::vector<std::array<std::array<double, 2>, 2>> witness_lines;
  std::array<double, 2> line_start{};
  std::array<double, 2> line_end{};
  std::string label;
  std::array<double, 2> label_at{};
};

// The native floor plan a level's plan stands for: the level's first floor
// plan that carries dimensions, the one a new dimension on it is given.
std::optional<std::int64_t> plan_native_view(const Model& model, std::uint64_t level_index);

// The dimensions of the level: the document's plan dimensions and the
// editor's face dimensions, each where the model now puts its ends. One that
// another floor plan of the same level owns is drawn on that plan only, not
// here; one without an owner plan is drawn on its level's plan.
std::vector<PlanDimensionFigure> plan_dimension_figures(const Model& model,
                                                        std::uint64_t level_index);

// Work-plane grid lines of the view at its step clamped to 100 .. 10000 mm;
// none when either direction would need more than 120 lines.
struct WorkplaneGrid {
  double step = 0;
  std::int64_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
};
std::optional<WorkplaneGrid> workplane_grid(const PlanViewState& state, const PlanCanvasRect& rect);

// Whether a room (an element of the category "Помещения") belongs on the
// plan's level: by its own level, else by the native level its bottom
// stands on, else by the model's first level.
bool room_on_plan_level(const Model& model, const Element& room, std::uint64_t level_index);

// The colour of detail lines, the Lines category's thin lines.
inline constexpr Rgba8 kDetailLineColour{0, 0, 0, 255};
// The colour of room separators, the file's own and the editor's.
inline constexpr Rgba8 kRoomSeparatorColour{0x8B, 0x5C, 0xF6, 255};

// Layers 1 to 14 in order, appended to `out`.
void paint_plan_overlay(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                        const PlanOverlayInputs& in);

// Shared by the overlay layers: the screen point of a plan point, colours
// from hex and from premultiplied bytes, a text's laid-out size.
glm::vec2 plan_overlay_point(const PlanViewState& state, const PlanCanvasRect& rect,
                             std::array<double, 2> mm);
Rgba8 hex_colour(std::uint32_t rgb, std::uint8_t alpha = 255);
Rgba8 from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
glm::vec2 overlay_text_size(const TextMeasure& measure, std::string_view text, float size);
// A rectangle with rounded corners as a convex outline (radius 0: four corners).
std::vector<glm::vec2> rounded_rect_points(glm::vec2 lo, glm::vec2 hi, float radius);

}  // namespace dorvek
