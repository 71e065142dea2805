#pragma once

// Point clouds beside the model: the insert command's open dialog (a cloud,
// or the object.json that places one), the background load, and the panel
// "Анализ BIM и облаков" with a card per cloud and the deviation map of the
// shown clouds against the model's visible surfaces.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/app/cloud_panel/cloud_panel_values.hpp"
#include "src/app/services/app_services.hpp"
#include "src/point_cloud/deviation/cloud_audit.hpp"
#include "src/point_cloud/deviation/deviation_scale.hpp"
#include "src/point_cloud/point_cloud.hpp"
#include "src/view3d/scene_input.hpp"

namespace dorvek {

enum class CloudPanelTab : std::uint8_t { Layers = 0, Sections = 1, Register = 2 };

// The plan's two-point placement of one cloud: P1, Q1, P2, Q2 (model feet)
// in click order. Cloud points come from the cloud under the click.
struct TwoPointPlacement {
  std::uint64_t cloud_id = 0;  // the cloud's points id, which a removal does not shift
  std::vector<std::array<double, 3>> picks;
};

// A placement the two-point tool made: the cloud (by its points' id), its
// placement before, and how many steps the model's undo history held then.
struct CloudPlacementStep {
  std::uint64_t cloud_id = 0;
  CloudTransform before;
  std::size_t model_steps = 0;
};

// A placement taken back, for Ctrl+Y: the step to keep again for Ctrl+Z,
// the placement it had made, and how many steps the model's redo history
// held when it was taken back and which one it was. It is brought back only
// while the model's undo and redo histories are as high as they were then
// and no new model step has given that redo history up.
struct CloudPlacementRedo {
  CloudPlacementStep step;
  CloudTransform after;
  std::size_t model_redo_steps = 0;
  std::uint64_t model_redo_generation = 0;
};

struct CloudPanelState {
  // Point clouds shown beside the model, in load order.
  std::vector<PointCloud> point_clouds;
  // The open dialog for clouds and their object.json while it is shown.
  JobHandle file_pick;
  // The cloud being read, named by its file (a new load replaces it and its
  // result is dropped).
  JobHandle load;
  bool open = false;
  // The panel's "Замер по точке в 3D": while the panel is open, a click in
  // the 3D view measures the survey point under it against the model.
  bool point_measure = false;
  // Thresholds and colours of the deviation map, one for all clouds.
  DeviationScale deviation_scale;
  // The model surface the last audit measured against, with what it was
  // built from; rebuilt when the model or its hidden elements move on.
  std::optional<CachedSurface> surface;
  CloudPanelTab tab = CloudPanelTab::Layers;
  // How the model is coloured beside the audit: by the elements' match, or
  // in one neutral colour (never both after a click).
  bool color_elements_by_match = true;
  bool neutral_bim_color_on = false;
  std::array<std::uint8_t, 3> neutral_bim_color{123, 151, 166};
  // Points farther than this (metres) drop out of the deviation colours.
  std::optional<double> audit_distance_limit;
  bool only_above_first_threshold = false;
  // The point budget of the next load; clouds already loaded keep theirs.
  std::uint64_t sampling_budget = 750000;
  RegisterState register_state;
  CloudSection section;
  // Section titles the user closed.
  std::set<std::string> collapsed_sections;
  std::optional<TwoPointPlacement> two_point;
  // The two-point tool's placements, the last last: Ctrl+Z takes back the
  // last one while no model step came after it.
  std::vector<CloudPlacementStep> placement_undo;
  // The placements Ctrl+Z took back, the last last; a new placement clears
  // them.
  std::vector<CloudPlacementRedo> placement_redo;
  // The cloud (by its points' id, which a removal does not shift) that the
  // object.json being picked is for; none when a pick is for a new cloud.
  std::optional<std::uint64_t> json_target;
};

// Asks for a cloud or an object.json: a cloud is read in the background,
// a placement file places the last loaded cloud.
void insert_point_cloud(CloudPanelState& state, AppServices& services);
void apply_picked_cloud_file(CloudPanelState& state, AppServices& services,
                             const std::filesystem::path& path);
void spawn_cloud_load(CloudPanelState& state, AppServices& services,
                      const std::filesystem::path& path);
void install_loaded_cloud(CloudPanelState& state, AppServices& services, PointCloud cloud,
                          std::optional<std::string> note);
// A model was opened: every loaded cloud takes its survey's stored
// placement when this is that survey's model, and gives it back otherwise.
// The count of clouds placed.
std::size_t align_clouds_to_model(CloudPanelState& state, const Model& model);
// Asks for an object.json and places cloud `index` by the declaration in
// it that names the cloud.
void pick_object_json_for_cloud(CloudPanelState& state, AppServices& services, std::size_t index);

// The boxes (model feet) of the clouds shown: visible, not transparent,
// with points. Framing the 3D view takes them in beside the model.
std::vector<ModelBox> shown_cloud_boxes(const CloudPanelState& state);
// Centres the 3D view on one cloud and opens it; out-of-range is ignored.
void zoom_to_cloud(CloudPanelState& state, AppServices& services, std::size_t index);
void remove_point_cloud(CloudPanelState& state, std::size_t index);
// Measures the shown clouds, or only cloud `only`, against the surfaces of
// the model's visible elements, colours them by the deviation scale when
// asked, and reports the totals in the status line.
void audit_point_clouds(CloudPanelState& state, AppServices& services,
                        std::optional<std::size_t> only, bool switch_to_deviation);
void clear_cloud_deviation_maps(CloudPanelState& state, AppServices& services);

// The panel while `open`, placed by the window: a side panel on the
// desktop, a bottom sheet on a phone. Its tabs show the layers (clouds,
// display, the deviation scale and the cards), the sections of the 3D view
// and the element register.
struct CloudPanelHost {
  bool desktop = true;
  // The window's area left for the panel (points).
  float left = 0, top = 0, width = 0, height = 0;
};
void cloud_panel_ui(CloudPanelState& state, AppServices& services, const CloudPanelHost& host);

// The side panel's width bounds and default on the desktop, and the bottom
// sheet's on a phone, for the free width or height of the window.
struct PanelExtent {
  float minimum = 0, maximum = 0, initial = 0;
};
PanelExtent side_panel_width(float free_width);
PanelExtent bottom_sheet_height(float free_height);

// A click on the plan while the two-point tool runs: a cloud point near it
// for P1 and P2 (else the click at the level's height), the click itself for
// Q1 and Q2. The fourth pick places the cloud and ends the tool.
void two_point_click(CloudPanelState& state, AppServices& services,
                     const std::array<double, 2>& click_mm, double level_elevation_ft);
// Enter after the first pair: the cloud moves by P1 -> Q1 without turning.
void two_point_enter(CloudPanelState& state, AppServices& services);
// Ctrl+Z with `model_steps` steps in the model's undo history: the last
// placement of the two-point tool goes back when no model step came after
// it, and the status line's report of it comes back (measured against the
// model when there is one); otherwise nothing, and the model's own undo is
// the user's.
// `model_redo_steps`, the height of the model's redo history, and
// `model_redo_generation`, its `ModelHistory::redo_generation`, are kept
// with the placement taken back for Ctrl+Y.
std::optional<std::string> undo_cloud_placement(CloudPanelState& state, const Model* model,
                                                std::size_t model_steps,
                                                std::size_t model_redo_steps = 0,
                                                std::uint64_t model_redo_generation = 0);
// Ctrl+Y with the model's undo and redo histories `model_steps` and
// `model_redo_steps` high: the placement Ctrl+Z took back last comes back
// when no model step was undone or made after it, and the status line's
// report of it comes back; otherwise nothing, and the model's own redo is
// the user's. A new model step made since (the redo history's generation
// moved on) clears every placement taken back, as it clears the model's
// redo history, even where the heights have come to match again.
std::optional<std::string> redo_cloud_placement(CloudPanelState& state, const Model* model,
                                                std::size_t model_steps,
                                                std::size_t model_redo_steps,
                                                std::uint64_t model_redo_generation = 0);
// The picks so far, drawn over the plan by the caller; empty unless the
// tool runs.
std::vector<std::array<double, 3>> two_point_picks(const CloudPanelState& state);

}  // namespace dorvek
