/*
 * Draws the corner cube with its ring and buttons, applies clicks on them to the camera, and draws
 * level lines with elevation labels. The cube, the ring and the compass letters share one basis
 * and one mapping without perspective, so faces are hit exactly where they are drawn. The basis is
 * read before a click is applied, so shapes added in that call still show the old direction. Level
 * lines go through the real 3D projection instead, are sorted by screen height, and get their
 * label places from the markers before them.
 */
#include "src/view3d/nav_cube.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "src/i18n/tr.hpp"
#include "src/view3d/camera_framing.hpp"

namespace dorvek {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct CubeFace {
  const char* label;
  glm::vec3 normal;
  float yaw, pitch;
};

// Yaw is the angle of a side face's normal in the xy plane: (0, -1, 0) gives -π/2. The pitch of
// 1.55 stops about 0.02 short of π/2, so the top and bottom views are not quite vertical.
constexpr std::array<CubeFace, 6> kCubeFaces{{
    {"Сверху", {0, 0, 1}, -kPi / 2, 1.55f},
    {"Снизу", {0, 0, -1}, -kPi / 2, -1.55f},
    {"Спереди", {0, -1, 0}, -kPi / 2, 0.0f},
    {"Сзади", {0, 1, 0}, kPi / 2, 0.0f},
    {"Справа", {1, 0, 0}, 0.0f, 0.0f},
    {"Слева", {-1, 0, 0}, kPi, 0.0f},
}};

struct CompassMark {
  const char* label;
  glm::vec3 direction;
};

constexpr std::array<CompassMark, 4> kCompass{{
    {"С", {0, 1, 0}},
    {"Ю", {0, -1, 0}},
    {"В", {1, 0, 0}},
    {"З", {-1, 0, 0}},
}};

struct CubeBasis {
  glm::vec3 f, right, up;
};

// f points from the target towards the eye, so a face is visible when its normal has a positive
// dot product with f. Looking straight along z leaves no cross product, and the x axis then stands
// in for right.
CubeBasis cube_basis(const View3d& view) {
  CubeBasis b;
  b.f = normalize_or_zero(view.eye() - view.target);
  b.right = normalize_or_zero(glm::cross(glm::vec3(0, 0, 1), b.f));
  if (b.right == glm::vec3(0.0f)) b.right = glm::vec3(1, 0, 0);
  b.up = glm::cross(b.f, b.right);
  return b;
}

// A length of 1 across the view is 26 points, so a face seen head-on is 52 points wide. Up is
// subtracted because canvas y grows downwards.
glm::vec2 to_screen(const CubeBasis& b, glm::vec2 c, const glm::vec3& q) {
  return {c.x + kCubeHalfSize * glm::dot(q, b.right), c.y - kCubeHalfSize * glm::dot(q, b.up)};
}

// Inside a convex quad: every edge cross product of one sign; products of
// 0.001 or less in size do not vote (the point lies on that edge's line).
bool inside_quad(const std::array<glm::vec2, 4>& q, glm::vec2 p) {
  // Stays 0 until an edge votes, so either winding is accepted; opposite cube faces, built from
  // the same u and v, wind in opposite ways.
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 a = q[i], b = q[(i + 1) % 4];
    const float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (std::abs(c) <= 0.001f) continue;
    const int s = c > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

bool in_square(glm::vec2 p, glm::vec2 centre, float half) {
  return std::abs(p.x - centre.x) <= half && std::abs(p.y - centre.y) <= half;
}

glm::vec2 home_button_centre(glm::vec2 c) { return {c.x - 50, c.y - 50}; }
glm::vec2 fit_button_centre(glm::vec2 c) { return {c.x + 55, c.y + 70}; }

}  // namespace

glm::vec2 nav_cube_centre(const ScreenRect& canvas) {
  return {canvas.max.x - 70.0f, canvas.min.y + 70.0f};
}

// The order decides overlaps: the home square reaches from 60 to 40 points left of the centre and
// the cube square starts at 48, so the shared corner belongs to home.
OverlaySquare overlay_square_at(const ScreenRect& canvas, glm::vec2 p) {
  const glm::vec2 c = nav_cube_centre(canvas);
  if (in_square(p, home_button_centre(c), 10)) return OverlaySquare::Home;
  if (in_square(p, fit_button_centre(c), 10)) return OverlaySquare::Fit;
  if (in_square(p, c, 48)) return OverlaySquare::Cube;
  return OverlaySquare::None;
}

glm::vec2 cube_screen_point(const View3d& view, const ScreenRect& canvas, const glm::vec3& q) {
  return to_screen(cube_basis(view), nav_cube_centre(canvas), q);
}

void navigation_overlay(CanvasOverlay& overlay, const View3dState& state, View3d& view,
                        const SceneModel& model, const ScreenRect& canvas,
                        const NavOverlayInput& input) {
  const CubeBasis b = cube_basis(view);
  const glm::vec2 c = nav_cube_centre(canvas);

  // The ring lies in the plane of the cube's bottom face. Its radius of 1.9 clears the face's
  // corners at √2, about 1.41, and the 49th point repeats the first.
  std::vector<glm::vec2> ring;
  ring.reserve(49);
  for (int i = 0; i <= 48; ++i) {
    const float a = static_cast<float>(i) / 48.0f * 2.0f * kPi;
    ring.push_back(to_screen(b, c, {1.9f * std::cos(a), 1.9f * std::sin(a), -1.0f}));
  }
  overlay.polyline(std::move(ring), true, Rgba8{157, 161, 166, 200}, 5.0f);
  for (const CompassMark& mark : kCompass) {
    const glm::vec3 q = mark.direction * 1.9f + glm::vec3(0, 0, -1);
    overlay.text(to_screen(b, c, q), std::string(tr(mark.label)), 10.0f, Rgba8{90, 90, 90, 255},
                 TextAnchor::Centre);
  }

  struct Visible {
    const CubeFace* face;
    float d;
    std::array<glm::vec2, 4> corners;
  };
  std::vector<Visible> visible;
  for (const CubeFace& face : kCubeFaces) {
    const float d = glm::dot(face.normal, b.f);
    if (!(d > 0.02f)) continue;  // turned away, or seen edge-on
    glm::vec3 u, v;
    if (face.normal.x != 0) {
      u = {0, 1, 0};
      v = {0, 0, 1};
    } else if (face.normal.y != 0) {
      u = {1, 0, 0};
      v = {0, 0, 1};
    } else {
      u = {1, 0, 0};
      v = {0, 1, 0};
    }
    const glm::vec3 n = face.normal;
    // The corners run round the outline, as inside_quad needs, which also makes corners 0 and 2
    // opposite, so their midpoint is the label's place.
    visible.push_back({&face,
                       d,
                       {to_screen(b, c, n - u - v), to_screen(b, c, n + u - v),
                        to_screen(b, c, n + u + v), to_screen(b, c, n - u + v)}});
  }
  // The face most turned to the camera is painted last, on top.
  std::stable_sort(visible.begin(), visible.end(),
                   [](const Visible& x, const Visible& y) { return x.d < y.d; });
  // Later faces overwrite earlier ones, so after the loop this holds the front-most face under the
  // pointer.
  std::optional<std::pair<float, float>> chosen;
  for (const Visible& v : visible) {
    const bool over = input.pointer && inside_quad(v.corners, *input.pointer);
    Rgba8 fill{210, 230, 245, 255};
    if (!over) {
      // Brightness follows the turn to the camera: d = 1 gives 250, d = 0.2 gives 222.
      const auto g = static_cast<std::uint8_t>(std::clamp(v.d * 35.0f + 215.0f, 0.0f, 255.0f));
      fill = {g, g, static_cast<std::uint8_t>(std::min(g + 4, 255)), 255};
    }
    overlay.polygon({v.corners.begin(), v.corners.end()}, fill, Rgba8{140, 140, 140, 255}, 1.0f);
    if (v.d > 0.35f) {
      const glm::vec2 mid = (v.corners[0] + v.corners[2]) * 0.5f;
      overlay.text(mid, std::string(tr(v.face->label)), 9.5f, Rgba8{70, 70, 70, 255},
                   TextAnchor::Centre);
    }
    if (over && input.clicked) chosen = {v.face->yaw, v.face->pitch};
  }
  if (chosen) {
    view.yaw = chosen->first;
    view.pitch = chosen->second;
  }

  const glm::vec2 home = home_button_centre(c), fit = fit_button_centre(c);
  // One click cannot hit both a face and a button: cube corners lie at most 26 × √3, about 45
  // points, from the centre, while the nearest button corner is about 57 away.
  const bool over_home = input.pointer && in_square(*input.pointer, home, 10);
  const bool over_fit = input.pointer && in_square(*input.pointer, fit, 10);
  overlay.icon(home, 35, std::string(tr("Главный вид")), over_home);
  overlay.icon(fit, 36, std::string(tr("Показать всё (ZF)")), over_fit);
  if (input.clicked && over_home) reset_camera_to_model(state, view, model);
  if (input.clicked && over_fit) zoom_to_fit(state, view, model);
}

// The threshold is half of the last printed digit, so a tiny negative height never prints as
// "-0.000". For example, 10 ft gives "+3.048" and -0.001 ft gives "±0.000". The negated comparison
// sends NaN to the zero text too.
std::string level_elevation_text(double elevation_ft) {
  const double e = elevation_ft * 304.8 / 1000.0;
  if (!(std::abs(e) >= 0.0005)) return "±0.000";
  return fmt::format("{:+.3f}", e);
}

// With l0 = 3, l1 = -20 and l2 = 30 the line runs from -23 to 33 along d. The origin is subtracted
// in double before narrowing to float, which keeps precision at large elevations. The result
// points at `level`, which must outlive it.
std::optional<LevelLine> project_level_line(const View3d& view,
                                            const std::array<double, 3>& scene_origin,
                                            const ScreenRect& canvas, const glm::vec3& d, float l0,
                                            float l1, float l2, const SceneLevel& level) {
  const glm::mat4 P = view.view_projection(canvas.width() / std::max(canvas.height(), 1.0f));
  const glm::vec3 at(view.target.x, view.target.y,
                     static_cast<float>(level.elevation_ft - scene_origin[2]));
  const auto a = project_to_rect(P, canvas, at + d * (l1 - l0));
  const auto b = project_to_rect(P, canvas, at + d * (l0 + l2));
  if (!a || !b) return std::nullopt;
  return LevelLine{*a, *b, &level};
}

void level_markers(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                   const SceneModel& model, const ScreenRect& canvas, const TextMeasure& measure) {
  if (model.levels.empty()) return;
  const TextMeasure width_of = measure ? measure : TextMeasure(estimate_text_width);
  const ModelBox B = model.building_box();
  const glm::vec3 right = view.camera_rotation().right;
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (unsigned bits = 0; bits < 8; ++bits) {
    const std::array<double, 3> corner{bits & 1 ? B.max[0] : B.min[0],
                                       bits & 2 ? B.max[1] : B.min[1],
                                       bits & 4 ? B.max[2] : B.min[2]};
    const float r = glm::dot(state.to_scene(corner) - view.target, right);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  // Without a finite extent across the view there is no line length to use, so nothing is drawn.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  const float m = std::max(0.06f * (hi - lo), 3.0f);

  std::vector<LevelLine> markers;
  for (const SceneLevel& level : model.levels)
    if (auto line = project_level_line(view, state.scene_origin, canvas, right, m, lo, hi, level))
      markers.push_back(*line);
  // From the bottom of the screen up, so crowded labels alternate sides upwards.
  std::stable_sort(markers.begin(), markers.end(),
                   [](const LevelLine& x, const LevelLine& y) { return x.a.y > y.a.y; });
  constexpr Rgba8 ink{50, 50, 50, 255};
  // Labels closer than 30 points to the previous one go left if the last left label is at least 30
  // away, otherwise right with a further shift. Heights 500, 490, 480, 470, 460 give right, left,
  // right shifted 90, right shifted 180, then left again unshifted.
  std::optional<float> previous_y, previous_left_y;
  int shift_steps = 0;
  for (const LevelLine& mk : markers) {
    overlay.dashed_line(mk.a, mk.b, ink, 1.0f, 14.0f, 4.0f);
    float x = mk.b.x;
    const float y = mk.b.y;
    bool left = false;
    if (previous_y && std::abs(y - *previous_y) < 30.0f) {
      if (!previous_left_y || std::abs(y - *previous_left_y) >= 30.0f) {
        left = true;
        shift_steps = 0;
      } else {
        ++shift_steps;
      }
    } else {
      shift_steps = 0;
    }
    x -= 90.0f * static_cast<float>(shift_steps);
    overlay.polyline({{x, y}, {x - 5, y - 6}, {x + 5, y - 6}}, true, ink, 1.0f);
    overlay.line({x, y - 6}, {x, y - 18}, ink, 1.0f);
    const std::string elevation = level_elevation_text(mk.level->elevation_ft);
    // The shelf fits the wider of the two texts, as the elevation sits above it and the name
    // below.
    const float len = std::max(width_of(elevation, 11.0f), width_of(mk.level->name, 11.0f)) + 6.0f;
    const float side = left ? -1.0f : 1.0f;
    overlay.line({x, y - 18}, {x + side * len, y - 18}, ink, 1.0f);
    const float tx = x + side * 3.0f;
    overlay.text({tx, y - 19}, elevation, 11.0f, ink,
                 left ? TextAnchor::RightBottom : TextAnchor::LeftBottom);
    overlay.text({tx, y - 16}, mk.level->name, 11.0f, ink,
                 left ? TextAnchor::RightTop : TextAnchor::LeftTop);
    previous_y = y;
    if (left) previous_left_y = y;
  }
}

}  // namespace dorvek
