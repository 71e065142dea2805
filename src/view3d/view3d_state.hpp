#pragma once

// What the 3D canvas shares between all 3D tabs: the scene origin, the
// element slots of the last scene build, the highlight sets, the display
// options and the interaction state. The GPU renderer is held beside it by
// the canvas (src/gpu sits above this layer).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "src/view3d/linked_edges.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

struct BoundsCache {
  std::uint64_t revision = 0;
  SceneBox box;
};

// The box of the joined walls' solids, as `scene_bounds` grows the
// elements' box by it: of which solids (their revision and count), in the
// scene of which origin; empty when no solid has a usable box.
struct WallSolidsBoundsCache {
  std::uint64_t revision = 0;
  std::size_t count = 0;
  std::array<double, 3> origin{};
  std::optional<SceneBox> box;
};

struct SceneKey {
  std::uint64_t revision = 0;
  std::uint64_t hidden_walls = 0;
  friend bool operator==(const SceneKey&, const SceneKey&) = default;
};

// A secondary click on the canvas: kind −1 none, 0 on nothing, 1 on `element`.
struct CanvasSecondaryClick {
  glm::vec2 position{0.0f};
  std::int64_t kind = -1;
  std::int64_t element = 0;
};

// A primary click or tap that neither the overlay nor the section box took
// (the caller places points with it, e.g. point-to-model measuring).
struct CanvasPrimaryClick {
  std::uint32_t flag = 0;
  glm::vec2 canvas_min{0.0f}, canvas_max{0.0f};
  glm::vec2 position{0.0f};
};

// The last survey point measured against the model in the 3D view.
struct PointToBimResult {
  bool found = false;
  std::uint64_t cloud_id = 0;              // the cloud's points id
  std::array<double, 3> model_position{};  // the measured point, feet
  std::int64_t element_id = 0;             // the nearest element
  double distance_mm = 0.0;

  friend bool operator==(const PointToBimResult&, const PointToBimResult&) = default;
};

struct View3dState {
  std::optional<BoundsCache> bounds_cache;
  std::optional<SceneKey> scene_key;
  std::optional<std::uint64_t> flags_key;
  std::optional<std::pair<std::uint64_t, std::uint8_t>> cut_faces_cache;  // key, face mask

  // Canvas interaction. The two click records live one frame: the canvas
  // sets them, its caller takes them in the same frame.
  CanvasSecondaryClick secondary_click;
  CanvasPrimaryClick primary_click;
  PointToBimResult point_to_bim;  // written by the view area in point-to-BIM mode
  std::optional<unsigned> face_drag;
  bool rotate_drag = false;
  bool handle_active = false;
  std::optional<glm::vec2> touch_grab;
  std::optional<glm::vec2> rect_select_origin;
  // Where and when (GUI seconds) the pointer came to rest.
  std::optional<std::pair<glm::vec2, double>> hover_rest;
  bool hover_pick = false;
  glm::vec2 hover_position{0.0f};              // where the candidates were last computed
  std::vector<std::int64_t> hover_candidates;  // nearest first
  std::size_t hover_index = 0;
  std::optional<std::int64_t> hovered;
  // When the camera last changed (GUI seconds), and last frame's matrices.
  std::optional<double> camera_motion;
  std::optional<glm::mat4> last_view_proj, last_clip;

  std::map<std::int64_t, WallLayerSolid> wall_solids;
  // Raised by whoever replaces or changes `wall_solids`: the bounds of the
  // view are worked out from them again only then (every vertex of a large
  // project's walls was moved into place in every frame).
  std::uint64_t wall_solids_revision = 0;
  std::optional<WallSolidsBoundsCache> wall_bounds_cache;
  std::unordered_map<std::int64_t, std::uint32_t> element_slots;
  std::unordered_set<std::int64_t> highlight_a, highlight_b, highlight_c;
  std::array<double, 3> scene_origin{0, 0, 0};
  std::set<std::int64_t> element_ids;  // historical elements the view also shows
  std::uint64_t uploaded_bytes = 0;
  std::uint64_t revision = 0;
  std::uint32_t model_color_override = 0;
  float model_opacity = 1.0f;
  bool model_shown = true;
  bool edges_shown = true;
  bool clouds_shown = true;
  // A box outlined over the picture (model feet): the linked element the
  // links window or an agent shows, which the scene does not draw.
  std::optional<ModelBox> marked_box;
  // The edges of the shown links (host feet), drawn over the picture; the
  // link whose element the next click picks, and the element it picked,
  // which the links window takes.
  std::shared_ptr<const LinkedEdges> linked_edges;
  std::optional<std::string> linked_pick_for;
  std::optional<LinkedEdgeHit> linked_pick;

  // A model box made relative to the scene origin (64-bit) and narrowed.
  SceneBox to_scene(const ModelBox& box) const;
  glm::vec3 to_scene(const std::array<double, 3>& point) const;

  // Replaces the three sets (duplicates collapse), bumps the display
  // revision once and forgets the last flag upload.
  void set_highlight_sets(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b,
                          const std::vector<std::int64_t>& c);
  void clear_highlight_sets();
};

// The state installed when a model opens: the origin at the centre of the
// footprint at the bottom of the model, the bounds cached for its revision.
View3dState new_view3d_state_for_model(const SceneModel& model);

}  // namespace dorvek
