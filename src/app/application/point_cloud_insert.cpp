// Bringing point clouds into the window: the open dialog for clouds and
// their object.json, the background load, and the loaded cloud's arrival.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/point_cloud/cloud_object_json.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"

namespace dorvek {

namespace {

// Two decimals for status text: 12.345678 gives "12.35". A number too long for the buffer is cut
// at 63 characters.
std::string fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Three decimals, which is a millimetre for offsets shown in metres: 1.23456 gives "1.235".
std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Lowers ASCII letters only, so "scan.JSON" matches. A file named just ".json" does not, because
// std::filesystem sees no extension in it.
bool is_json_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".json";
}

// An object.json is a few hundred bytes; anything past 1 MiB is not one.
std::optional<std::string> read_small_text(const std::filesystem::path& path) {
  // With the error code a missing file ends in nullopt instead of an exception. Exactly 1048576
  // bytes is still accepted, one more is not.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > (1u << 20)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void App::insert_point_cloud() {
  // Both pickers share this one slot, so a request made while a dialog is open is dropped.
  if (cloud_file_pick) return;
  if (!file_dialogs) {
    status = std::string(tr("Перетащите файл .rvt в окно или укажите его при запуске."));
    return;
  }
  cloud_file_pick =
      FilePickJob::open(file_dialogs, point_cloud_file_request(), context.request_frame);
}

void App::pick_object_json_for_cloud(std::size_t index) {
  if (index >= point_clouds.size() || cloud_file_pick || !file_dialogs) return;
  // Remembers the cloud by its id and not by its index, since the list can change while the dialog
  // is open.
  cloud_json_target = point_clouds[index].points_id;
  cloud_file_pick =
      FilePickJob::open(file_dialogs, point_cloud_file_request(), context.request_frame);
}

// Sorts a picked file three ways: anything but .json is loaded as a new cloud, a .json with a
// remembered target places that cloud, and a .json without one places the cloud added last.
void App::apply_picked_cloud_file(const std::filesystem::path& path) {
  // Taken and cleared in one step, so no early return below can leave a target behind for the next
  // pick.
  const std::optional<std::uint64_t> target = std::exchange(cloud_json_target, std::nullopt);
  if (!is_json_name(path)) {
    spawn_cloud_load(path);
    return;
  }
  const std::optional<std::string> text = read_small_text(path);
  if (target) {
    // One chosen cloud: the declaration naming it places it.
    const auto cloud = std::find_if(point_clouds.begin(), point_clouds.end(),
                                    [&](const PointCloud& c) { return c.points_id == *target; });
    // The chosen cloud may have been removed while the dialog was open; then nothing changes.
    if (cloud == point_clouds.end() || !text) return;
    auto placed = apply_object_json_to_cloud(*cloud, *text);
    if (!placed) {
      status = placed.error();
      return;
    }
    if (model) (void)compute_deviation_summary(*cloud, *model);
    const CloudTransform& t = placed->transform;
    status =
        tr_format("Загружена трансформация: Rz={0}°, Δ=[{1}, {2}, {3}] м", fixed2(t.rotate_z_deg),
                  fixed3(t.translate[0]), fixed3(t.translate[1]), fixed3(t.translate[2]));
    return;
  }
  // An unreadable file and a JSON without a placement both end up empty here and share one
  // message.
  const std::optional<CloudObjectPlacement> placement =
      text ? parse_cloud_object_json(*text) : std::nullopt;
  if (!placement) {
    status = std::string(tr("В выбранном JSON не найдена секция transform/zero."));
    return;
  }
  if (point_clouds.empty()) return;
  // install_loaded_cloud appends, so the last element is the newest cloud.
  point_clouds.back().place_with_origin(placement->transform);
  // The panel's match figures follow the new placement.
  if (model) (void)compute_deviation_summary(point_clouds.back(), *model);
  const CloudTransform& t = placement->transform;
  status = tr_format("Применена трансформация из object.json{0}: Rz={1}°, Δ=[{2}, {3}, {4}] м",
                     placement->title ? " (" + *placement->title + ")" : std::string(),
                     fixed2(t.rotate_z_deg), fixed2(t.translate[0]), fixed2(t.translate[1]),
                     fixed2(t.translate[2]));
}

void App::spawn_cloud_load(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // The name goes into interface text, so an empty one (a path ending in a slash) or invalid UTF-8
  // is replaced. The load itself still uses the path as given.
  if (name.empty() || !is_valid_utf8(name)) name = "cloud";
  // Replacing the job drops the old one's result, whenever it comes.
  cloud_load =
      CloudLoad{name, load_point_cloud_job(path, kDefaultCloudBudget, context.request_frame)};
  status = tr_format("Загрузка облака точек «{0}»…", name);
}

void App::install_loaded_cloud(PointCloud cloud, std::optional<std::string> note) {
  const std::string text =
      note ? *note : std::string(tr("Откройте панель совмещения для точной посадки на модель."));
  // The status and the log line read the cloud, so both have to come before the push_back that
  // moves it into the list.
  status = tr_format("Облако «{0}» ({1}, {2} → {3} точек GPU). {4}", cloud.title, cloud.format,
                     cloud.source_points, cloud.gpu_point_count(), text);
  spdlog::info("point cloud {} loaded: {} of {} points", cloud.title, cloud.points.size(),
               cloud.source_points);
  point_clouds.push_back(std::move(cloud));
  cloud_panel_open = true;
}

void App::poll_cloud_jobs() {
  if (cloud_file_pick) {
    // The outer optional is empty while the dialog is still open, the inner one when it was
    // cancelled. A cancel also drops the remembered target, or a later .json pick would be applied
    // to that cloud.
    if (std::optional<std::optional<std::filesystem::path>> answer = cloud_file_pick->poll()) {
      cloud_file_pick.reset();
      if (*answer)
        apply_picked_cloud_file(**answer);
      else
        cloud_json_target.reset();
    }
  }
  // Comes after the pick, so a load started just above is already polled in this same call.
  if (cloud_load) {
    if (std::optional<CloudLoadJob::Result> result = cloud_load->job->poll()) {
      // The result was moved into a local first, so the job can be released before the cloud is
      // installed.
      cloud_load.reset();
      if (*result) {
        install_loaded_cloud(std::move((*result)->cloud), std::move((*result)->placement_note));
      } else {
        spdlog::warn("point cloud not loaded: {}", result->error());
        status = tr_format("Облако точек не загружено: {0}", result->error());
      }
    }
  }
}

}  // namespace dorvek
