// Bringing point clouds into the window: the open dialog for clouds and
// their object.json, the background load, and the loaded cloud's arrival.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/log/log.hpp"
#include "src/point_cloud/cloud_object_json.hpp"
#include "src/point_cloud/deviation/cloud_deviation.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"

namespace dorvek {

namespace {

// snprintf cuts an overlong value at the buffer's end and still terminates it, so even a huge
// double yields a valid, if shortened, string. The same holds for fixed3.
std::string fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Lowers ASCII letters by hand, so the result does not depend on the locale: "object.JSON"
// matches. A file named just ".json" has no extension to std::filesystem and does not match.
bool is_json_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".json";
}

// An object.json is a few hundred bytes; anything past 1 MiB is not one.
std::optional<std::string> read_small_text(const std::filesystem::path& path) {
  // With an error_code, a missing or unreadable file gives nullopt here instead of an exception.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > (1u << 20)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  // An empty file gives an empty string, not nullopt, so it is left to the JSON parsers to refuse
  // it.
  text << in.rdbuf();
  return text.str();
}

// Shows the open dialog for clouds and their object.json; its answer is
// applied in the window's job poll (a cancel forgets the cloud it was for).
JobHandle pick_cloud_file(CloudPanelState& state, AppServices& services) {
  // The callback holds the panel state by reference, so the state must outlive the pick job.
  return services.pick_file(
      point_cloud_file_request(),
      [&state, kept = services.kept()](std::optional<std::filesystem::path> answer) {
        if (answer)
          apply_picked_cloud_file(state, *kept, *answer);
        else
          state.json_target.reset();
      });
}

}  // namespace

void insert_point_cloud(CloudPanelState& state, AppServices& services) {
  // A held file_pick means a dialog is already under way; a second request is dropped without a
  // message.
  if (state.file_pick) return;
  state.file_pick = pick_cloud_file(state, services);
  if (!state.file_pick)
    services.set_status(
        std::string(tr("Перетащите файл .rvt в окно или укажите его при запуске.")));
}

void pick_object_json_for_cloud(CloudPanelState& state, AppServices& services, std::size_t index) {
  if (index >= state.point_clouds.size() || state.file_pick) return;
  state.file_pick = pick_cloud_file(state, services);
  // The target is set only once a dialog has started, and in time, because the answer arrives
  // later in the job poll. It is the cloud's points_id, not its index, as clouds may be added or
  // removed while the dialog is open.
  if (state.file_pick) state.json_target = state.point_clouds[index].points_id;
}

// Any name but .json starts a background load, even when the dialog was opened for one cloud. A
// .json goes to the targeted cloud if there is one, otherwise to the last cloud in the list.
void apply_picked_cloud_file(CloudPanelState& state, AppServices& services,
                             const std::filesystem::path& path) {
  std::vector<PointCloud>& point_clouds = state.point_clouds;
  const Model* model = services.model();
  // Taking the target out first clears it on every path below, so a later pick cannot inherit it.
  const std::optional<std::uint64_t> target = std::exchange(state.json_target, std::nullopt);
  if (!is_json_name(path)) {
    spawn_cloud_load(state, services, path);
    return;
  }
  const std::optional<std::string> text = read_small_text(path);
  if (target) {
    // One chosen cloud: the declaration naming it places it.
    const auto cloud = std::find_if(point_clouds.begin(), point_clouds.end(),
                                    [&](const PointCloud& c) { return c.points_id == *target; });
    // The cloud may have been removed while the dialog was open; that case and an unreadable file
    // both end without a status message.
    if (cloud == point_clouds.end() || !text) return;
    auto placed = apply_object_json_to_cloud(*cloud, *text);
    if (!placed) {
      services.set_status(placed.error());
      return;
    }
    // The summary depends on where the cloud lies, so it is computed after the new transform is
    // applied.
    if (model) (void)compute_deviation_summary(*cloud, *model);
    const CloudTransform& t = placed->transform;
    services.set_status(tr_format("Загружена трансформация: Rz={0}°, Δ=[{1}, {2}, {3}] м",
                                  fixed2(t.rotate_z_deg), fixed3(t.translate[0]),
                                  fixed3(t.translate[1]), fixed3(t.translate[2])));
    return;
  }
  // An unreadable file and a JSON without a placement end in the same message.
  const std::optional<CloudObjectPlacement> placement =
      text ? parse_cloud_object_json(*text) : std::nullopt;
  if (!placement) {
    services.set_status(std::string(tr("В выбранном JSON не найдена секция transform/zero.")));
    return;
  }
  // back() needs a non-empty list; with no clouds the placement is dropped.
  if (point_clouds.empty()) return;
  point_clouds.back().place_with_origin(placement->transform);
  // The panel's match figures follow the new placement.
  if (model) (void)compute_deviation_summary(point_clouds.back(), *model);
  const CloudTransform& t = placement->transform;
  services.set_status(tr_format(
      "Применена трансформация из object.json{0}: Rz={1}°, Δ=[{2}, {3}, {4}] м",
      placement->title ? " (" + *placement->title + ")" : std::string(), fixed2(t.rotate_z_deg),
      fixed2(t.translate[0]), fixed2(t.translate[1]), fixed2(t.translate[2])));
}

namespace {

// A finished load: the cloud joins the panel, or the status line says why
// it did not.
void take_loaded_cloud(CloudPanelState& state, AppServices& services,
                       std::expected<LoadedCloud, std::string> result) {
  // Runs for a job's result and for a failed start alike; the handle is released before either
  // outcome is handled.
  state.load.reset();
  if (result) {
    install_loaded_cloud(state, services, std::move(result->cloud),
                         std::move(result->placement_note));
    return;
  }
  log_warn("point cloud not loaded: {}", result.error());
  services.set_status(tr_format("Облако точек не загружено: {0}", result.error()));
}

}  // namespace

void spawn_cloud_load(CloudPanelState& state, AppServices& services,
                      const std::filesystem::path& path) {
  // The name is only for display, in the job and the status line, where it must be valid UTF-8.
  // The load itself uses the untouched path.
  std::string name = path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) name = "cloud";
  // Replacing the job drops the old one's result, whenever it comes.
  state.load.cancel();
  // The worker gets its own copies of the path and the budget and does not touch the panel state;
  // only the completion callback does.
  state.load = start_job(
      services.jobs(), JobOptions(name, services.frame_request()).thread_named("dorvek-cloud"),
      [path, budget = state.sampling_budget](JobControl&) {
        return load_point_cloud_file(path, budget);
      },
      [&state, kept = services.kept()](std::expected<LoadedCloud, std::string> result) {
        take_loaded_cloud(state, *kept, std::move(result));
      });
  if (const std::string& error = state.load.start_error(); !error.empty()) {
    // A job that could not start takes the same route as a failed read, so it is logged and shown
    // the same way. This call also resets state.load.
    take_loaded_cloud(state, services, std::unexpected(cloud_read_error(error)));
    return;
  }
  services.set_status(tr_format("Загрузка облака точек «{0}»…", name));
}

namespace {

BuiltinAlignmentModel alignment_model(const Model& model) {
  BuiltinAlignmentModel known{model.rvt_version, model.name, {}};
  for (const Level& level : model.levels) known.level_ids.push_back(level.id);
  return known;
}

}  // namespace

// Returns how many clouds took a built-in alignment; the others are not counted.
std::size_t align_clouds_to_model(CloudPanelState& state, const Model& model) {
  const BuiltinAlignmentModel known = alignment_model(model);
  std::size_t applied = 0;
  for (PointCloud& cloud : state.point_clouds)
    if (cloud.apply_builtin_alignment(known)) ++applied;
  return applied;
}

void install_loaded_cloud(CloudPanelState& state, AppServices& services, PointCloud cloud,
                          std::optional<std::string> note) {
  // Tried before the cloud joins the list. The result is ignored because the cloud is installed
  // whether or not an alignment applies.
  if (const Model* model = services.model())
    (void)cloud.apply_builtin_alignment(alignment_model(*model));
  const std::string text =
      note ? *note : std::string(tr("Откройте панель совмещения для точной посадки на модель."));
  // The status and log lines read the cloud, so they must come before the move into the list.
  services.set_status(tr_format("Облако «{0}» ({1}, {2} → {3} точек GPU). {4}", cloud.title,
                                cloud.format, cloud.source_points, cloud.gpu_point_count(), text));
  log_info("point cloud {} loaded: {} of {} points", cloud.title, cloud.points.size(),
           cloud.source_points);
  // Appending keeps the newest cloud last, which is the one an object.json picked without a target
  // is applied to.
  state.point_clouds.push_back(std::move(cloud));
  state.open = true;
}

}  // namespace dorvek
