#pragma once

// What the window keeps of its views between frames: the open view tabs,
// the camera of the 3D view on screen and of the others, what each view
// hides and what the active one hides now, the ZP histories, the browser's
// own state and the canvases the views are drawn on. Plain data owned by
// the application object and touched only on the interface thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/app/services/view_ref.hpp"
#include "src/model/records/saved_3d_view.hpp"
#include "src/plan_view/default_elevations.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

class Canvas3d;
class PlanViews;
struct SceneModel;

// What one view hides for now (the temporary hide and isolate of that view).
struct ViewDisplay {
  std::unordered_set<std::int64_t> hidden;
  // Category labels ("Стены", ...) the view hides.
  std::set<std::string> hidden_categories;
};

// The inputs of the last visibility computation of the active view.
struct HiddenKey {
  ViewRef view;
  std::uint64_t model_revision = 0;
  std::uint64_t selection_revision = 0;
  friend bool operator==(const HiddenKey&, const HiddenKey&) = default;
};

// One entry of the ZP history of a 3D view.
struct CameraHistoryEntry {
  ViewRef view;
  View3d camera;
};

// One entry of the ZP history of a floor plan: its centre (mm), level and scale.
struct PlanZoomEntry {
  std::array<double, 2> center_mm{0, 0};
  std::uint64_t level = 0;
  double scale = 0;
};

struct ViewsState {
  // The camera of the 3D view on screen, and which view that is (the model's
  // own 3D view or one of its saved ones).
  View3d view3d;
  ViewRef current_3d_view = ViewRef::default_3d();
  // The cameras of the other 3D views, as the user left them: a camera lives
  // either here or in `view3d`, never in both.
  std::unordered_map<ViewRef, View3d, ViewRefHash> camera3d_by_view;
  View3dState view3d_state;
  // Width / height of the 3D view's area, kept by every frame, so that a
  // model opened before its view was ever drawn is framed for it.
  float view_aspect = 1.6f;
  // Plans draw every line thin ("Тонкие линии", TL).
  bool thin_lines = false;

  std::vector<ViewRef> view_tabs;
  std::size_t active_tab = 0;
  // The tab strip selects `active_tab` on its next frame (it was changed by
  // a command, not by a click on a tab).
  bool tabs_need_focus = true;
  std::set<std::string> browser_expanded;
  std::string browser_search;
  // The elements the active view hides, the colours of view filters that
  // override them (0xRRGGBB) and the inputs they were worked out from; kept
  // by `refresh_hidden_elements`.
  std::unordered_set<std::int64_t> hidden_elements;
  std::unordered_map<std::int64_t, std::uint32_t> filter_colors;
  std::optional<HiddenKey> hidden_key;
  // Per view: what it hides temporarily.
  std::unordered_map<ViewRef, ViewDisplay, ViewRefHash> per_view_display;
  std::vector<CameraHistoryEntry> camera_history;
  std::vector<PlanZoomEntry> plan_zoom_history;
  // The 3D canvas with its GPU scene, made on the first frame that shows a
  // 3D tab; shared by every 3D tab.
  std::shared_ptr<Canvas3d> canvas3d;
  // The element categories the browser lists schedules for, of which
  // scene: worked out once a scene, where every frame walked all of a large
  // model's elements for them.
  mutable std::weak_ptr<const SceneModel> schedule_categories_of;
  mutable std::vector<std::string> schedule_categories;
  // The steady clock's nanoseconds when the last scene build began, while
  // its first picture is not whole yet (drawn in slices); -1 otherwise.
  std::int64_t first_picture_started_ns = -1;
  // The plan tabs' views (their states, lines and renderers), made on first use.
  std::shared_ptr<PlanViews> plan_views;
  // The compass elevations a model gets on adoption, numbered from 1, then
  // the sections and elevations drawn on its plans: shown as markers on the
  // plans, opened as editor view tabs of their number.
  std::vector<CompassElevation> elevation_views;
  // The perspective views the camera tool made, ids -1, -2, ... in the
  // order made: opened as saved 3D views of those ids, with the camera each
  // was made with. They live with the open document only.
  std::vector<View3DDef> camera_views;
  // The picture size (physical pixels) the canvas was prepared for.
  std::pair<std::uint32_t, std::uint32_t> canvas_prepared_for{0, 0};
};

}  // namespace dorvek
