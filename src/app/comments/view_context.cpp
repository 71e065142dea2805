/*
 * Captures the view tab a comment is written in as a ViewContext, and leads a stored context back
 * to a tab. The capture chooses kind, view id and camera by the tab's view, then finds a level
 * and, when a point is given, the nearest grid axes on it. The way back looks the stored ids up in
 * the open model and falls back to the default 3D view. view_section_corners reads what
 * orbit_camera_json wrote, so the two must agree on key and layout. Stored lengths are metres,
 * while levels and 3D cameras come in feet and plans and grids in millimetres.
 */
#include "src/app/comments/view_context.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/value.hpp"

namespace dorvek {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

using quelmar::kMetresPerFoot;
// A point this close above a level's elevation still stands on it.
constexpr double kLevelToleranceM = 0.003;
// Two grids cross when their directions differ by more than about 2.9°.
constexpr double kCrossingSine = 0.05;

// The result points into the argument's characters and is valid only as long as they are; text
// made of white space alone gives an empty view.
std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

JsonValue point_json(std::span<const double> values) {
  JsonArray out;
  for (double v : values) out.push_back(JsonValue(v));  // a non-finite value becomes null
  return JsonValue(std::move(out));
}

// The origin is added in feet before the conversion, and in double, because a float sum would drop
// small offsets beside a large origin. A scene x of 10 with an origin of 100 becomes 110 feet, or
// 33.528 m.
std::array<double, 3> model_metres(const glm::vec3& scene, const std::array<double, 3>& origin) {
  return {(static_cast<double>(scene.x) + origin[0]) * kMetresPerFoot,
          (static_cast<double>(scene.y) + origin[1]) * kMetresPerFoot,
          (static_cast<double>(scene.z) + origin[2]) * kMetresPerFoot};
}

JsonValue orbit_camera_json(const View3d& view, const std::array<double, 3>& origin) {
  JsonObject camera;
  camera.insert("eye_m", point_json(model_metres(view.eye(), origin)));
  camera.insert("target_m", point_json(model_metres(view.target, origin)));
  camera.insert("yaw_rad", JsonValue(static_cast<double>(view.yaw)));
  camera.insert("pitch_rad", JsonValue(static_cast<double>(view.pitch)));
  camera.insert("orthographic", JsonValue(view.orthographic));
  if (view.section_box) {
    JsonArray corners;
    for (unsigned i = 0; i < 8; ++i)
      corners.push_back(point_json(model_metres(view.section_box->corner(i), origin)));
    camera.insert("section_corners_m", JsonValue(std::move(corners)));
  } else {
    // The key is written even without a section box; its null makes view_section_corners return
    // nothing.
    camera.insert("section_corners_m", JsonValue(nullptr));
  }
  return JsonValue(std::move(camera));
}

// Lengths are divided by 1000 and the scale is multiplied by it: 0.05 points per millimetre is
// stored as 50 points per metre. The canvas size is not stored.
JsonValue plan_camera_json(const PlanCamera& plan) {
  JsonObject camera;
  const std::array<double, 2> centre{plan.center_mm[0] / 1000.0, plan.center_mm[1] / 1000.0};
  camera.insert("center_m", point_json(centre));
  camera.insert("points_per_m", JsonValue(plan.points_per_mm * 1000.0));
  return JsonValue(std::move(camera));
}

std::optional<std::size_t> level_index_of_id(std::span<const Level> levels, std::int64_t id) {
  for (std::size_t i = 0; i < levels.size(); ++i)
    if (levels[i].id == id) return i;
  return std::nullopt;
}

// The level a 3D remark stands on: the hinted level when the model has it,
// else the highest level not above the point, else the first level.
std::optional<std::size_t> level_for_3d(std::span<const Level> levels,
                                        std::optional<std::int64_t> hint,
                                        std::optional<PointM> point) {
  // A hint naming a level the model does not have is not an error; the point decides then.
  if (hint)
    if (auto index = level_index_of_id(levels, *hint)) return index;
  if (!point || levels.empty()) return std::nullopt;
  // Searching from the back finds the highest fitting level only if the levels are in ascending
  // order of elevation. With levels at 0 and 3 m, a point at 2.998 m gets the upper one, since 3
  // is not above 2.998 + 0.003. The decrement inside the condition lets the unsigned index reach 0
  // without wrapping.
  for (std::size_t i = levels.size(); i-- > 0;)
    if (levels[i].elevation * kMetresPerFoot <= (*point)[2] + kLevelToleranceM) return i;
  // The point lies below every level, so the first one stands in.
  return 0;
}

// The tab's 64-bit value is narrowed to the width of the view ids before comparing, as the capture
// does for the stored id. The pointer leads into the caller's list, and null means no such view.
const SectionViewInfo* find_section_view(std::span<const SectionViewInfo> views, std::int64_t id) {
  for (const SectionViewInfo& view : views)
    if (view.id == static_cast<std::uint32_t>(id)) return &view;
  return nullptr;
}

}  // namespace

// Measures to the endless line through each grid, not to the drawn segment, so a point beyond a
// grid's end can still be named by it. The level is an index into the model's levels, not a level
// id. The result is empty when no grid on that level is usable.
std::vector<std::string> nearest_grid_axes(std::span<const GridLine> grids, std::size_t level_index,
                                           double x_m, double y_m) {
  const double px = x_m * 1000.0;
  const double py = y_m * 1000.0;
  struct Candidate {
    double distance;
    const GridLine* grid;
    double dx, dy;
  };
  std::vector<Candidate> candidates;
  for (const GridLine& grid : grids) {
    if (grid.level != level_index || trim_spaces(grid.label).empty()) continue;
    const double ex = grid.b[0] - grid.a[0];
    const double ey = grid.b[1] - grid.a[1];
    const double length = std::hypot(ex, ey);
    // A grid this short has no dependable direction, and dividing by its length would spoil the
    // unit vector below.
    if (!std::isfinite(length) || length <= 1e-6) continue;
    const double dx = ex / length;
    const double dy = ey / length;
    // The cross product with a unit direction is the perpendicular distance in millimetres. For a
    // grid from (0, 0) to (0, 5000) and a point at x = 2 m, it is 2000 × 1 - py × 0 = 2000.
    const double distance = std::abs((px - grid.a[0]) * dy - (py - grid.a[1]) * dx);
    if (!std::isfinite(distance)) continue;
    candidates.push_back({distance, &grid, dx, dy});
  }
  // Strong ordering gives the sort a consistent order for doubles, and the label settles equal
  // distances so that the order of the input does not.
  std::ranges::sort(candidates, [](const Candidate& l, const Candidate& r) {
    if (const auto order = std::strong_order(l.distance, r.distance); order != 0) return order < 0;
    return l.grid->label < r.grid->label;
  });
  std::vector<std::string> axes;
  if (candidates.empty()) return axes;
  const Candidate& first = candidates.front();
  axes.push_back(first.grid->label);
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    // Several segments can carry one label; a second piece of the first axis would add nothing to
    // the caption.
    if (c.grid->label == first.grid->label) continue;
    // For unit directions the cross product is the sine of the angle between them: 0 for parallel
    // grids, 1 for perpendicular ones, with the sign dropped because a grid may be drawn either
    // way. If no grid passes, the first label stands alone.
    if (std::abs(first.dx * c.dy - first.dy * c.dx) > kCrossingSine) {
      axes.push_back(c.grid->label);
      break;
    }
  }
  return axes;
}

std::expected<ViewContext, std::string> capture_view_context(const ViewCaptureScene& scene,
                                                             const CapturedTab& tab,
                                                             std::optional<std::int64_t> level_hint,
                                                             std::optional<PointM> point_m) {
  if (!scene.model_open) return std::unexpected(std::string(tr("Откройте модель.")));
  ViewContext out;
  std::optional<std::size_t> level;
  const ViewRef& view = tab.view;
  // A plan tab's value is a level index. One outside the model's list leaves the context without
  // level and axes instead of failing the capture.
  const auto plan_level = [&]() -> std::optional<std::size_t> {
    if (view.value < 0 || static_cast<std::size_t>(view.value) >= scene.levels.size())
      return std::nullopt;
    return static_cast<std::size_t>(view.value);
  };
  switch (view.kind) {
    case ViewRef::Kind::FloorPlan: {
      out.kind = "plan";
      level = plan_level();
      if (level) {
        const std::int64_t level_id = scene.levels[*level].id;
        // A level can have several plan views. The one opened last wins if it is still listed for
        // this level; otherwise the first plan listed for the level is taken.
        if (scene.current_plan_view_id &&
            std::ranges::find(scene.plan_views, std::pair{*scene.current_plan_view_id, level_id}) !=
                scene.plan_views.end()) {
          out.view_id = scene.current_plan_view_id;
        } else {
          for (const auto& [plan_id, plan_level_id] : scene.plan_views) {
            if (plan_level_id == level_id) {
              out.view_id = plan_id;
              break;
            }
          }
        }
      }
      if (tab.plan) out.camera = plan_camera_json(*tab.plan);
      break;
    }
    case ViewRef::Kind::CeilingPlan:
      out.kind = "ceiling_plan";
      level = plan_level();
      if (tab.plan) out.camera = plan_camera_json(*tab.plan);
      break;
    case ViewRef::Kind::Default3d:
    case ViewRef::Kind::SavedView:
      out.kind = "3d";
      // The default 3D view stores no id, which is what sends it back to the default view when the
      // context is reopened.
      if (view.kind == ViewRef::Kind::SavedView) out.view_id = view.value;
      if (scene.main_view) out.camera = orbit_camera_json(*scene.main_view, scene.scene_origin);
      level = level_for_3d(scene.levels, level_hint, point_m);
      break;
    case ViewRef::Kind::EditorView: {
      // The lookup may find nothing; the context is then stored as an elevation without a camera.
      const SectionViewInfo* section = find_section_view(scene.section_views, view.value);
      out.kind = section && section->is_section ? "section" : "elevation";
      // Passing through 32 unsigned bits gives the same number view_ref_for_context gets by
      // widening a view's id, so a value of -1 is stored as 4294967295.
      out.view_id = static_cast<std::int64_t>(static_cast<std::uint32_t>(view.value));
      if (section && section->camera)
        out.camera = orbit_camera_json(*section->camera, scene.scene_origin);
      level = level_for_3d(scene.levels, level_hint, point_m);
      break;
    }
    default:
      return std::unexpected(
          std::string(tr("Откройте план, разрез или 3D-вид для привязки замечания.")));
  }
  out.name = tab.title;
  // The index needs no further check: both ways of choosing a level return a position inside the
  // list or nothing.
  if (level) {
    const Level& chosen = scene.levels[*level];
    out.level_id = chosen.id;
    out.level_name = chosen.name;
    out.level_elevation_m = chosen.elevation * kMetresPerFoot;
    if (point_m) out.axes = nearest_grid_axes(scene.grids, *level, (*point_m)[0], (*point_m)[1]);
  }
  return out;
}

std::string describe_view_context(const ViewContext& context) {
  std::vector<std::string> pieces{context.name};
  // A plan is often titled after its level, and the same name twice would only lengthen the line.
  if (context.level_name && *context.level_name != context.name)
    pieces.push_back(*context.level_name);
  if (!context.axes.empty()) {
    std::string joined;
    for (const std::string& axis : context.axes) {
      if (!joined.empty()) joined += " / ";
      joined += axis;
    }
    pieces.push_back(tr_format("Оси {0}", joined));
  }
  if (context.camera) {
    // The note on depth appears only for this exact text; a camera without the key, or with
    // another type of value there, simply goes without it.
    const JsonValue* placement = context.camera->find("placement");
    if (placement && placement->as_string() && *placement->as_string() == "camera_target_plane")
      pieces.push_back(std::string(tr("Глубина по плоскости центра вращения")));
  }
  std::string out;
  for (const std::string& piece : pieces) {
    // The separator depends on the text so far, not on the position, so an empty view name leaves
    // no separator at the front.
    if (!out.empty()) out += " \u00b7 ";
    out += piece;
  }
  return out;
}

ViewRef view_ref_for_context(const ViewCaptureScene& scene, const ViewContext& context) {
  if (!scene.model_open) return ViewRef::default_3d();
  if (context.kind == "plan" || context.kind == "ceiling_plan") {
    std::optional<std::size_t> index;
    if (context.level_id) index = level_index_of_id(scene.levels, *context.level_id);
    // When the id is absent or no longer found, the level is sought by name, and the first level
    // with that name ends the loop.
    if (!index && context.level_name) {
      for (std::size_t i = 0; i < scene.levels.size() && !index; ++i)
        if (scene.levels[i].name == *context.level_name) index = i;
    }
    if (!index) return ViewRef::default_3d();
    return context.kind == "plan" ? ViewRef::floor_plan(*index) : ViewRef::ceiling_plan(*index);
  }
  if (context.kind == "section" || context.kind == "elevation") {
    if (!context.view_id) return ViewRef::default_3d();
    const bool section = context.kind == "section";
    for (const SectionViewInfo& view : scene.section_views) {
      // The id alone is not enough: name and kind must match too, so a renamed view opens the
      // default 3D view rather than possibly a different picture.
      if (static_cast<std::int64_t>(view.id) == *context.view_id && view.name == context.name &&
          view.is_section == section)
        return ViewRef{ViewRef::Kind::EditorView, static_cast<std::int64_t>(view.id), {}};
    }
    return ViewRef::default_3d();
  }
  // Kinds not handled above end here. A saved view is opened only while its id is still in the
  // model's list.
  if (context.view_id &&
      std::ranges::find(scene.saved_3d_view_ids, *context.view_id) != scene.saved_3d_view_ids.end())
    return ViewRef::saved_view(*context.view_id);
  return ViewRef::default_3d();
}

std::optional<std::array<PointM, 8>> view_section_corners(const ViewContext& context) {
  if (!context.camera) return std::nullopt;
  const JsonValue* stored = context.camera->find("section_corners_m");
  const JsonArray* list = stored ? stored->as_array() : nullptr;
  if (!list || list->size() != 8) return std::nullopt;
  std::array<PointM, 8> corners{};
  PointM lo{}, hi{};
  // Starting from opposite infinities lets the first corner set both bounds.
  lo.fill(std::numeric_limits<double>::infinity());
  hi.fill(-std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < 8; ++i) {
    const JsonArray* point = (*list)[i].as_array();
    if (!point || point->size() != 3) return std::nullopt;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      double v = 0;
      // One unusable number rejects the whole box, since seven corners describe none. A coordinate
      // that was not finite when stored was written as null and is refused here.
      if (!(*point)[axis].to_double(v) || !std::isfinite(v)) return std::nullopt;
      corners[i][axis] = v;
      lo[axis] = std::min(lo[axis], v);
      hi[axis] = std::max(hi[axis], v);
    }
  }
  for (std::size_t axis = 0; axis < 3; ++axis)
    if (!std::isfinite(lo[axis]) || !std::isfinite(hi[axis]) || lo[axis] > hi[axis])
      return std::nullopt;
  return corners;
}

}  // namespace dorvek
