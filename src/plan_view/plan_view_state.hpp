#pragma once

// Everything a plan view tab (a floor or ceiling plan of one level) keeps
// from one frame to the next: where it looks and how far it is zoomed, the
// level's linework with the key it was built for and its hit grid, the line
// renderer and its flags, hover, one-shot requests, and copies of the
// application's colour settings. Plain data: the canvas, the picture, the
// snap and the tools read and write the fields directly.
//
// Units: model lengths in millimetres (f64), screen quantities in interface
// points (f32). The zoom `scale` is screen points per millimetre and stays
// within kMinPlanScale .. kMaxPlanScale, whatever sets it (a fit of an
// empty canvas, a wheel, a pinch): at zero the pick radius 6 / scale would
// be infinite.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/gpu/plan_lines.hpp"
#include "src/model/project_data/annotation_vis.hpp"
#include "src/plan_view/plan_dimension_layout.hpp"
#include "src/plan_view/plan_hit_grid.hpp"
#include "src/plan_view/plan_segment.hpp"

namespace dorvek {

struct PlanSymbolLines;
struct LinkedEdges;

inline constexpr double kMinPlanScale = 0.00001;
inline constexpr double kMaxPlanScale = 50.0;
// A not-a-number scale becomes the default view's.
double clamp_plan_scale(double scale);

struct PlanRgb {
  std::uint8_t r = 0, g = 0, b = 0;
  std::uint32_t packed() const { return r + 256u * g + 65536u * b; }
  friend bool operator==(const PlanRgb&, const PlanRgb&) = default;
};

// What the present line set was built for; a change of any field rebuilds it.
struct LineSetKey {
  std::uint64_t revision = 0;
  std::uint64_t level_index = 0;
  std::uint8_t thin_lines = 2;  // 2: never built
  std::uint8_t ceiling = 0;
  std::uint64_t style_hash = 0;
  bool never_built() const { return thin_lines == 2; }
  friend bool operator==(const LineSetKey&, const LineSetKey&) = default;
};

// A model box in feet (an element's, an issue anchor's).
struct PlanFeetBox {
  std::array<double, 3> min{}, max{};
};

struct PlanContextRequest {
  std::array<double, 2> model_mm{};
  std::array<float, 2> screen{};
  std::optional<std::int64_t> element;  // nearest within 6 points
};

// The seven snap switches, in this order.
enum class PlanSnapFlag : std::uint8_t {
  On,
  Endpoint,
  Midpoint,
  Intersection,
  Perpendicular,
  Nearest,
  GridLines
};

struct PlanViewState {
  explicit PlanViewState(std::uint64_t level);
  PlanViewState(PlanViewState&&) = default;
  PlanViewState& operator=(PlanViewState&&) = default;
  // The renderer's GL objects go with it: drop the state (or call
  // release_gpu) with the renderer's context current.
  ~PlanViewState();
  void release_gpu();

  // View and level.
  std::uint64_t level_index = 0;
  bool ceiling = false;
  std::array<double, 2> center_mm{0, 0};
  double scale = 0.05;
  std::optional<std::array<float, 2>> canvas_size;

  // The line set and its key.
  std::vector<PlanSegment> segments;
  std::uint64_t segment_count = 0;
  std::optional<PlanHitGrid> hit_grid;
  std::unordered_map<std::int64_t, std::uint32_t> flag_slots;  // 1-based
  LineSetKey built_key;
  std::vector<std::array<std::array<double, 2>, 2>> grid_segments;  // the level's grid lines
  // The doors' and windows' family lines a floor plan adds (shared by the
  // plans of one model); none leaves the plan to the meshes alone.
  std::shared_ptr<const PlanSymbolLines> symbol_lines;

  // GPU.
  std::unique_ptr<PlanLineRenderer> line_renderer;
  // The factory gave no renderer (no OpenGL 4.5): not asked again.
  bool renderer_unavailable = false;
  std::optional<std::uint64_t> highlight_key;

  // Copies of the application's settings, refreshed before every frame.
  bool thin_lines = false;
  std::map<std::int64_t, PlanRgb> element_colors;  // by id, so they hash in order
  std::map<std::string, PlanRgb> category_colors;  // by the label's bytes
  AnnotationVis annotation_vis;

  // Hover.
  std::optional<std::int64_t> hovered;
  std::vector<std::int64_t> hover_candidates;
  std::uint64_t hover_index = 0;
  std::optional<std::array<float, 2>> last_hover_pos;
  // Where the last frame drew each dimension: what a click picks them by.
  std::vector<PlanDimensionLayout> drawn_dimensions;

  // One-shot requests.
  bool fit_requested = false;
  std::optional<PlanFeetBox> zoom_to_box;
  std::optional<PlanContextRequest> context_request;

  std::array<bool, 7> snap{true, true, true, true, true, true, true};
  bool snap_on(PlanSnapFlag f) const { return snap[static_cast<std::size_t>(f)]; }
  // Screen point where a rectangle drag of the Select tool began.
  std::optional<std::array<float, 2>> select_drag_origin;
  // The element hovered when that press began: what a click takes.
  std::optional<std::int64_t> press_hovered;

  // The shown links clipped to this plan's height band, kept while the links
  // and the band stay the same (see plan_linked_edges).
  std::shared_ptr<const LinkedEdges> linked_in_band;
  const LinkedEdges* linked_from = nullptr;
  std::uint64_t linked_from_segments = 0;
  std::array<double, 2> linked_band{0, 0};

  // How often the line records and the flags went to the renderer (the
  // tests count them: neither may happen in a frame that changed nothing).
  std::uint64_t line_uploads = 0;
  std::uint64_t flag_uploads = 0;
};

}  // namespace dorvek
