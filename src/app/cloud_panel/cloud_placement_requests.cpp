// The cards' placement commands once the panel is drawn, and the plan tool
// that places a cloud by two point pairs: P1 and P2 picked on the cloud,
// Q1 and Q2 on the model (a wall corner, say).

#include <algorithm>

#include <imgui.h>

#include "quelmar/base/units.hpp"
#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/point_cloud/alignment/cloud_alignment.hpp"
#include "src/point_cloud/cloud_operations.hpp"
#include "src/point_cloud/deviation/cloud_deviation.hpp"

namespace dorvek {

namespace {

// Carries out what the cloud cards requested and moves clouds by points picked on a plan. Card
// requests arrive as indexes into the cloud list and are handled in a fixed order, while the plan
// tool and the undo lists hold the cloud's points id and look it up again at each use. The tool
// gathers P1, Q1, P2 and Q2 in click order, or stops after one pair on Enter, and both endings
// save the old placement before moving the cloud. Undo and redo compare saved model history
// heights with the caller's, so placements and model steps unwind in the order they were made.
std::string rounded(double v) { return decimals(v, 0); }

// Returns a pointer into the cloud list, so it holds until that list changes. Null means the cloud
// has gone since its id was stored, and the callers check for it.
PointCloud* cloud_by_id(CloudPanelState& state, std::uint64_t id) {
  const auto it = std::ranges::find(state.point_clouds, id, &PointCloud::points_id);
  return it == state.point_clouds.end() ? nullptr : &*it;
}

using quelmar::kMillimetresPerFoot;

// Keeps the cloud's placement as it is, for one Ctrl+Z.
void keep_for_undo(CloudPanelState& state, AppServices& services, const PointCloud& cloud) {
  // The height of the model's undo history ties the placement to its moment: saved at height 2, it
  // can be undone while the height is 2 again. Without a model the height is 0.
  const Model* model = services.model();
  state.placement_undo.push_back(
      {cloud.points_id, cloud.transform, model ? model->history->undo.size() : 0});
  // A new placement starts another branch, so placements undone earlier can no longer be redone
  // over it.
  state.placement_redo.clear();
}

}  // namespace

void apply_placement_requests(CloudPanelState& state, AppServices& services,
                              CloudPanelRequests& requests) {
  std::vector<PointCloud>& clouds = state.point_clouds;
  const Model* model = services.model();
  // An index counts as valid when it is set and still inside the list, so a request naming a card
  // past the end is ignored.
  const auto valid = [&](const std::optional<std::size_t>& k) { return k && *k < clouds.size(); };
  if (model && valid(requests.center_cloud)) {
    PointCloud& cloud = clouds[*requests.center_cloud];
    fit_cloud_offset(cloud, *model);
    // Flags the move in the shared requests, as alignment and reset also do. The accuracy check
    // further down leaves the flag alone, since it measures without moving the cloud.
    requests.transform_edited = true;
    const DeviationSummary s = compute_deviation_summary(cloud, *model);
    services.set_status(tr_format("Центр облака «{0}» совмещён с зданием (RMSE = {1} мм).",
                                  cloud.title, rounded(s.rms)));
  }
  if (model && valid(requests.align_cloud)) {
    PointCloud& cloud = clouds[*requests.align_cloud];
    (void)align_cloud_icp(cloud, *model);
    requests.transform_edited = true;
    const DeviationSummary s = compute_deviation_summary(cloud, *model);
    const CloudTransform& t = cloud.transform;
    services.set_status(
        tr_format("Авто-выравнивание (ICP) «{0}»: Rz={1}°, Δ=[{2}, {3}, {4}] м · медиана={5} мм",
                  cloud.title, decimals(t.rotate_z_deg, 2), decimals(t.translate[0], 2),
                  decimals(t.translate[1], 2), decimals(t.translate[2], 2), rounded(s.median)));
  }
  if (valid(requests.reset_cloud)) {
    PointCloud& cloud = clouds[*requests.reset_cloud];
    // Goes back to the cloud's base placement, not to an identity transform.
    cloud.set_transform(cloud.base_transform);
    requests.transform_edited = true;
    // The reset works without a model, but there is then nothing to measure against.
    if (model) (void)compute_deviation_summary(cloud, *model);
    const CloudTransform& t = cloud.transform;
    services.set_status(
        tr_format("Сброшена посадка облака «{0}» (по умолчанию: Rz={1}°, Δ=[{2}, {3}, {4}] м).",
                  cloud.title, decimals(t.rotate_z_deg, 2), decimals(t.translate[0], 2),
                  decimals(t.translate[1], 2), decimals(t.translate[2], 2)));
  }
  if (model && valid(requests.two_point_cloud)) {
    // Keeps the points id instead of the index, because clicks come later and the list may have
    // changed by then. Empty picks drop the points of an unfinished earlier run.
    state.two_point = TwoPointPlacement{clouds[*requests.two_point_cloud].points_id, {}};
    services.start_cloud_alignment_tool();
    const std::optional<ViewRef> active = services.active_view();
    // Picks are two-dimensional, so a plan is needed. A floor or ceiling plan already in front
    // stays, and anything else gives way to the floor plan opened here.
    if (!active ||
        (active->kind != ViewRef::Kind::FloorPlan && active->kind != ViewRef::Kind::CeilingPlan))
      services.open_view(ViewRef::floor_plan(0));
    services.set_status(std::string(tr("Шаг 1/4: щёлкните характерную точку P1 на облаке точек.")));
  }
  if (valid(requests.object_json_cloud))
    pick_object_json_for_cloud(state, services, *requests.object_json_cloud);
  if (requests.copy_json) {
    ImGui::SetClipboardText(requests.copy_json->c_str());
    services.set_status(
        std::string(tr("Трансформация (transform JSON) скопирована в буфер обмена.")));
  }
  if (model && valid(requests.check_rmse_cloud)) {
    PointCloud& cloud = clouds[*requests.check_rmse_cloud];
    const DeviationSummary s = compute_deviation_summary(cloud, *model);
    services.set_status(tr_format("Точность «{0}»: RMSE={1} мм, медиана={2} мм, <50мм={3}%",
                                  cloud.title, rounded(s.rms), rounded(s.median),
                                  rounded(s.within_50)));
  }
}

// Hands out a copy of the picks so far, or an empty list when the tool is off.
std::vector<std::array<double, 3>> two_point_picks(const CloudPanelState& state) {
  return state.two_point ? state.two_point->picks : std::vector<std::array<double, 3>>{};
}

// Takes one click per call and lets the number of stored picks decide the step. Clicks one to
// three store a point and prompt for the next, and the fourth ends the tool and places the cloud.
void two_point_click(CloudPanelState& state, AppServices& services,
                     const std::array<double, 2>& click_mm, double level_elevation_ft) {
  if (!state.two_point) return;
  TwoPointPlacement& tool = *state.two_point;
  PointCloud* cloud = cloud_by_id(state, tool.cloud_id);
  // Clicks come in millimetres but picks are kept in feet: 3048 mm becomes 10 ft. The height is
  // the level's elevation.
  const std::array<double, 3> plain{click_mm[0] / kMillimetresPerFoot,
                                    click_mm[1] / kMillimetresPerFoot, level_elevation_ft};
  std::array<double, 3> point = plain;
  // An even count means the next pick is P1 or P2, which belongs on the cloud. Q1 and Q2 keep the
  // plain click.
  if (tool.picks.size() % 2 == 0 && cloud) {
    // A cloud point near the click, in a band from below the floor to
    // above a storey's head height.
    const double e = level_elevation_ft;
    // With the level at 0 ft the band runs from -1.5 ft to about 5.94 ft (1200 / 304.8 + 2). If no
    // cloud point is found, the plain click stands.
    if (const auto near = snap_to_cloud_point(*cloud, {plain[0], plain[1]}, e - 1.5,
                                              e + 1200.0 / kMillimetresPerFoot + 2.0, 2.5))
      point = *near;
  }
  tool.picks.push_back(point);
  switch (tool.picks.size()) {
    case 1:
      services.set_status(std::string(
          tr("P1 зафиксирована. Укажите соответствующую точку Q1 на модели (угол стены).")));
      return;
    case 2:
      services.set_status(std::string(
          tr("Пара P1→Q1 задана. Укажите P2 на облаке (или Enter — только сдвиг без поворота).")));
      return;
    case 3:
      services.set_status(
          std::string(tr("P2 зафиксирована. Укажите соответствующую точку Q2 на модели.")));
      return;
    default: break;
  }
  // The picks are taken out before the reset destroys the tool. Their order is P1, Q1, P2, Q2, so
  // indexes 0 and 2 lie on the cloud and 1 and 3 on the model.
  const std::vector<std::array<double, 3>> p = std::move(tool.picks);
  state.two_point.reset();
  services.end_cloud_alignment_tool();
  // If the cloud was removed while picking, the tool still ends, but nothing is placed or saved
  // for undo.
  if (!cloud) return;
  keep_for_undo(state, services, *cloud);
  // Must be taken before the placement changes: the picks are in the old position, and this
  // inverse leads them back to the cloud's own coordinates.
  const CloudMatrix before = mat4_inverse(cloud->transform.matrix());
  cloud->place_by_two_points(p[0], p[2], p[1], {p[3][0], p[3][1]}, false);
  const CloudMatrix after = cloud->transform.matrix();
  // Where the picked cloud points are now, for the log the window checks read.
  const auto moved = [&](const std::array<double, 3>& q) {
    std::array<double, 3> local{}, out{};
    // The matrices are stored column by column: 0, 4 and 8 start the three axis columns, and 12 to
    // 14 hold the shift.
    for (int r = 0; r < 3; ++r)
      local[r] = before[r] * q[0] + before[4 + r] * q[1] + before[8 + r] * q[2] + before[12 + r];
    for (int r = 0; r < 3; ++r)
      out[r] =
          after[r] * local[0] + after[4 + r] * local[1] + after[8 + r] * local[2] + after[12 + r];
    return out;
  };
  const std::array<double, 3> m1 = moved(p[0]), m2 = moved(p[2]);
  const Model* model = services.model();
  // Without a model the message is filled from a default summary.
  const DeviationSummary s = model ? compute_deviation_summary(*cloud, *model) : DeviationSummary{};
  const CloudTransform& t = cloud->transform;
  log_info(
      "point cloud {} placed by two points: P1 at {:.6f} {:.6f} onto Q1 {:.6f} {:.6f}, P2 at "
      "{:.6f} {:.6f} towards Q2 {:.6f} {:.6f} (feet); rotate {:.4f}",
      cloud->title, m1[0], m1[1], p[1][0], p[1][1], m2[0], m2[1], p[3][0], p[3][1], t.rotate_z_deg);
  services.set_status(tr_format(
      "Облако «{0}» совмещено по 2 точкам: Rz={1}°, Δ=[{2}, {3}] м · RMSE={4} мм (<50мм: {5}%)",
      cloud->title, decimals(t.rotate_z_deg, 2), decimals(t.translate[0], 3),
      decimals(t.translate[1], 3), rounded(s.rms), rounded(s.within_50)));
}

void two_point_enter(CloudPanelState& state, AppServices& services) {
  // Enter counts with exactly one finished pair. With any other number of picks the tool goes on
  // unchanged.
  if (!state.two_point || state.two_point->picks.size() != 2) return;
  const std::vector<std::array<double, 3>> p = std::move(state.two_point->picks);
  PointCloud* cloud = cloud_by_id(state, state.two_point->cloud_id);
  state.two_point.reset();
  services.end_cloud_alignment_tool();
  if (!cloud) return;
  keep_for_undo(state, services, *cloud);
  CloudTransform t = cloud->transform;
  // Shifts by Q1 minus P1, turned from feet to metres: P1 at x = 10 and Q1 at x = 12 add 0.6096 m.
  // Height and rotation stay as they were.
  t.translate[0] += (p[1][0] - p[0][0]) * 0.3048;
  t.translate[1] += (p[1][1] - p[0][1]) * 0.3048;
  cloud->set_transform(t);
  const Model* model = services.model();
  const DeviationSummary s = model ? compute_deviation_summary(*cloud, *model) : DeviationSummary{};
  services.set_status(tr_format("Облако «{0}» сдвинуто по точке: Δ=[{1}, {2}] м · RMSE={3} мм",
                                cloud->title, decimals(t.translate[0], 3),
                                decimals(t.translate[1], 3), rounded(s.rms)));
}

// Takes back the newest placement and returns the status text, or nullopt when there is none to
// take back at this model height.
std::optional<std::string> undo_cloud_placement(CloudPanelState& state, const Model* model,
                                                std::size_t model_steps,
                                                std::size_t model_redo_steps,
                                                std::uint64_t model_redo_generation) {
  // With 3 model steps now and 2 saved, a model step is newer and has to be undone first, so the
  // entry stays in the list.
  if (state.placement_undo.empty() || state.placement_undo.back().model_steps != model_steps)
    return std::nullopt;
  // A copy, because the pop destroys the entry. Popping before the lookup also shortens the list
  // on each recursive call, so the recursion ends.
  const CloudPlacementStep step = state.placement_undo.back();
  state.placement_undo.pop_back();
  PointCloud* cloud = cloud_by_id(state, step.cloud_id);
  // A cloud removed since has nothing to take back: the step before is next.
  if (!cloud)
    return undo_cloud_placement(state, model, model_steps, model_redo_steps, model_redo_generation);
  // Saves the present transform before it is overwritten, since redo puts that one back.
  state.placement_redo.push_back({step, cloud->transform, model_redo_steps, model_redo_generation});
  cloud->set_transform(step.before);
  const DeviationSummary s = model ? compute_deviation_summary(*cloud, *model) : DeviationSummary{};
  return tr_format("Посадка облака «{0}» отменена (Ctrl+Z): RMSE={1} мм", cloud->title,
                   rounded(s.rms));
}

// Mirrors the undo, but the model's redo height and generation must match as well as its undo
// height.
std::optional<std::string> redo_cloud_placement(CloudPanelState& state, const Model* model,
                                                std::size_t model_steps,
                                                std::size_t model_redo_steps,
                                                std::uint64_t model_redo_generation) {
  if (state.placement_redo.empty()) return std::nullopt;
  const CloudPlacementRedo& last = state.placement_redo.back();
  // Those below the last were taken back earlier still: none can come back.
  if (last.model_redo_generation != model_redo_generation) {
    // The test above reads through a reference into this list, so nothing may use it after the
    // clear.
    state.placement_redo.clear();
    return std::nullopt;
  }
  // Here the generation still matches, so the entry is kept: undoing or redoing model steps can
  // bring the heights back to the saved ones.
  if (last.step.model_steps != model_steps || last.model_redo_steps != model_redo_steps)
    return std::nullopt;
  const CloudPlacementRedo redo = last;
  state.placement_redo.pop_back();
  PointCloud* cloud = cloud_by_id(state, redo.step.cloud_id);
  // A cloud removed since has nothing to bring back: the one after is next.
  if (!cloud)
    return redo_cloud_placement(state, model, model_steps, model_redo_steps, model_redo_generation);
  // Pushed directly and not through keep_for_undo, which would clear the placements still waiting
  // to be redone.
  state.placement_undo.push_back(redo.step);
  cloud->set_transform(redo.after);
  const DeviationSummary s = model ? compute_deviation_summary(*cloud, *model) : DeviationSummary{};
  return tr_format("Посадка облака «{0}» повторена (Ctrl+Y): RMSE={1} мм", cloud->title,
                   rounded(s.rms));
}

}  // namespace dorvek
