/*
 * Turns a plan line into a locked orthographic view whose clip matrix maps the kept volume onto
 * the unit cube. look_along_section derives a viewing direction and a frame from the line, stores
 * the clip, sets the camera and fits the zoom last, once these are in place. new_elevation_view
 * aims a line from the marker at the building's centre and passes an infinite depth.
 */
#include "src/view3d/section_camera.hpp"

#include <cmath>
#include <limits>

#include <glm/matrix.hpp>

#include "src/view3d/camera_framing.hpp"

namespace dorvek {

void look_along_section(const View3dState& state, View3d& view, const SceneModel& model,
                        const SectionLine& line, double depth) {
  const ModelBox w = model.building_box();
  const double zmin = w.min[2], zmax = w.max[2];
  const auto& o = state.scene_origin;
  const double dx = line.line_end[0] - line.line_start[0],
               dy = line.line_end[1] - line.line_start[1];
  const double d_len = std::hypot(dx, dy);
  const double len = std::max(d_len, 1e-9);
  double wx, wy, ax, ay, bx, by, zfrom, xs, zs;
  if (line.is_section) {
    // A section looks to the left of its line: a line along +x gives the direction +y, with the
    // clip's x axis running along the line.
    wx = -dy / len, wy = dx / len;
    ax = dx / std::max(d_len, 1e-6), ay = dy / std::max(d_len, 1e-6);
    bx = line.line_start[0], by = line.line_start[1];
    zfrom = zmin - 1.0;
    xs = 1.0 / std::max(d_len, 1e-6);
    zs = 1.0 / (zmax + 1.0 - (zmin - 1.0));
  } else {
    wx = dx / len, wy = dy / len;
    ax = -wy, ay = wx;
    // The frame starts 100000 to one side, so the marker itself lands at 100000 * 5e-06 = 0.5, the
    // middle of the clip's width.
    bx = line.line_start[0] - 100000 * ax, by = line.line_start[1] - 100000 * ay;
    zfrom = zmin - 100000;
    xs = 5e-06;  // a width of 200000 centred on the marker
    zs = 1.0 / (zmax + 100000 - (zmin - 100000));
  }
  // An infinite depth would give a scale of 0 and flatten the clip, so it becomes a reach of
  // 200000.
  const double ys = std::isfinite(depth) ? 1.0 / depth : 5e-06;
  glm::mat4 frame(1.0f);
  frame[0] = glm::vec4(float(ax), float(ay), 0, 0);
  frame[1] = glm::vec4(float(wx), float(wy), 0, 0);
  frame[2] = glm::vec4(0, 0, 1, 0);
  // The origin is subtracted in double before narrowing, which keeps precision for models far from
  // zero.
  frame[3] = glm::vec4(float(bx - o[0]), float(by - o[1]), float(zfrom - o[2]), 1);
  glm::mat4 scale(1.0f);
  scale[0][0] = float(xs);
  scale[1][1] = float(ys);
  scale[2][2] = float(zs);
  view.clip_override = scale * glm::inverse(frame);

  view.section_box.reset();
  view.scene_bounds.reset();
  view.target = glm::vec3(float(line.line_start[0] - o[0]), float(line.line_start[1] - o[1]),
                          float((zmin + zmax) / 2 - o[2]));
  if (line.is_section) {
    view.target.x += float(d_len / 2 * ax);
    view.target.y += float(d_len / 2 * ay);
  }
  view.yaw = float(std::atan2(-wy, -wx));  // the eye stands opposite the viewing direction
  view.pitch = 0;
  view.distance = 100.0f;
  view.aspect = 1.6f;
  view.orthographic = true;
  view.locked = true;
  view.fit_requested = true;
  view.reset_requested = false;
  view.visual_style = VisualStyle::HiddenLine;
  zoom_to_fit(state, view, model);
}

ElevationView new_elevation_view(const View3dState& state, const SceneModel& model,
                                 std::array<double, 2> marker) {
  const ModelBox w = model.building_box();
  std::array<double, 2> c{(w.min[0] + w.max[0]) / 2, (w.min[1] + w.max[1]) / 2};
  if (std::hypot(marker[0] - c[0], marker[1] - c[1]) < 0.001)
    c[1] += 1.0;  // give the line a direction
  ElevationView out;
  out.line = {marker, c, false};
  look_along_section(state, out.view, model, out.line, std::numeric_limits<double>::infinity());
  return out;
}

}  // namespace dorvek
