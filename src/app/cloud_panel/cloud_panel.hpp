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
#include <string>
#include <vector>

#include "src/app/services/app_services.hpp"
#include "src/point_cloud/deviation/cloud_audit.hpp"
#include "src/point_cloud/deviation/deviation_scale.hpp"
#include "src/point_cloud/point_cloud.hpp"
#include "src/view3d/scene_input.hpp"

namespace dorvek {

class CloudLoadJob;

struct CloudPanelState {
  // Point clouds shown beside the model, in load order.
  std::vector<PointCloud> point_clouds;
  // The open dialog for clouds and their object.json while it is shown.
  std::unique_ptr<PendingFilePick> file_pick;
  // The cloud being read (a new load replaces it and its result is dropped).
  struct Load {
    std::string name;
    std::shared_ptr<CloudLoadJob> job;
  };
  std::optional<Load> load;
  bool open = false;
  // The panel's "Замер по точке в 3D": while the panel is open, a click in
  // the 3D view measures the survey point under it against the model.
  bool point_measure = false;
  // Thresholds and colours of the deviation map, one for all clouds.
  DeviationScale deviation_scale;
  // The model surface the last audit measured against, with what it was
  // built from; rebuilt when the model or its hidden elements move on.
  std::optional<CachedSurface> surface;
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
// Takes the dialog's answer and the finished load, without waiting.
void poll_cloud_jobs(CloudPanelState& state, AppServices& services);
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

// The panel while `open`: a card per cloud (visibility, framing, removal,
// colours) and the deviation map of the shown clouds.
void cloud_panel_ui(CloudPanelState& state, AppServices& services);

}  // namespace dorvek
