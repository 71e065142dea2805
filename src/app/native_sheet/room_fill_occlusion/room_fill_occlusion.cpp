/*
 * Walks the candidate elements and gathers the pieces of fill each one hides. There are two
 * routes: walls and columns have their mesh triangles sliced at the cut height into segments,
 * which are then filled together as one cross-section, while standing elements have each triangle
 * trimmed to a height band and projected straight down. Both routes end in
 * clip_polygon_by_fill_triangles, which appends to the shared result. Heights stay in feet
 * throughout; x and y become millimetres on projection to the plan.
 */
#include "src/app/native_sheet/room_fill_occlusion/room_fill_occlusion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/model/model.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr double kOneMmFt = 0.0032808398950131233;
// Serves both as the least height of a band and as the least width between two crossings.
constexpr double kSameHeightMm = 1e-4;

constexpr std::int64_t kGenericModel = -2000151, kStairs = -2000120;
constexpr std::int64_t kStructuralColumns = -2001330, kColumns = -2000100;
// What stands on the floor and hides the fill under it.
constexpr std::array<std::int64_t, 6> kStandingCategories{-2001043, -2001000, -2000080,
                                                          -2001350, -2001160, -2001100};

using Point3 = std::array<double, 3>;

struct CutSegment {
  PlanXY a, b;
};

// The part of the polygon on the kept side of z = plane: above it
// (`keep_above`) or below it, the plane included.
std::vector<Point3> clip_height(const std::vector<Point3>& in, double plane, bool keep_above) {
  std::vector<Point3> out;
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point3& p = in[i];
    const Point3& q = in[(i + 1) % n];
    const double dp = keep_above ? p[2] - plane : plane - p[2];
    const double dq = keep_above ? q[2] - plane : plane - q[2];
    if (dp >= 0) out.push_back(p);
    if ((dp >= 0) != (dq >= 0)) {
      const double t = dp / (dp - dq);
      // The height is set to the plane itself, not interpolated, so rounding cannot leave the new
      // corner off it.
      out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), plane});
    }
  }
  return out;
}

// The x of the segment's line at height y.
double x_at(const CutSegment& s, double y) {
  // Divides by the segment's rise, so it must not be called for a horizontal segment; the caller
  // only passes segments that straddle a band's middle height.
  return s.a[0] + (s.b[0] - s.a[0]) * (y - s.a[1]) / (s.b[1] - s.a[1]);
}

// The cross-section at the cut plane, filled even-odd as trapezoids between
// successive heights where its segments end; false (nothing kept) when the
// section does not close.
bool fill_cross_section(const std::vector<CutSegment>& segments, std::span<const FillTriangle> fill,
                        std::vector<PlanTriangle>& out) {
  std::vector<double> heights;
  heights.reserve(2 * segments.size());
  for (const CutSegment& s : segments) {
    heights.push_back(s.a[1]);
    heights.push_back(s.b[1]);
  }
  std::ranges::sort(heights, [](double a, double b) { return std::strong_order(a, b) < 0; });
  // Near-equal heights merge into the first of them: 0, 0.00005 and 300 leave 0 and 300, a single
  // band.
  std::vector<double> kept;
  for (const double y : heights)
    if (kept.empty() || !(std::abs(y - kept.back()) < kSameHeightMm)) kept.push_back(y);
  struct Crossing {
    double mid, low, high;
  };
  std::vector<Crossing> crossings;
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
    // Crossings are counted at mid-height, away from the segment ends at y0 and y1, so a corner
    // shared by two segments is not counted twice.
    const double y0 = kept[i], y1 = kept[i + 1], ym = (y0 + y1) / 2;
    crossings.clear();
    for (const CutSegment& s : segments)
      if ((s.a[1] < ym) != (s.b[1] < ym))
        crossings.push_back({x_at(s, ym), x_at(s, y0), x_at(s, y1)});
    // A closed outline is crossed an even number of times. Bands already appended to `out` stay
    // there, so the caller has to take them back.
    if (crossings.size() % 2 != 0) return false;
    std::ranges::sort(crossings, [](const Crossing& a, const Crossing& b) {
      return std::strong_order(a.mid, b.mid) < 0;
    });
    // Crossings pair up from left to right: at x = 0, 100, 400 and 500 the filled parts are 0 to
    // 100 and 400 to 500, with a hole between.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const Crossing& l = crossings[k];
      const Crossing& r = crossings[k + 1];
      if (!(r.mid - l.mid > kSameHeightMm)) continue;
      const std::array<PlanXY, 4> band{PlanXY{l.low, y0}, PlanXY{r.low, y0}, PlanXY{r.high, y1},
                                       PlanXY{l.high, y1}};
      clip_polygon_by_fill_triangles(band, fill, out);
    }
  }
  return true;
}

// The record class the document gives the element; none when unknown.
const std::string* record_class(const Model& model, std::int64_t id) {
  if (!model.catalog.geometry) return nullptr;
  const auto found = model.catalog.geometry->classes.find(id);
  // The pointer refers into the model's geometry and is valid only as long as that entry is.
  return found == model.catalog.geometry->classes.end() ? nullptr : &found->second;
}

// Opaque unless a vertex's material (the last run begun at or before it)
// has a colour that is not.
bool opaque_corners(const quelmar::GeometryMesh& mesh,
                    const std::map<std::int64_t, quelmar::Colour>& colours,
                    const std::array<std::uint32_t, 3>& corners) {
  for (const std::uint32_t v : corners) {
    // Finds the first run that begins after the vertex, so the one before it applies: with runs at
    // 0 and 12, vertex 11 takes the first and vertex 12 the second. The runs must be sorted by
    // first_vertex.
    const auto after = std::upper_bound(
        mesh.material_runs.begin(), mesh.material_runs.end(), v,
        [](std::uint32_t i, const quelmar::MaterialRun& run) { return i < run.first_vertex; });
    if (after == mesh.material_runs.begin()) continue;
    const auto colour = colours.find(std::prev(after)->material_id);
    if (colour != colours.end() && colour->second[3] != 255) return false;
  }
  return true;
}

}  // namespace

std::vector<PlanTriangle> compute_room_fill_occlusion(const Model& model, double level_elevation_ft,
                                                      const std::set<std::int64_t>& candidates,
                                                      std::span<const FillTriangle> fill) {
  std::vector<PlanTriangle> out;
  if (fill.empty()) return out;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  const std::size_t mesh_count = geometry ? geometry->meshes.size() : 0;
  const double cut = level_elevation_ft + kRoomFillCutHeightFt;
  std::vector<FillTriangle> under;
  std::vector<Point3> placed;
  std::vector<CutSegment> segments;
  for (const std::int64_t id : candidates) {
    const auto found = model.elements.find(id);
    if (found == model.elements.end()) continue;
    const Element& element = found->second;
    const std::int64_t category = element_category_id(model, element);
    const bool cut_element = (element.ifc.size() >= 7 && element.ifc.starts_with("IFCWALL")) ||
                             category == kStructuralColumns || category == kColumns;
    const std::string* cls = record_class(model, id);
    // Bottom of the height band that counts. For a stair from 0 to 10 ft seen at level 10 it drops
    // to just under 0; left at 10, the band would miss the stair, and at exactly 0 the faces lying
    // flat at its foot would be skipped.
    double lower = level_elevation_ft;
    bool takes_part = false;
    if (cls && category == kGenericModel && *cls == "FamilyInstance") {
      takes_part = true;
    } else if (cls && category == kStairs && *cls == "StairsElement") {
      takes_part = true;
      // A stair arriving at this level from below is seen whole.
      if (std::abs(element.hi[2] - level_elevation_ft) <= kOneMmFt) lower = element.lo[2] - 1e-6;
    } else {
      // Generic models and stairs are not in the standing list, so without the class tested above
      // they take part only if they are cut as walls.
      takes_part = cut_element ||
                   std::ranges::find(kStandingCategories, category) != kStandingCategories.end();
    }
    // The comparisons are strict, so a floor whose top is exactly at the level is left out.
    if (!takes_part || !(lower < element.hi[2] && cut > element.lo[2])) continue;
    const std::array<double, 4> box{
        element.lo[0] * kMillimetresPerFoot, element.lo[1] * kMillimetresPerFoot,
        element.hi[0] * kMillimetresPerFoot, element.hi[1] * kMillimetresPerFoot};
    under.clear();
    for (const FillTriangle& t : fill)
      if (boxes_overlap(box, t.box)) under.push_back(t);
    if (under.empty()) continue;
    for (const MeshPlacement& part : element.parts) {
      // Without geometry the count is 0 and every part is skipped here, which keeps the null
      // `geometry` from being read below.
      if (part.mesh_index >= mesh_count) continue;
      const quelmar::GeometryMesh& mesh = geometry->meshes[part.mesh_index];
      const quelmar::Transform placement = quelmar::Transform::from_array(part.transform);
      const std::uint32_t vertices = mesh.vertex_count();
      placed.resize(vertices);
      for (std::uint32_t i = 0; i < vertices; ++i)
        placed[i] = placement.apply_point(
            {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
      // Marks where this mesh's pieces begin, so that they can be removed without touching those
      // of earlier meshes.
      const std::size_t before = out.size();
      segments.clear();
      for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::array<std::uint32_t, 3> corners{mesh.indices[t], mesh.indices[t + 1],
                                                   mesh.indices[t + 2]};
        if (std::ranges::any_of(corners, [&](std::uint32_t v) { return v >= vertices; })) continue;
        const std::array<Point3, 3> tri{placed[corners[0]], placed[corners[1]], placed[corners[2]]};
        if (!std::ranges::all_of(tri, [](const Point3& p) {
              return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
            }))
          continue;
        // A triangle lying flat at the lower height is dropped, while one lying flat at the cut
        // height is kept.
        if (std::ranges::all_of(tri, [&](const Point3& p) { return p[2] <= lower; }) ||
            std::ranges::all_of(tri, [&](const Point3& p) { return p[2] > cut; }))
          continue;
        // For a cut element a skipped triangle leaves a gap in the section, which may then not
        // close and cost the whole mesh its cover.
        if (!opaque_corners(mesh, geometry->materials, corners)) continue;
        if (cut_element) {
          std::array<PlanXY, 2> ends{};
          std::size_t n = 0;
          for (std::size_t e = 0; e < 3; ++e) {
            const Point3& p = tri[e];
            const Point3& q = tri[(e + 1) % 3];
            // A corner exactly on the plane counts as above it, so a triangle is crossed on either
            // no edge or two, and the division below never meets a level edge. An edge from 0 to
            // 10 ft cut at 3.937 gives s = 0.3937.
            if ((cut > p[2]) == (cut > q[2])) continue;
            const double s = (cut - p[2]) / (q[2] - p[2]);
            if (n < 2)
              ends[n] = {(p[0] + s * (q[0] - p[0])) * kMillimetresPerFoot,
                         (p[1] + s * (q[1] - p[1])) * kMillimetresPerFoot};
            ++n;
          }
          if (n == 2 && !(ends[0][0] == ends[1][0] && ends[0][1] == ends[1][1]))
            segments.push_back({ends[0], ends[1]});
          continue;
        }
        // Trimming a triangle by two planes leaves a convex outline of at most five corners, as
        // the fan in the clipping needs.
        const std::vector<Point3> slab =
            clip_height(clip_height({tri.begin(), tri.end()}, lower, true), cut, false);
        if (slab.size() < 3) continue;
        std::vector<PlanXY> plan;
        plan.reserve(slab.size());
        for (const Point3& p : slab)
          plan.push_back({p[0] * kMillimetresPerFoot, p[1] * kMillimetresPerFoot});
        // Upright faces project to a line and are dropped as slivers; top and bottom faces may
        // give pieces that overlap.
        clip_polygon_by_fill_triangles(plan, under, out);
      }
      // The section is filled once per mesh, after all its triangles, because only the full set of
      // segments can close.
      if (cut_element && !fill_cross_section(segments, under, out)) out.resize(before);
    }
  }
  return out;
}

}  // namespace dorvek::native_sheet
