// The layers of a placed section computed from the model: every element in
// view drawn into the depth grid and cut by the section plane, its meshes'
// feature edges hidden where a nearer surface covers them, and the shadows
// of the opaque triangles (those in view and those up-sun of it). A 3D
// view is cut by no plane; its section box, when on, keeps only what lies
// inside it, and where it cuts through a surface the cut's edge is a seen
// line like any other. A camera sees from its eye, in perspective, what
// lies between its near clip and its far one (when it has one); its
// shadows are cast about its eye and fall where its paper shows them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <tuple>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/native_sheet/secondary/secondary_view.hpp"
#include "src/app/native_sheet/secondary_ambient/ambient_shadow_mask.hpp"
#include "src/model/model.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek::native_sheet {
namespace {

// A line sample this far behind the nearest surface around it is hidden.
constexpr float kHiddenDepth = 0.025f;

struct Candidate {
  ViewPoint a, b;
  bool cut = false;
};

// A triangle clipped by a section box and a camera's near plane: three
// corners and at most one more per face.
using Polygon = std::array<quelmar::Vec3, 10>;

// Parametric clip to the crop box, depth included; none when nothing with
// a length is left.
std::optional<Candidate> clipped(const ViewPoint& p0, const ViewPoint& p1, bool cut,
                                 const ViewBounds& bounds) {
  const std::array<float, 3> lo{bounds.x_min, bounds.y_min, bounds.depth_min};
  const std::array<float, 3> hi{bounds.x_max, bounds.y_max, bounds.depth_max};
  float t0 = 0, t1 = 1;
  for (std::size_t k = 0; k < 3; ++k) {
    const float d = p1[k] - p0[k];
    if (std::abs(d) < 1e-9f) {
      if (p0[k] < lo[k] || p0[k] > hi[k]) return std::nullopt;
      continue;
    }
    const float a = (lo[k] - p0[k]) / d, b = (hi[k] - p0[k]) / d;
    t0 = std::max(t0, std::min(a, b));
    t1 = std::min(t1, std::max(a, b));
  }
  if (!(t0 < t1)) return std::nullopt;
  const auto at = [&](float t) {
    return ViewPoint{p0[0] + t * (p1[0] - p0[0]), p0[1] + t * (p1[1] - p0[1]),
                     p0[2] + t * (p1[2] - p0[2])};
  };
  return Candidate{at(t0), at(t1), cut};
}

// Transparent only where the triangle's material has a colour that is
// not opaque; the part is the last one begun at or before its first vertex.
bool opaque(const quelmar::GeometryMesh& mesh,
            const std::map<std::int64_t, quelmar::Colour>& colours, std::uint32_t smallest_vertex) {
  const auto& runs = mesh.material_runs;
  const auto after = std::upper_bound(
      runs.begin(), runs.end(), smallest_vertex,
      [](std::uint32_t v, const quelmar::MaterialRun& run) { return v < run.first_vertex; });
  if (after == runs.begin()) return true;
  const auto colour = colours.find(std::prev(after)->material_id);
  return colour == colours.end() || colour->second[3] == 255;
}

void draw_depth(DepthGrid& grid, const std::array<ViewPoint, 3>& t, bool opaque_too) {
  const ViewBounds& b = grid.bounds;
  std::array<float, 3> u{}, v{};
  for (std::size_t i = 0; i < 3; ++i) {
    u[i] = (t[i][0] - b.x_min) * grid.cells_per_foot;
    v[i] = (t[i][1] - b.y_min) * grid.cells_per_foot;
  }
  const float e1u = u[1] - u[0], e1v = v[1] - v[0], e2u = u[2] - u[0], e2v = v[2] - v[0];
  const float doubled_area = e1u * e2v - e1v * e2u;
  if (!(std::abs(doubled_area) >= 1e-6f)) return;
  const auto cell_range = [](float low, float high, std::uint32_t count) {
    const float first = std::max(0.0f, std::floor(low));
    const float last = std::min(static_cast<float>(count), std::ceil(high));
    return std::pair{static_cast<std::uint32_t>(first), last > first
                                                            ? static_cast<std::uint32_t>(last)
                                                            : static_cast<std::uint32_t>(first)};
  };
  const auto [c0, c1] =
      cell_range(std::min({u[0], u[1], u[2]}), std::max({u[0], u[1], u[2]}), grid.cols);
  const auto [r0, r1] =
      cell_range(std::min({v[0], v[1], v[2]}), std::max({v[0], v[1], v[2]}), grid.rows);
  for (std::uint32_t row = r0; row < r1; ++row)
    for (std::uint32_t col = c0; col < c1; ++col) {
      const float du = static_cast<float>(col) + 0.5f - u[0];
      const float dv = static_cast<float>(row) + 0.5f - v[0];
      const float w1 = (du * e2v - dv * e2u) / doubled_area;
      const float w2 = (e1u * dv - e1v * du) / doubled_area;
      if (!(w1 >= 0 && w2 >= 0 && w1 + w2 <= 1)) continue;
      const float depth = t[0][2] + w1 * (t[1][2] - t[0][2]) + w2 * (t[2][2] - t[0][2]);
      if (!(depth >= 0 && depth <= b.depth_max)) continue;
      const std::size_t cell = static_cast<std::size_t>(row) * grid.cols + col;
      grid.depth_all[cell] = std::min(grid.depth_all[cell], depth);
      if (opaque_too) grid.depth_opaque[cell] = std::min(grid.depth_opaque[cell], depth);
    }
}

// Where the section plane crosses the triangle, when it does so along a
// line: two edges with ends on either side of it.
std::optional<std::array<ViewPoint, 2>> plane_crossing(const std::array<ViewPoint, 3>& t) {
  const float lowest = std::min({t[0][2], t[1][2], t[2][2]});
  const float highest = std::max({t[0][2], t[1][2], t[2][2]});
  if (!(lowest < 0 && highest > 0)) return std::nullopt;
  std::array<ViewPoint, 2> points{};
  std::size_t found = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const ViewPoint& a = t[i];
    const ViewPoint& b = t[(i + 1) % 3];
    if ((a[2] < 0) == (b[2] < 0)) continue;
    const float s = (0 - a[2]) / (b[2] - a[2]);
    if (found < 2) points[found] = {a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), 0};
    ++found;
  }
  return found == 2 ? std::optional(points) : std::nullopt;
}

// Half-spaces in model feet, each n·w ≥ c: a section box's six faces and
// a camera's near clip. Where a box's face cuts a surface its cut's edge is
// seen; the camera's clip draws nothing where it cuts.
class ConvexClip {
 public:
  // Along each of the box's axes the offset from its origin lies between
  // the box's low and high bounds.
  void add_box(const SavedSectionBox& box) {
    for (std::size_t k = 0; k < 3; ++k) {
      const quelmar::Vec3 b{box.basis[k][0], box.basis[k][1], box.basis[k][2]};
      const double at = dot(b, {box.origin[0], box.origin[1], box.origin[2]});
      planes_.push_back({b, at + box.lo[k], true});
      planes_.push_back({{-b[0], -b[1], -b[2]}, -(at + box.hi[k]), true});
    }
  }
  void add_plane(const quelmar::Vec3& normal, double offset) {
    planes_.push_back({normal, offset, false});
  }
  bool empty() const { return planes_.empty(); }
  std::size_t faces() const { return planes_.size(); }
  bool cut_is_seen(std::size_t f) const { return planes_[f].cut_seen; }

  // Signed distance inside face f.
  double inside(const quelmar::Vec3& w, std::size_t f) const {
    return dot(planes_[f].normal, w) - planes_[f].offset;
  }

  // Whether the model box lies wholly outside (0), wholly inside (2) or
  // across a face (1).
  int classify(const std::array<double, 3>& lo, const std::array<double, 3>& hi) const {
    bool all_in = true;
    for (std::size_t f = 0; f < planes_.size(); ++f) {
      double most = -std::numeric_limits<double>::infinity();
      double least = std::numeric_limits<double>::infinity();
      for (int corner = 0; corner < 8; ++corner) {
        const double d = inside(
            {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]},
            f);
        most = std::max(most, d);
        least = std::min(least, d);
      }
      if (!(most >= 0)) return 0;
      if (!(least >= 0)) all_in = false;
    }
    return all_in ? 2 : 1;
  }

  // The triangle's part inside as a convex polygon of at most ten corners
  // (each face cuts off at most one more); none left gives 0.
  std::size_t clip(const std::array<quelmar::Vec3, 3>& triangle, Polygon& out) const {
    Polygon polygon{};
    std::size_t count = 3;
    std::copy(triangle.begin(), triangle.end(), polygon.begin());
    for (std::size_t f = 0; f < planes_.size() && count > 0; ++f) {
      Polygon next{};
      std::size_t kept = 0;
      for (std::size_t i = 0; i < count; ++i) {
        const quelmar::Vec3& a = polygon[i];
        const quelmar::Vec3& b = polygon[(i + 1) % count];
        const double da = inside(a, f), db = inside(b, f);
        if (da >= 0 && kept < next.size()) next[kept++] = a;
        if ((da >= 0) != (db >= 0) && kept < next.size()) {
          const double t = da / (da - db);
          next[kept++] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                          a[2] + t * (b[2] - a[2])};
        }
      }
      polygon = next;
      count = kept < 3 ? 0 : kept;
    }
    out = polygon;
    return count;
  }

  // The segment's part inside; none when nothing with a length is.
  std::optional<std::array<quelmar::Vec3, 2>> clip(const quelmar::Vec3& a,
                                                   const quelmar::Vec3& b) const {
    double t0 = 0, t1 = 1;
    for (std::size_t f = 0; f < planes_.size(); ++f) {
      const double da = inside(a, f), db = inside(b, f);
      if (da < 0 && db < 0) return std::nullopt;
      if (da >= 0 && db >= 0) continue;
      const double t = da / (da - db);
      if (da < 0)
        t0 = std::max(t0, t);
      else
        t1 = std::min(t1, t);
    }
    if (!(t0 < t1)) return std::nullopt;
    const auto at = [&](double t) {
      return quelmar::Vec3{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                           a[2] + t * (b[2] - a[2])};
    };
    return std::array{at(t0), at(t1)};
  }

 private:
  static double dot(const quelmar::Vec3& a, const quelmar::Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }
  struct Plane {
    quelmar::Vec3 normal;
    double offset = 0;
    bool cut_seen = false;
  };
  std::vector<Plane> planes_;
};

std::int32_t saturated_cell(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(
      std::clamp(value, static_cast<float>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<float>(std::numeric_limits<std::int32_t>::max() - 127)));
}

std::array<double, 2> on_paper(const SecondaryView& view, float x, float y) {
  const double sx = static_cast<double>(x) * view.scale, sy = static_cast<double>(y) * view.scale;
  if (view.orientation == 1) return {sy, -sx};
  if (view.orientation == 2) return {-sy, sx};
  return {sx, sy};
}

// The visible runs of each candidate, sampled about once a cell.
std::vector<SecondarySegment> visible_segments(const SecondaryView& view, const DepthGrid& grid,
                                               const std::vector<Candidate>& candidates) {
  std::vector<SecondarySegment> out;
  const ViewBounds& b = grid.bounds;
  const auto reference = [&](float x, float y) {
    const std::int32_t col = saturated_cell(std::floor((x - b.x_min) * grid.cells_per_foot));
    const std::int32_t row = saturated_cell(std::floor((y - b.y_min) * grid.cells_per_foot));
    float deepest = -std::numeric_limits<float>::infinity();
    for (std::int32_t dr = -1; dr <= 1; ++dr)
      for (std::int32_t dc = -1; dc <= 1; ++dc) {
        const auto c = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(std::int64_t{col} + dc, 0, grid.cols - 1));
        const auto r = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(std::int64_t{row} + dr, 0, grid.rows - 1));
        deepest = std::max(deepest, grid.depth_all[static_cast<std::size_t>(r) * grid.cols + c]);
      }
    return deepest;
  };
  for (const Candidate& c : candidates) {
    const float dx = c.b[0] - c.a[0], dy = c.b[1] - c.a[1], dd = c.b[2] - c.a[2];
    const float length = std::sqrt(dx * dx + dy * dy) * grid.cells_per_foot;
    if (!(length >= 0.25f)) continue;
    const auto point = [&](float t) { return on_paper(view, c.a[0] + t * dx, c.a[1] + t * dy); };
    if (c.cut) {
      out.push_back({point(0), point(1), 1});
      continue;
    }
    const auto n = static_cast<std::uint32_t>(std::ceil(length));
    // The first sample of the visible run being walked; none past the end.
    constexpr std::uint32_t kNoRun = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t run = kNoRun;
    for (std::uint32_t k = 0; k <= n; ++k) {
      bool visible = false;
      if (k < n) {
        const float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
        const float x = c.a[0] + t * dx, y = c.a[1] + t * dy, depth = c.a[2] + t * dd;
        visible = !(depth > reference(x, y) + kHiddenDepth);
      }
      if (visible && run == kNoRun) run = k;
      if (!visible && run != kNoRun) {
        out.push_back({point(static_cast<float>(run) / static_cast<float>(n)),
                       point(static_cast<float>(k) / static_cast<float>(n)), 0});
        run = kNoRun;
      }
    }
  }
  return out;
}

}  // namespace

void refresh_secondary_layers(SecondaryView& view, const Model& model, const MeshEdgeLists* edges) {
  const ViewBounds& bounds = view.bounds;
  const bool sun = view.sun.has_value();
  ShadowCasters casters;
  if (sun) casters.frame = light_frame(view.sun->direction);
  std::vector<Candidate> candidates;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  const std::size_t mesh_count = geometry ? geometry->meshes.size() : 0;
  static const std::map<std::int64_t, quelmar::Colour> kNoColours;
  const auto& colours = geometry ? geometry->materials : kNoColours;
  const std::optional<CameraDepth>& camera = view.perspective;
  // The sun's rays are parallel only in the view's own frame: a camera's
  // shadows are cast about its eye, true size, and its casters kept there.
  const bool eye_casters = camera && sun;
  const auto to_frame = [&](const std::array<double, 3>& w) {
    const std::array<double, 3> q{w[0] - view.origin[0], w[1] - view.origin[1],
                                  w[2] - view.origin[2]};
    const auto along = [&](const std::array<double, 3>& d) {
      return q[0] * d[0] + q[1] * d[1] + q[2] * d[2];
    };
    return std::array{along(view.horz_dir), along(view.vert_dir), along(view.depth_dir)};
  };
  const auto to_eye = [&](const std::array<double, 3>& w) {
    const auto [x, y, depth] = to_frame(w);
    return ViewPoint{static_cast<float>(x), static_cast<float>(y), static_cast<float>(depth)};
  };
  // A camera's points are taken only where its clips keep them.
  const auto to_view = [&](const std::array<double, 3>& w) {
    const auto [x, y, depth] = to_frame(w);
    if (!camera)
      return ViewPoint{static_cast<float>(x), static_cast<float>(y), static_cast<float>(depth)};
    const double r = camera->reference, out = r / depth;
    return ViewPoint{static_cast<float>(x * out), static_cast<float>(y * out),
                     static_cast<float>(r * r / camera->front - r * out)};
  };
  ConvexClip clip;
  if (view.section_box) clip.add_box(*view.section_box);
  if (camera) {
    const double at_eye = view.depth_dir[0] * view.origin[0] + view.depth_dir[1] * view.origin[1] +
                          view.depth_dir[2] * view.origin[2];
    clip.add_plane(view.depth_dir, at_eye + camera->near);
    if (std::isfinite(camera->far))
      clip.add_plane({-view.depth_dir[0], -view.depth_dir[1], -view.depth_dir[2]},
                     -(at_eye + camera->far));
  }
  const bool clipped_at_all = !clip.empty();
  const auto shown = [&](ElementId id, const Element& element) {
    return !view.visibility.models_excluded && !view.visibility.hidden_elements.contains(id) &&
           !view.visibility.excluded_categories.contains(element_category_id(model, element));
  };
  // Where an element lies: its box's corners in the view (a camera's as
  // its paper shows them) and, for a camera casting shadows, about its eye;
  // and whether it is in view. A box a camera's clip crosses has corners
  // its eye does not see: it is taken as in view.
  struct Placed {
    ViewPoint lo, hi, eye_lo, eye_hi;
    bool in_view = false;
  };
  const auto place = [&](const Element& element, bool across_clip) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Placed out{
        {kInf, kInf, kInf}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
    const bool seen_across_clip = camera && across_clip;
    for (int corner = 0; corner < 8; ++corner) {
      const std::array<double, 3> w{corner & 1 ? element.hi[0] : element.lo[0],
                                    corner & 2 ? element.hi[1] : element.lo[1],
                                    corner & 4 ? element.hi[2] : element.lo[2]};
      if (eye_casters) {
        const ViewPoint e = to_eye(w);
        for (std::size_t k = 0; k < 3; ++k) {
          out.eye_lo[k] = std::min(out.eye_lo[k], e[k]);
          out.eye_hi[k] = std::max(out.eye_hi[k], e[k]);
        }
      }
      if (seen_across_clip) continue;
      const ViewPoint p = to_view(w);
      for (std::size_t k = 0; k < 3; ++k) {
        out.lo[k] = std::min(out.lo[k], p[k]);
        out.hi[k] = std::max(out.hi[k], p[k]);
      }
    }
    if (!camera) {
      out.eye_lo = out.lo;
      out.eye_hi = out.hi;
    }
    out.in_view =
        seen_across_clip || (out.hi[0] >= bounds.x_min && out.lo[0] <= bounds.x_max &&
                             out.hi[1] >= bounds.y_min && out.lo[1] <= bounds.y_max &&
                             out.hi[2] >= bounds.depth_min && out.lo[2] <= bounds.depth_max);
    return out;
  };
  // A camera's frame is fixed, and what it shows may fill little of it:
  // the grid covers only that part, so that its cells stay fine.
  ViewBounds grid_bounds = bounds;
  // What a camera's shadows can fall on: the eye's box of everything in
  // view. Out of view, only what a ray to the sun from there meets casts.
  ViewBounds receivers = bounds;
  if (camera) {
    const auto reach_of_shown = [&]() -> std::optional<ViewBounds> {
      std::optional<ViewBounds> reach;
      for (const auto& [id, element] : model.elements) {
        if (!shown(id, element)) continue;
        const int boxed = clip.classify(element.lo, element.hi);
        if (boxed == 0) continue;
        if (boxed == 1) return std::nullopt;  // across the clip: it may reach anywhere
        const Placed placed = place(element, false);
        if (!reach)
          reach = ViewBounds{placed.lo[0], placed.lo[1], 0,
                             placed.hi[0], placed.hi[1], bounds.depth_max};
        reach->x_min = std::min(reach->x_min, placed.lo[0]);
        reach->y_min = std::min(reach->y_min, placed.lo[1]);
        reach->x_max = std::max(reach->x_max, placed.hi[0]);
        reach->y_max = std::max(reach->y_max, placed.hi[1]);
      }
      return reach;
    }();
    if (reach_of_shown) {
      const float margin = 0.01f * std::max(reach_of_shown->x_max - reach_of_shown->x_min,
                                            reach_of_shown->y_max - reach_of_shown->y_min);
      ViewBounds kept = bounds;
      kept.x_min = std::max(bounds.x_min, reach_of_shown->x_min - margin);
      kept.y_min = std::max(bounds.y_min, reach_of_shown->y_min - margin);
      kept.x_max = std::min(bounds.x_max, reach_of_shown->x_max + margin);
      kept.y_max = std::min(bounds.y_max, reach_of_shown->y_max + margin);
      if (kept.x_max - kept.x_min > 0 && kept.y_max - kept.y_min > 0) grid_bounds = kept;
    }
  }
  if (eye_casters) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    receivers = {kInf, kInf, kInf, -kInf, -kInf, -kInf};
    for (const auto& [id, element] : model.elements) {
      if (!shown(id, element)) continue;
      const int boxed = clip.classify(element.lo, element.hi);
      if (boxed == 0) continue;
      const Placed placed = place(element, boxed == 1);
      if (!placed.in_view) continue;
      receivers.x_min = std::min(receivers.x_min, placed.eye_lo[0]);
      receivers.y_min = std::min(receivers.y_min, placed.eye_lo[1]);
      receivers.depth_min = std::min(receivers.depth_min, placed.eye_lo[2]);
      receivers.x_max = std::max(receivers.x_max, placed.eye_hi[0]);
      receivers.y_max = std::max(receivers.y_max, placed.eye_hi[1]);
      receivers.depth_max = std::max(receivers.depth_max, placed.eye_hi[2]);
    }
  }
  DepthGrid grid = make_depth_grid(grid_bounds, sun);
  grid.perspective = camera;
  std::vector<ViewPoint> placed, eye;
  std::vector<quelmar::Vec3> world;
  // One triangle of the model: a shadow caster when opaque (a camera's
  // about its eye), and in view drawn into the depth grid and, for a
  // section, cut by its plane. A camera's clips have already cut its
  // casters.
  const auto take_triangle = [&](const std::array<ViewPoint, 3>& triangle,
                                 const std::array<ViewPoint, 3>& caster, bool casts, bool in_view) {
    if (casts)
      clip_shadow_triangle(casters, caster,
                           camera ? std::numeric_limits<float>::infinity() : bounds.depth_max);
    if (!in_view) return;
    draw_depth(grid, triangle, casts);
    if (view.axonometric) return;
    if (const auto crossing = plane_crossing(triangle))
      if (auto c = clipped((*crossing)[0], (*crossing)[1], true, bounds)) candidates.push_back(*c);
  };
  for (const auto& [id, element] : model.elements) {
    if (view.visibility.models_excluded) break;
    if (!shown(id, element)) continue;
    // Outside the section box, or wholly nearer than a camera's near clip
    // or beyond its far one, an element neither shows nor casts.
    const int boxed = clipped_at_all ? clip.classify(element.lo, element.hi) : 2;
    if (boxed == 0) continue;
    const bool cut_by_box = boxed == 1;
    const Placed where = place(element, cut_by_box);
    const bool in_view = where.in_view;
    if (!in_view &&
        !(sun && shadow_sweep_reaches(view.sun->direction, where.eye_lo, where.eye_hi, receivers)))
      continue;
    for (const MeshPlacement& part : element.parts) {
      if (part.mesh_index >= mesh_count) continue;
      const quelmar::GeometryMesh& mesh = geometry->meshes[part.mesh_index];
      const quelmar::Transform placement = quelmar::Transform::from_array(part.transform);
      const std::uint32_t vertices = mesh.vertex_count();
      placed.resize(vertices);
      eye.resize(eye_casters && !cut_by_box ? vertices : 0);
      world.resize(cut_by_box ? vertices : 0);
      for (std::uint32_t i = 0; i < vertices; ++i) {
        const quelmar::Vec3 w = placement.apply_point(
            {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
        // A clipped element's points are taken to the view once clipped.
        if (cut_by_box) {
          world[i] = w;
          continue;
        }
        placed[i] = to_view(w);
        if (eye_casters) eye[i] = to_eye(w);
      }
      const std::vector<ViewPoint>& cast_from = eye_casters ? eye : placed;
      for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1],
                            i2 = mesh.indices[t + 2];
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
        const bool casts = sun && opaque(mesh, colours, std::min({i0, i1, i2}));
        if (!cut_by_box) {
          take_triangle({placed[i0], placed[i1], placed[i2]},
                        {cast_from[i0], cast_from[i1], cast_from[i2]}, casts, in_view);
          continue;
        }
        Polygon kept{};
        const std::size_t corners = clip.clip({world[i0], world[i1], world[i2]}, kept);
        if (corners == 0) continue;
        std::array<ViewPoint, std::tuple_size_v<Polygon>> seen{}, seen_eye{};
        for (std::size_t j = 0; j < corners; ++j) {
          seen[j] = to_view(kept[j]);
          seen_eye[j] = eye_casters ? to_eye(kept[j]) : seen[j];
        }
        for (std::size_t j = 2; j < corners; ++j)
          take_triangle({seen[0], seen[j - 1], seen[j]},
                        {seen_eye[0], seen_eye[j - 1], seen_eye[j]}, casts, in_view);
        // Where the box cuts the surface, its cut's edge is seen.
        if (!in_view) continue;
        for (std::size_t j = 0; j < corners; ++j) {
          const quelmar::Vec3& a = kept[j];
          const quelmar::Vec3& b = kept[(j + 1) % corners];
          for (std::size_t f = 0; f < clip.faces(); ++f)
            if (clip.cut_is_seen(f) && std::abs(clip.inside(a, f)) <= 1e-7 &&
                std::abs(clip.inside(b, f)) <= 1e-7) {
              if (auto c = clipped(seen[j], seen[(j + 1) % corners], false, bounds))
                candidates.push_back(*c);
              break;
            }
        }
      }
      if (!in_view || !edges || part.mesh_index >= edges->size()) continue;
      for (const auto& [a, b] : (*edges)[part.mesh_index]) {
        if (a >= vertices || b >= vertices) continue;
        if (!cut_by_box) {
          if (auto c = clipped(placed[a], placed[b], false, bounds)) candidates.push_back(*c);
          continue;
        }
        if (const auto inside = clip.clip(world[a], world[b]))
          if (auto c = clipped(to_view((*inside)[0]), to_view((*inside)[1]), false, bounds))
            candidates.push_back(*c);
      }
    }
  }
  std::optional<std::vector<std::uint8_t>> cast, ambient;
  if (sun) cast = cast_shadow_mask(std::move(casters), grid, view.sun->shadow_intensity);
  if (view.ambient) {
    // Creases are found from distances to the viewer: a camera's grid
    // keeps another depth, taken back to feet from its eye. Its cells are
    // true size at its target.
    std::vector<float> true_depths;
    if (camera) {
      true_depths.reserve(grid.depth_all.size());
      for (const float depth : grid.depth_all)
        true_depths.push_back(std::isfinite(depth) ? grid_true_depth(grid, depth) : depth);
    }
    ambient = ambient_shadow_mask({camera ? std::span<const float>(true_depths) : grid.depth_all,
                                   grid.cols, grid.rows, grid.cells_per_foot},
                                  view.ambient_intensity);
  }
  const std::vector<std::uint8_t> mask = merge_shadow_masks(std::move(cast), std::move(ambient));
  view.shadow_rects = mask_to_shadow_rects(grid, mask);
  view.segments = visible_segments(view, grid, candidates);
}

}  // namespace dorvek::native_sheet
