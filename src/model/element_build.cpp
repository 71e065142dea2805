#include "src/model/element_build.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>

#include "quelmar/base/ascending_lookup.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/plan_axis.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/base/uninit_bytes.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/category_ifc_class.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "src/model/curtain_walls.hpp"

namespace dorvek {
namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The class the building element gives, in upper case: its own text where
// it is upper case already, as the conversion's classes are (the lasting
// texts of ifc_class_text, which copies share without counting).
quelmar::SharedText upper_class(const quelmar::SharedText& given) {
  if (std::ranges::none_of(given, [](char c) { return c >= 'a' && c <= 'z'; })) return given;
  std::string upper(given.view());
  for (char& c : upper) c = ascii_upper(c);
  return quelmar::ifc_class_text(upper);
}

// The building element that names each source element (the last of an id),
// for its IFC class and name: read while the building model lives, so that
// its texts are copied once, into the element built, and not into the index.
// A list by id rather than a hash map: on a large project the map's
// hundreds of thousands of nodes were made, and freed again, on one thread
// while the others waited.
struct IfcIndex {
  std::vector<std::pair<ElementId, const quelmar::BuildingElement*>> by_id;
};

// Asked by the ids of a run of entries, which mostly ascend.
using AscendingIndex = quelmar::AscendingLookup<decltype(IfcIndex::by_id)>;

IfcIndex index_building_elements(const quelmar::IfcModel& ifc) {
  // Each block's entities with an id (a walk down their properties), found
  // on the pool and then joined in the blocks' order: a list of every
  // entity's id, counted and read again on one thread, was a hundredth of a
  // second on a large project.
  using Block = decltype(IfcIndex::by_id);
  constexpr std::size_t kBlock = 1024;
  std::vector<Block> blocks((ifc.entities.size() + kBlock - 1) / kBlock);
  tbb::parallel_for(std::size_t{0}, blocks.size(), [&](std::size_t b) {
    const std::size_t end = std::min(ifc.entities.size(), (b + 1) * kBlock);
    for (std::size_t k = b * kBlock; k != end; ++k) {
      const auto* element = std::get_if<quelmar::BuildingElement>(&ifc.entities[k]);
      if (element == nullptr || !element->property_set) continue;
      for (const quelmar::Property& property : element->property_set->properties) {
        if (property.name != "ElementId") continue;
        if (const auto* id = std::get_if<quelmar::IntegerValue>(&property.value)) {
          blocks[b].emplace_back(id->value, element);
          break;
        }
      }
    }
  });
  IfcIndex index;
  std::size_t found = 0;
  for (const Block& block : blocks) found += block.size();
  index.by_id.reserve(found);
  for (const Block& block : blocks)
    index.by_id.insert(index.by_id.end(), block.begin(), block.end());
  blocks = {};
  // The entities come in id order, or in a few runs in id order (a large
  // project's list is two). They are put in order by id, and of one id by
  // their place in the model's list (where each entry points), which no two
  // share: of the entities of one id the last comes last, as a stable sort
  // by id would leave them. A few runs are merged, each run's entries
  // staying in their order, where a sort on the pool of the whole list was
  // a hundredth of a second on a large project; many are sorted on the pool.
  const auto by_id = [](const auto& a, const auto& b) { return a.first < b.first; };
  constexpr std::size_t kMergedRuns = 8;
  std::vector<std::size_t> run_ends;
  for (std::size_t k = 1; k < index.by_id.size() && run_ends.size() <= kMergedRuns; ++k)
    if (index.by_id[k].first < index.by_id[k - 1].first) run_ends.push_back(k);
  if (run_ends.size() > kMergedRuns) {
    tbb::parallel_sort(index.by_id.begin(), index.by_id.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : std::less<>()(a.second, b.second);
    });
  } else {
    run_ends.push_back(index.by_id.size());
    for (std::size_t r = 1; r < run_ends.size(); ++r)
      std::inplace_merge(index.by_id.begin(),
                         index.by_id.begin() + static_cast<std::ptrdiff_t>(run_ends[r - 1]),
                         index.by_id.begin() + static_cast<std::ptrdiff_t>(run_ends[r]), by_id);
  }
  // The last entity of each id stays, in the place of the first.
  auto kept = index.by_id.begin();
  for (auto at = index.by_id.begin(); at != index.by_id.end(); ++at) {
    if (kept != index.by_id.begin() && std::prev(kept)->first == at->first)
      std::prev(kept)->second = at->second;
    else
      *kept++ = *at;
  }
  index.by_id.erase(kept, index.by_id.end());
  return index;
}

std::optional<std::string_view> class_of_category(std::int64_t category) {
  if (category < std::numeric_limits<std::int32_t>::min() ||
      category > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  const auto name = quelmar::builtin_category_name(static_cast<std::int32_t>(category));
  if (!name) return std::nullopt;
  return quelmar::ifc_class_for_category(*name);
}

// The class of a category, a box proxy's where the table names none.
quelmar::SharedText class_or_proxy(std::int64_t category) {
  if (const auto c = class_of_category(category)) return quelmar::ifc_class_text(*c);
  return quelmar::proxy_class_text();
}

// The IFC class of a DirectShape of a built-in category. Lasting, as the
// classes of the category table are, so that every DirectShape of one class
// shares its text.
quelmar::SharedText direct_shape_class(std::int64_t category) {
  switch (category) {
    case -2001340: return quelmar::ifc_class_text("IFCSITE");                 // OST_Topography
    case -2000269: return quelmar::ifc_class_text("IFCBUILDINGELEMENTPART");  // OST_Parts
    case -2008044: return quelmar::ifc_class_text("IFCPIPESEGMENT");          // OST_PipeCurves
    case -2008000: return quelmar::ifc_class_text("IFCDUCTSEGMENT");          // OST_DuctCurves
    case -2009000: return quelmar::ifc_class_text("IFCREINFORCINGBAR");       // OST_Rebar
    case -2008130: return quelmar::ifc_class_text("IFCCABLECARRIERSEGMENT");  // OST_CableTray
    case -2009030: return quelmar::ifc_class_text("IFCELEMENTASSEMBLY");  // OST_StructConnections
    case -2009016: return quelmar::ifc_class_text("IFCREINFORCINGMESH");  // OST_FabricReinforcement
    default: return class_or_proxy(category);
  }
}

std::optional<std::string_view> catalog_name(const quelmar::ModelGeometry& catalog, ElementId id) {
  const std::string* name = quelmar::find_name(catalog, id);
  if (name == nullptr) return std::nullopt;
  return *name;
}

// `elsewhere`: what a read of some partitions only did not meet.
std::optional<ElementId> type_of(const quelmar::ElementInfo& info,
                                 const quelmar::ModelGeometry& catalog,
                                 const quelmar::ModelGeometry* elsewhere) {
  const auto is_type = [&](ElementId id) {
    return catalog.types.contains(id) || (elsewhere != nullptr && elsewhere->types.contains(id));
  };
  const auto is_named = [&](ElementId id) {
    return quelmar::find_name(catalog, id) ||
           (elsewhere != nullptr && quelmar::find_name(*elsewhere, id));
  };
  const auto is_level = [&](ElementId id) {
    return quelmar::find_level_elevation(catalog, id) ||
           (elsewhere != nullptr && quelmar::find_level_elevation(*elsewhere, id));
  };
  for (const auto& [field, target] : info.refs)
    if (std::string_view(field) == "m_masterSymbolId") return target;
  for (const auto& [field, target] : info.refs)
    if (is_type(target) && is_named(target)) return target;
  for (const auto& [field, target] : info.refs)
    if (is_type(target)) return target;
  for (const auto& [field, target] : info.refs)
    if (is_named(target) && !is_level(target)) return target;
  return std::nullopt;
}

// A mesh vertex placed by a part's stored transform, in the very order of
// Transform::apply_point (so the same bits), without making the transform
// first: every wall's vertices and every part's box corners are placed at
// open, and a call for each was a third of the wall line's instructions.
Point3d placed_point(const std::array<double, 12>& t, double x, double y, double z) {
  Point3d p;
  for (int i = 0; i < 3; ++i) {
    p[i] = x * t[i] + y * t[3 + i] + z * t[6 + i];
    p[i] += t[9 + i];
  }
  return p;
}

// The element's placed mesh vertices, into `points` (cleared first). Every
// wall of the model asks once: the caller's list is its thread's own, kept
// from wall to wall, and sized once for all the parts, where a list of its
// own grown by doubling was six allocations a wall, half of the wall line.
void placed_vertices(const Element& element, const quelmar::ModelGeometry& catalog,
                     std::vector<Point3d>& points) {
  points.clear();
  std::size_t count = 0;
  for (const MeshPlacement& part : element.parts)
    if (part.mesh_index < catalog.meshes.size())
      count += catalog.meshes[part.mesh_index].positions.size() / 3;
  points.resize(count);
  Point3d* out = points.data();
  for (const MeshPlacement& part : element.parts) {
    if (part.mesh_index >= catalog.meshes.size()) continue;
    const auto& positions = catalog.meshes[part.mesh_index].positions;
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
      *out++ = placed_point(part.transform, positions[i], positions[i + 1], positions[i + 2]);
  }
}

double plan_length(double x, double y) { return std::sqrt(x * x + y * y); }

std::optional<double> double_param(const Element& element, std::int64_t param) {
  for (const auto& [id, value] : element.params)
    if (id == param)
      if (const auto* d = std::get_if<ParamValue::Double>(&value.value)) return d->value;
  return std::nullopt;
}

// The base of a wall with a stored axis: its level's elevation plus its base
// offset when that agrees with the bottom of the mesh, else the mesh bottom.
double wall_base_height(const Element& wall, const quelmar::ModelGeometry& catalog) {
  const double bottom = wall.lo[2];
  if (!wall.level || !catalog.host_level_ids.contains(*wall.level)) return bottom;
  const auto elevation = quelmar::find_level_elevation(catalog, *wall.level);
  if (!elevation) return bottom;
  const auto offset = double_param(wall, kWallBaseOffsetParam);
  if (!offset) return bottom;
  const double candidate = *elevation + *offset;
  const double tolerance =
      std::min(std::max(std::abs(candidate), 1.0) * std::ldexp(1.0, -22), 0.004);
  if (std::isfinite(candidate) && std::abs(candidate - bottom) <= tolerance) return candidate;
  return bottom;
}

// Two doubles side by side: a plan point's x and y, or one coordinate of two
// vertices.
using PlanLanes = double __attribute__((vector_size(16)));

// The spread across the axis of the placed vertices of a wall's parts: how
// far the greatest offset from the axis lies from the least.
//
// Two vertices side by side, one in each lane, each worked out in the very
// order of placed_point (the same bits): the plan x of both, then their plan
// y, then their offsets. Every vertex of every wall is placed at open: placed
// one coordinate after another, the walls' lines of a large project took a
// sixth more instructions, and one vertex at a time, each plan point took a
// conversion and a broadcast of each coordinate and a sum across its lanes,
// half of the vertex's instructions.
// Each lane keeps its own least and greatest offset, and a part's odd last
// vertex a pair of its own, each the first met of equal ones as std::min and
// std::max keep it. Their least and greatest are then those of the vertices
// one by one, but for the sign of a zero, which would take the order of the
// vertices to tell; and that sign does not change the spread: a zero less or
// more than any other value gives the same difference whatever its sign, and
// where every offset is a zero, the least and the greatest are the first
// pair's (or odd vertex's) first, the same zero, as one by one.
double spread_across(const Element& wall, const quelmar::ModelGeometry& catalog, PlanLanes start,
                     PlanLanes normal) {
  // Two floats side by side, widened in one step where the processor has
  // one for it: converted one at a time, the two conversions and their
  // joining were a third of a pair's instructions.
  const auto pair_at = [](const float* at) -> PlanLanes {
#if defined(__SSE2__)
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
#else
    using FloatPair = float __attribute__((vector_size(8)));
    FloatPair two;
    std::memcpy(&two, at, sizeof two);
    return __builtin_convertvector(two, PlanLanes);
#endif
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  PlanLanes low = {inf, inf}, high = {-inf, -inf};
  double odd_low = inf, odd_high = -inf;
  for (const MeshPlacement& part : wall.parts) {
    if (part.mesh_index >= catalog.meshes.size()) continue;
    const auto& t = part.transform;
    const auto& positions = catalog.meshes[part.mesh_index].positions;
    const std::size_t vertices = positions.size() / 3;
    const float* at = positions.data();
    // A vertex's offset from the axis, of two vertices (one in each lane)
    // or of the odd last one: one text, so the lanes and the odd vertex
    // cannot part in the order of their sums.
    const auto offset_of = [&t, start, normal](auto x, auto y, auto z) {
      auto plan_x = x * t[0] + y * t[3];
      plan_x += z * t[6];
      plan_x += t[9];
      auto plan_y = x * t[1] + y * t[4];
      plan_y += z * t[7];
      plan_y += t[10];
      return (plan_x - start[0]) * normal[0] + (plan_y - start[1]) * normal[1];
    };
    std::size_t v = 0;
    for (; v + 1 < vertices; v += 2, at += 6) {
      // x0 y0 | z0 x1 | y1 z1
      const PlanLanes first = pair_at(at), middle = pair_at(at + 2), last = pair_at(at + 4);
      const PlanLanes x = __builtin_shufflevector(first, middle, 0, 3);
      const PlanLanes y = __builtin_shufflevector(first, last, 1, 2);
      const PlanLanes z = __builtin_shufflevector(middle, last, 0, 3);
      const PlanLanes offset = offset_of(x, y, z);
      low = offset < low ? offset : low;
      high = high < offset ? offset : high;
    }
    if (v < vertices) {
      const double offset = offset_of(double{at[0]}, double{at[1]}, double{at[2]});
      odd_low = std::min(odd_low, offset);
      odd_high = std::max(odd_high, offset);
    }
  }
  return std::max({high[0], high[1], odd_high}) - std::min({low[0], low[1], odd_low});
}

// The boxes of the catalogue's meshes, and for each whether it is the box of
// every vertex of its mesh, all of them finite (empty where that is not
// known: then no spread is taken from the boxes).
struct MeshBoxFacts {
  std::span<const MeshBox> boxes;
  std::span<const std::uint8_t> whole;
};

// `spread_across` for an axis along x or y (its normal exactly (±0, ±1) or
// (±1, ±0)) of parts that a translation alone places, from their meshes'
// boxes rather than from every vertex: nearly every wall of a project runs
// along x or y and stands where its meshes are, and the walk over its
// vertices was most of its line, while its boxes are at hand. None where
// that does not hold, or where a box is not known to be of finite vertices.
//
// The same bits: placed by a translation, each vertex's offset from the
// axis is its own coordinate across the axis plus the translation, less the
// axis' start, times ±1, plus a zero (the other coordinate's product by the
// normal's zero); every one of those steps is rounded, and rounding never
// reverses an order, so the greatest and the least offset are those of the
// greatest and the least coordinate, the box's own. Times -1 swaps the two
// and negates both, which leaves their difference as it was. The zeros'
// signs change no difference but that of two zeros, which the walk gives
// as +0 (its least and greatest are then one same zero). Every value stays
// within the plan bound, so no sum overflows into a product of infinity by
// zero.
std::optional<double> spread_across_boxes(const Element& wall,
                                          const quelmar::ModelGeometry& catalog,
                                          const MeshBoxFacts& facts, PlanLanes start,
                                          PlanLanes normal) {
  if (facts.whole.empty()) return std::nullopt;
  // The coordinate the offsets follow: the one the normal runs along.
  const std::optional<int> normal_axis = quelmar::plan_axis_of(normal[0], normal[1]);
  if (!normal_axis) return std::nullopt;
  const int across = *normal_axis;
  const auto bounded = [](double v) { return quelmar::within_plan_bound(v); };
  if (!bounded(start[0]) || !bounded(start[1])) return std::nullopt;
  constexpr double inf = std::numeric_limits<double>::infinity();
  double high = -inf, low = inf;
  for (const MeshPlacement& part : wall.parts) {
    if (part.mesh_index >= catalog.meshes.size()) continue;
    if (part.mesh_index >= facts.boxes.size() || part.mesh_index >= facts.whole.size() ||
        facts.whole[part.mesh_index] == 0)
      return std::nullopt;
    const auto& t = part.transform;
    if (!(t[0] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 0 && t[4] == 1 && t[5] == 0 && t[6] == 0 &&
          t[7] == 0 && t[8] == 1 && bounded(t[9]) && bounded(t[10])))
      return std::nullopt;
    const MeshBox& box = facts.boxes[part.mesh_index];
    // A mesh without a vertex places nothing.
    if (!(box[across] <= box[3 + across])) continue;
    const double shift = t[9 + across];
    const double from = start[across];
    high = std::max(high, (double{box[3 + across]} + shift) - from);
    low = std::min(low, (double{box[across]} + shift) - from);
  }
  if (!(low <= high)) return std::nullopt;
  const double spread = high - low;
  return spread == 0 ? 0.0 : spread;
}

// The thickness is the spread of the placed vertices across the axis, each
// met as it is placed: the wall's height comes from its box, so neither a
// vertex's height nor a list of the vertices is needed (most walls have a
// stored axis, and the list's writing and reading were half the wall line).
std::optional<WallLine> wall_line_along_axis(const Element& wall,
                                             const std::array<std::array<double, 3>, 2>& axis,
                                             const quelmar::ModelGeometry& catalog,
                                             const MeshBoxFacts& boxes) {
  const double dx = axis[1][0] - axis[0][0];
  const double dy = axis[1][1] - axis[0][1];
  const double length = plan_length(dx, dy);
  const PlanLanes normal = {-dy / length, dx / length};
  const PlanLanes start = {axis[0][0], axis[0][1]};
  const std::optional<double> from_boxes = spread_across_boxes(wall, catalog, boxes, start, normal);
  const double thickness = from_boxes ? *from_boxes : spread_across(wall, catalog, start, normal);
  const double base = wall_base_height(wall, catalog);
  return WallLine{
      {axis[0][0], axis[0][1], base}, {axis[1][0], axis[1][1], base}, wall.hi[2] - base, thickness};
}

// The direction of a wall without a stored axis: the long side of a plan
// rectangle when the vertices make one, else the main axis of their spread.
std::array<double, 2> wall_direction(const std::vector<Point3d>& points) {
  constexpr double kSamePoint = 0.00001;
  // At most five distinct plan points are told apart (a fifth ends the
  // search): they are held in place rather than in a list of their own.
  std::array<std::array<double, 2>, 5> distinct{};
  distinct[0] = {points[0][0], points[0][1]};
  std::size_t found = 1;
  for (const Point3d& p : points) {
    const bool seen = std::any_of(distinct.begin(), distinct.begin() + found, [&](const auto& q) {
      return plan_length(p[0] - q[0], p[1] - q[1]) < kSamePoint;
    });
    if (!seen) distinct[found++] = {p[0], p[1]};
    if (found > 4) break;
  }
  if (found == 4) {
    std::array<std::array<double, 2>, 3> offsets;
    for (int i = 0; i < 3; ++i)
      offsets[i] = {distinct[i + 1][0] - distinct[0][0], distinct[i + 1][1] - distinct[0][1]};
    std::sort(offsets.begin(), offsets.end(), [](const auto& u, const auto& v) {
      return plan_length(u[0], u[1]) < plan_length(v[0], v[1]);
    });
    const auto& [a, b, c] = offsets;
    const double la = plan_length(a[0], a[1]);
    const double lb = plan_length(b[0], b[1]);
    const double closing = plan_length(a[0] + b[0] - c[0], a[1] + b[1] - c[1]);
    const double dot = a[0] * b[0] + a[1] * b[1];
    if (closing <= 0.0001 && std::abs(dot) <= 0.0001 * la * lb && lb > 0)
      return {b[0] / lb, b[1] / lb};
  }
  double cx = 0, cy = 0;
  for (const Point3d& p : points) {
    cx += p[0];
    cy += p[1];
  }
  cx /= static_cast<double>(points.size());
  cy /= static_cast<double>(points.size());
  double sxx = 0, syy = 0, sxy = 0;
  for (const Point3d& p : points) {
    sxx += (p[0] - cx) * (p[0] - cx);
    syy += (p[1] - cy) * (p[1] - cy);
    sxy += (p[0] - cx) * (p[1] - cy);
  }
  const double d = sxx - syy;
  if (std::abs(sxy) <= 1e-9 && std::abs(d) <= 1e-9) return {1, 0};
  const double g = std::sqrt(d * d + 4 * sxy * sxy);
  std::array<double, 2> dir = d >= 0 ? std::array{d + g, 2 * sxy} : std::array{2 * sxy, g - d};
  double length = plan_length(dir[0], dir[1]);
  if (!(length > 1e-12)) length = 1e-12;
  return {dir[0] / length, dir[1] / length};
}

std::optional<WallLine> wall_line_from_mesh(const std::vector<Point3d>& points) {
  auto dir = wall_direction(points);
  auto extent = [&](const std::array<double, 2>& u) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Point3d& p : points) {
      const double t = u[0] * p[0] + u[1] * p[1];
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    return std::pair{lo, hi};
  };
  std::array<double, 2> across{-dir[1], dir[0]};
  auto along_range = extent(dir);
  auto across_range = extent(across);
  if (across_range.second - across_range.first > along_range.second - along_range.first) {
    std::swap(dir, across);
    std::swap(along_range, across_range);
  }
  if (!(along_range.second - along_range.first >= 0.05)) return std::nullopt;
  double z_low = std::numeric_limits<double>::infinity(), z_high = -z_low;
  for (const Point3d& p : points) {
    z_low = std::min(z_low, p[2]);
    z_high = std::max(z_high, p[2]);
  }
  const double middle = (across_range.first + across_range.second) / 2;
  auto at = [&](double t) -> Point3d {
    return {dir[0] * t + across[0] * middle, dir[1] * t + across[1] * middle, z_low};
  };
  return WallLine{at(along_range.first), at(along_range.second), z_high - z_low,
                  across_range.second - across_range.first};
}

std::optional<WallLine> derive_wall_line(const Element& wall, const quelmar::ElementInfo* info,
                                         const quelmar::ModelGeometry& catalog,
                                         const MeshBoxFacts& boxes) {
  // The room a wall of this many vertices leaves with its thread: a wall of
  // more gives its room back, which would otherwise stay for as long as the
  // thread does.
  constexpr std::size_t kKeptVertices = std::size_t{1} << 14;
  std::size_t vertices = 0;
  for (const MeshPlacement& part : wall.parts)
    if (part.mesh_index < catalog.meshes.size())
      vertices += catalog.meshes[part.mesh_index].positions.size() / 3;
  if (vertices < 4) return std::nullopt;
  const auto* axis = info != nullptr && info->wall_axis ? &*info->wall_axis : nullptr;
  const double length =
      axis ? plan_length((*axis)[1][0] - (*axis)[0][0], (*axis)[1][1] - (*axis)[0][1]) : 0;
  // A zero or broken axis cannot give a normal; the mesh still gives a line.
  if (axis && std::isfinite(length) && length > 0)
    return wall_line_along_axis(wall, *axis, catalog, boxes);
  thread_local std::vector<Point3d> points;
  placed_vertices(wall, catalog, points);
  std::optional<WallLine> line = wall_line_from_mesh(points);
  if (points.capacity() > kKeptVertices) points = std::vector<Point3d>();
  return line;
}

// What an element's references give its build: its type (`type_of`) and,
// for a wall, the level it reaches up to (none below 1).
struct RefsFacts {
  std::optional<ElementId> type;
  std::optional<ElementId> up_to_level;
};

RefsFacts refs_facts(const quelmar::ElementInfo& info, const quelmar::ModelGeometry& catalog,
                     const quelmar::ModelGeometry* elsewhere) {
  RefsFacts facts{type_of(info, catalog, elsewhere), std::nullopt};
  for (const auto& [field, target] : info.refs)
    if (std::string_view(field) == "m_upToLevelId" && target >= 1) {
      facts.up_to_level = target;
      break;
    }
  return facts;
}

// `refs_facts` of the last few lists of references met, by the list's own
// record: what they give depends on their items alone, and the elements of
// one type and level mostly share one list (the document's facts share
// alike lists), so each list is read once for a run of its holders, where
// each element's own walk looked its targets up in the catalogue's trees,
// a few waits on the memory per element.
class RefsFactsMemo {
 public:
  const RefsFacts& of(const quelmar::ElementInfo& info, const quelmar::ModelGeometry& catalog,
                      const quelmar::ModelGeometry* elsewhere) {
    const void* const key = &info.refs.items();
    for (const Known& known : known_)
      if (known.key == key) return known.facts;
    Known& replaced = known_[next_];
    next_ = (next_ + 1) % known_.size();
    replaced = {key, refs_facts(info, catalog, elsewhere)};
    return replaced.facts;
  }

 private:
  struct Known {
    const void* key = nullptr;
    RefsFacts facts;
  };
  std::array<Known, 4> known_{};
  std::size_t next_ = 0;
};

// The element's parameters are shared with the document's facts until
// written: a value already there as given is left alone, not copied.
void set_param(Element& element, std::int64_t param, ParamValue value) {
  const auto held =
      std::ranges::find(element.params, param, &quelmar::ParamList::value_type::first);
  if (held == element.params.end()) {
    element.params.emplace_back(param, std::move(value));
  } else if (!(held->second == value)) {
    const auto at = held - element.params.begin();
    element.params.edit()[at].second = std::move(value);
  }
}

// Plain data without initializers of its own, so that a list of a large
// project's entries is written on the pool before any thread touches it.
// What kind of entry it is, its place in the list tells (`EntryKinds`):
// two flags beside the id and the parts made each entry a half larger, and
// the list is held to the end of the build, at its peak.
struct Entry {
  ElementId id;
  const std::vector<quelmar::MeshInstance>* parts;
};

// Where the entries of each kind begin in the list: the placed elements
// come first, then the curtain walls, whose parts are their panels' and
// mullions' meshes, then the elements of the historical map.
struct EntryKinds {
  std::size_t curtain_walls = 0;
  std::size_t historical = 0;

  bool curtain_wall(std::size_t at) const { return at >= curtain_walls && at < historical; }
  bool from_historical_map(std::size_t at) const { return at >= historical; }
};

// What the build of an element tells besides the element, which it writes
// in place: into the map node that keeps it, where a whole element built
// beside and moved in was a move and a destruction more per element.
struct Built {
  bool historical = false;
  bool pinned = false;
  bool carries_app_data = false;
};

// The ids of no held types, for a catalogue that holds none.
const std::vector<std::int64_t>& no_held_types() {
  static const std::vector<std::int64_t> none;
  return none;
}

// The catalogue's facts of the entries one run builds, asked in the entries'
// order: mostly ascending ids, so each fact is a few steps on from the last.
struct EntryFacts {
  explicit EntryFacts(const ElementSources& sources)
      : catalog(sources.catalog),
        infos(catalog.infos),
        classes(catalog.classes),
        names(catalog.names),
        held(catalog.held_types ? catalog.held_types->ids() : no_held_types()),
        movable(catalog.movable),
        categories(catalog.element_categories),
        historical(sources.historical_parts) {}

  const quelmar::ElementInfo* info(ElementId id) {
    if (const quelmar::ElementInfo* record = infos.find(id)) return record;
    // Not among the element records: perhaps a held type's (the records
    // are not searched again).
    return quelmar::find_held_info(catalog, id);
  }
  // Whether the catalogue may name `id` (`find_name` may give a name): in
  // its names, or a held type, which is not read here.
  bool may_be_named(ElementId id) { return names.contains(id) || held.contains(id); }

  const quelmar::ModelGeometry& catalog;
  quelmar::AscendingLookup<decltype(quelmar::ModelGeometry::infos)> infos;
  quelmar::AscendingLookup<decltype(quelmar::ModelGeometry::classes)> classes;
  quelmar::AscendingLookup<decltype(quelmar::ModelGeometry::names)> names;
  // The held types' ids, stepped along as the names are: asked for every
  // entry, a search of them from the start for each was more than the class
  // lookup it spares.
  quelmar::AscendingLookup<std::vector<std::int64_t>> held;
  quelmar::AscendingLookup<decltype(quelmar::ModelGeometry::movable)> movable;
  quelmar::AscendingLookup<decltype(quelmar::ModelGeometry::element_categories)> categories;
  quelmar::AscendingLookup<std::remove_cvref_t<decltype(ElementSources::historical_parts)>>
      historical;
  RefsFactsMemo refs;
};

// What the tables hold of one entry, looked up for a whole run before any
// of its entries is built. Each lookup is a step along a tree whose nodes
// lie wherever the scan made them, a wait on the memory nearly every time:
// between two builds the steps of one entry waited one after another, and
// taken in a loop of their own the tables' steps wait side by side.
struct EntryLookups {
  const quelmar::BuildingElement* named = nullptr;
  const quelmar::ElementInfo* info = nullptr;
  const std::array<double, 4>* movable = nullptr;
  // The catalogue's name of a DirectShape (by its class) it names; null for
  // any other element, which keeps the name it has.
  const std::string* catalogue_name = nullptr;
  bool historical = false;
  bool curtain_wall = false;
};

// `at`: the entry's place in the list of every entry.
EntryLookups look_up(const Entry& entry, std::size_t at, const EntryKinds& kinds,
                     AscendingIndex& index, EntryFacts& facts) {
  EntryLookups found;
  if (const quelmar::BuildingElement* const* named = index.find(entry.id)) found.named = *named;
  found.historical = kinds.from_historical_map(at) || facts.historical.contains(entry.id);
  found.curtain_wall = kinds.curtain_wall(at);
  // A DirectShape's class only gives it the catalogue's name: the class of
  // an element the catalogue does not name is not looked up. A table of one
  // class per element with graphics, walked for every entry, was a third of
  // the lookups' steps along trees, each a wait on the memory.
  if (facts.may_be_named(entry.id)) {
    if (const std::string* cls = facts.classes.find(entry.id); cls && *cls == "DirectShape")
      found.catalogue_name = quelmar::find_name(facts.catalog, entry.id);
  }
  found.info = facts.info(entry.id);
  found.movable = facts.movable.find(entry.id);
  return found;
}

// The lookups of a run's entries, in a few slices of the run walked side by
// side, each with lookups of its own: along one tree, each step waits on the
// node before it (a project's record facts lie scattered, and a walk of them
// alone was a wait on the memory at nearly every node), while the steps of
// the slices do not wait on one another. `first`: the place of the run's
// first entry in the list of every entry.
std::vector<EntryLookups> look_up_run(std::span<const Entry> entries, std::size_t first,
                                      const EntryKinds& kinds, const IfcIndex& index,
                                      const ElementSources& sources) {
  // A slice's first lookups search its tables from the top: a run of a
  // small project (a few entries) is looked up in one slice.
  constexpr std::size_t kSlices = 4, kLeastPerSlice = 64;
  const std::size_t slices = std::clamp<std::size_t>(entries.size() / kLeastPerSlice, 1, kSlices);
  std::vector<EntryLookups> found(entries.size());
  const std::size_t per_slice = (entries.size() + slices - 1) / slices;
  struct Walk {
    explicit Walk(const IfcIndex& index, const ElementSources& sources)
        : named(index.by_id), facts(sources) {}
    AscendingIndex named;
    EntryFacts facts;
  };
  std::array<std::optional<Walk>, kSlices> walks;
  for (std::size_t slice = 0; slice < slices; ++slice) walks[slice].emplace(index, sources);
  for (std::size_t k = 0; k < per_slice; ++k)
    for (std::size_t slice = 0; slice < slices; ++slice)
      if (const std::size_t at = slice * per_slice + k; at < entries.size())
        found[at] =
            look_up(entries[at], first + at, kinds, walks[slice]->named, walks[slice]->facts);
  return found;
}

// `e` is a fresh element.
Built build_one(const Entry& entry, const EntryLookups& found, const ElementSources& sources,
                const MeshBoxFacts& boxes, bool derive_classes, EntryFacts& facts, Element& e) {
  const quelmar::ModelGeometry& catalog = sources.catalog;
  Built built;
  e.id = entry.id;
  if (const quelmar::BuildingElement* named = found.named) {
    e.ifc = upper_class(named->ifc_type);
    e.name = named->name;
  } else if (derive_classes) {
    // Without a building model (its conversion was not available) the
    // element's category still says what it is.
    if (const std::int64_t* category = facts.categories.find(entry.id))
      e.ifc = class_or_proxy(*category);
    e.name = std::string(catalog_name(catalog, entry.id).value_or(""));
  }
  built.historical = found.historical;
  if (built.historical) {
    e.name = std::string(catalog_name(catalog, entry.id).value_or(""));
    const auto category = sources.historical_categories.find(entry.id);
    e.ifc = category == sources.historical_categories.end() ? quelmar::proxy_class_text()
                                                            : class_or_proxy(category->second);
  }
  if (found.catalogue_name != nullptr) e.name = *found.catalogue_name;
  // A curtain wall is of the Walls category whatever the building model
  // made of its record (a box proxy, or nothing where it met no triangles).
  if (found.curtain_wall && !e.ifc.starts_with("IFCWALL"))
    e.ifc = quelmar::ifc_class_text("IFCWALL");
  const quelmar::ElementInfo* info = found.info;
  if (info != nullptr && info->direct_shape_category())
    e.ifc = direct_shape_class(*info->direct_shape_category());
  if (info != nullptr) e.level = info->level;
  built.pinned = info != nullptr && info->pinned.value_or(false);
  built.carries_app_data = info != nullptr && info->direct_shape_app_data().has_value();
  e.parts.reserve(entry.parts->size());
  for (const quelmar::MeshInstance& part : *entry.parts)
    e.parts.push_back({part.mesh_index, part.transform.to_array()});
  if (info != nullptr && info->direct_shape_anchor()) {
    const auto& a = *info->direct_shape_anchor();
    e.insert = std::array<double, 4>{a[0], a[1], a[2], 0};
  } else if (found.movable != nullptr) {
    e.insert = *found.movable;
  }
  RefsFacts refs;
  if (info != nullptr) {
    e.params = info->params;
    refs = facts.refs.of(*info, catalog, sources.types_elsewhere);
    e.type_id = refs.type;
  }
  std::tie(e.lo, e.hi) = element_bounds_from_parts(e.parts, sources.mesh_boxes);
  if (built.historical) return built;
  // A curtain wall whose record was not read has no axis to trust: its
  // members' spread is no wall line.
  if (found.curtain_wall && info == nullptr) return built;
  if (e.ifc.starts_with("IFCWALL") && (info == nullptr || !info->direct_shape_category())) {
    if (refs.up_to_level)
      set_param(e, kWallHeightTypeParam, ParamValue{ParamValue::Id{*refs.up_to_level}});
    e.wall_line = derive_wall_line(e, info, catalog, boxes);
  }
  return built;
}

// The lines of `size` bytes from `at` asked of the memory, `write` when the
// build writes them (a shared list's count of holders). Walked by whole
// lines from the one `at` lies in, so that a start within a line leaves
// none of the range out. The hint's kind must be a constant, hence the two
// calls.
void prefetch_bytes(const void* at, std::size_t size, bool write = false) {
  if (size == 0) return;
  constexpr std::uintptr_t kLine = 64;
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t last = start + size - 1;
  for (std::uintptr_t line = start & ~(kLine - 1); line <= last; line += kLine) {
    const auto* address = reinterpret_cast<const void*>(line);
    if (write)
      __builtin_prefetch(address, 1);
    else
      __builtin_prefetch(address);
  }
}

// The first lines of a mesh's positions asked of the memory ahead of their
// use: the meshes lie wherever the scan made them, and a walk from one to
// the next waited on each one's first line (the hardware's own prefetch
// follows a run of lines only once it has begun).
void prefetch_positions(const quelmar::GeometryMesh& mesh) {
  constexpr std::size_t kFirstBytes = 8 * 64;
  prefetch_bytes(mesh.positions.data(),
                 std::min(mesh.positions.size() * sizeof(float), kFirstBytes));
}

// The bytes of `record` up to the end of its `member`.
template <class Record, class Member>
std::size_t bytes_through(const Record* record, const Member* member) {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(member + 1) -
                                  reinterpret_cast<const char*>(record));
}

// What the build of an entry reads first, asked of the memory some entries
// ahead of its build, in steps that each follow what an earlier step asked
// for: the list of its parts (its address is known without a read), then
// the parts themselves, then each part's mesh box and mesh record, the
// entry's record facts and its building element, and last the first
// part's positions (a wall's line reads them all), the building element's
// texts and the shared lists the element takes from its facts. All lie
// wherever the scan and the finish made them, and one entry's build after
// another waited on each in turn: the first read of an entry's parts was a
// third of the entry's own time, the first read of a wall's positions two
// thirds of its line's. A wall along x or y, whose thickness its meshes'
// boxes give where they are known whole (`boxes_whole`), reads none of its
// positions: they are not asked for (on a large project, most of what the
// build asked of the memory).
// `next` is the entry to be built next; before the first build, 0 asks the
// first steps of the first entries.
void prefetch_entry_parts(std::span<const Entry> entries, std::span<const EntryLookups> found,
                          std::size_t next, const ElementSources& sources, bool boxes_whole) {
  constexpr std::size_t kListAhead = 8, kPartsAhead = 4, kFactsAhead = 4, kMeshesAhead = 2,
                        kDataAhead = 1;
  const auto first_mesh = [&](std::size_t at) -> std::optional<std::uint32_t> {
    if (at >= entries.size() || entries[at].parts->empty()) return std::nullopt;
    return entries[at].parts->front().mesh_index;
  };
  const auto ask_list = [&](std::size_t at) {
    if (at < entries.size()) __builtin_prefetch(entries[at].parts);
  };
  const auto ask_parts = [&](std::size_t at) {
    if (at < entries.size() && !entries[at].parts->empty())
      __builtin_prefetch(entries[at].parts->data());
  };
  // The facts' addresses were looked up before the run's builds: no read
  // waits for them.
  const auto ask_facts = [&](std::size_t at) {
    if (at >= entries.size()) return;
    if (const quelmar::ElementInfo* info = found[at].info)
      prefetch_bytes(info, bytes_through(info, &info->params));
    if (const quelmar::BuildingElement* named = found[at].named)
      prefetch_bytes(named, bytes_through(named, &named->name));
  };
  const auto ask_meshes = [&](std::size_t at) {
    const auto index = first_mesh(at);
    if (!index) return;
    if (*index < sources.mesh_boxes.size()) __builtin_prefetch(&sources.mesh_boxes[*index]);
    if (*index < sources.catalog.meshes.size()) __builtin_prefetch(&sources.catalog.meshes[*index]);
  };
  const auto ask_data = [&](std::size_t at) {
    if (at >= entries.size()) return;
    if (const quelmar::ElementInfo* info = found[at].info) {
      // The lists' records, not their items: the address of a list's
      // record is in the facts, the record itself is not read here.
      prefetch_bytes(&info->params.items(), 1, true);
      prefetch_bytes(&info->refs.items(), 1);
    }
    if (const quelmar::BuildingElement* named = found[at].named) {
      prefetch_bytes(named->ifc_type.data(), named->ifc_type.size());
      // The name's shared record, whose count the element's copy writes;
      // its text is not read.
      prefetch_bytes(&named->name.str(), 1, true);
    }
    const quelmar::ElementInfo* info = found[at].info;
    if (boxes_whole && info != nullptr && info->wall_axis) {
      const auto& [from, to] = *info->wall_axis;
      if (from[0] == to[0] || from[1] == to[1]) return;
    }
    const auto index = first_mesh(at);
    if (index && *index < sources.catalog.meshes.size())
      prefetch_positions(sources.catalog.meshes[*index]);
  };
  if (next == 0) {
    for (std::size_t at = 0; at < kListAhead; ++at) ask_list(at);
    for (std::size_t at = 0; at < kPartsAhead; ++at) ask_parts(at);
    for (std::size_t at = 0; at < kFactsAhead; ++at) ask_facts(at);
    for (std::size_t at = 0; at < kMeshesAhead; ++at) ask_meshes(at);
    for (std::size_t at = 0; at < kDataAhead; ++at) ask_data(at);
    return;
  }
  ask_list(next + kListAhead - 1);
  ask_parts(next + kPartsAhead - 1);
  ask_facts(next + kFactsAhead - 1);
  ask_meshes(next + kMeshesAhead - 1);
  ask_data(next + kDataAhead - 1);
}

}  // namespace

namespace {

// `mesh_box`, telling `all_finite` whether every coordinate of the mesh's
// whole vertices is finite: the box of such a mesh is the box of each of
// its vertices, which no other is (its walk passes over a coordinate that
// is no number). Both from one walk over the vertices, where a test of
// their finiteness after the box read every vertex again.
MeshBox mesh_box_telling_finite(const quelmar::GeometryMesh& mesh, bool& all_finite) {
  // Running bounds held apart rather than in the box: the compiler keeps
  // them in registers. The finiteness is gathered in the same way, without
  // a branch.
  constexpr float inf = std::numeric_limits<float>::infinity();
  float lo_x = inf, lo_y = inf, lo_z = inf, hi_x = -inf, hi_y = -inf, hi_z = -inf;
  unsigned finite = 1;
  const auto& positions = mesh.positions;
  for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
    const float x = positions[i], y = positions[i + 1], z = positions[i + 2];
    finite &= unsigned{std::isfinite(x)} & unsigned{std::isfinite(y)} & unsigned{std::isfinite(z)};
    lo_x = std::min(lo_x, x);
    hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y);
    hi_y = std::max(hi_y, y);
    lo_z = std::min(lo_z, z);
    hi_z = std::max(hi_z, z);
  }
  all_finite = finite != 0;
  return {lo_x, lo_y, lo_z, hi_x, hi_y, hi_z};
}

}  // namespace

MeshBox mesh_box(const quelmar::GeometryMesh& mesh) {
  bool all_finite = false;
  return mesh_box_telling_finite(mesh, all_finite);
}

std::vector<MeshBox> compute_mesh_boxes(std::span<const quelmar::GeometryMesh> meshes) {
  return compute_mesh_boxes(meshes, {});
}

namespace {

// `compute_mesh_boxes`, and beside each box whether it is of finite
// vertices alone (`MeshBoxFacts::whole`). A known box is: the building
// model's conversion keeps one only for a mesh whose every coordinate is
// finite.
struct MeshBoxList {
  std::vector<MeshBox> boxes;
  std::vector<std::uint8_t> whole;
};

MeshBoxList mesh_boxes_and_wholeness(std::span<const quelmar::GeometryMesh> meshes,
                                     std::span<const std::optional<MeshBox>> known) {
  MeshBoxList out;
  out.boxes.resize(meshes.size());
  out.whole.resize(meshes.size());
  const auto known_box = [&](std::size_t m) -> const std::optional<MeshBox>* {
    return m < known.size() && known[m] ? &known[m] : nullptr;
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, meshes.size(), 64), [&](const auto& r) {
    constexpr std::size_t kAhead = 4;
    for (std::size_t m = r.begin(); m != r.end(); ++m) {
      if (m + kAhead < r.end() && !known_box(m + kAhead)) prefetch_positions(meshes[m + kAhead]);
      if (const std::optional<MeshBox>* box = known_box(m)) {
        out.boxes[m] = **box;
        out.whole[m] = 1;
      } else {
        bool finite = false;
        out.boxes[m] = mesh_box_telling_finite(meshes[m], finite);
        out.whole[m] = finite ? 1 : 0;
      }
    }
  });
  return out;
}

}  // namespace

std::vector<MeshBox> compute_mesh_boxes(std::span<const quelmar::GeometryMesh> meshes,
                                        std::span<const std::optional<MeshBox>> known) {
  return mesh_boxes_and_wholeness(meshes, known).boxes;
}

std::pair<Point3d, Point3d> element_bounds_from_parts(std::span<const MeshPlacement> parts,
                                                      std::span<const MeshBox> mesh_boxes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Point3d lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  bool any = false;
  for (const MeshPlacement& part : parts) {
    if (part.mesh_index >= mesh_boxes.size()) continue;
    const MeshBox& box = mesh_boxes[part.mesh_index];
    if (!(box[0] <= box[3])) continue;
    // Each corner as placed_point places it, ((x·X + y·Y) + z·Z) + T in
    // every coordinate (the same bits), from the products and the sums of
    // two that the corners share: a box's two x, two y and two z values
    // give every product of the eight corners, and worked out corner by
    // corner they were most of the bounds' instructions.
    const auto& t = part.transform;
    for (int k = 0; k < 3; ++k) {
      const std::array<double, 2> along_x = {box[0] * t[k], box[3] * t[k]};
      const std::array<double, 2> along_y = {box[1] * t[3 + k], box[4] * t[3 + k]};
      const std::array<double, 2> along_z = {box[2] * t[6 + k], box[5] * t[6 + k]};
      const std::array<double, 4> in_plane = {along_x[0] + along_y[0], along_x[1] + along_y[0],
                                              along_x[0] + along_y[1], along_x[1] + along_y[1]};
      // The corners in placed order (x fastest, then y, then z), as the
      // least and greatest of signed zeros depend on it.
      for (int corner = 0; corner < 8; ++corner) {
        double p = in_plane[corner & 3] + along_z[corner >> 2];
        p += t[9 + k];
        lo[k] = std::min(lo[k], p);
        hi[k] = std::max(hi[k], p);
      }
    }
    any = true;
  }
  if (!any) return {Point3d{}, Point3d{}};
  return {lo, hi};
}

namespace {

// The placed elements of the catalogue, in id order, with their entries
// (their parts). The ids are sized first and then written on the pool:
// they are left as the allocator gives them until written. The entries are
// the list the conversion handed over where it did, taken as it is.
struct PlacedElements {
  template <class T>
  using List = std::vector<T, quelmar::DefaultInitAllocator<T>>;
  using Entries = std::vector<const quelmar::InstanceMap::value_type*>;
  List<ElementId> ids;
  Entries entries;

  const std::vector<quelmar::MeshInstance>* parts(std::size_t k) const {
    return &entries[k]->second;
  }
};

// Walked in slices side by side: one node after another, the walk over a
// map of 330,000 placed elements was a wait on the memory for every node, a
// fortieth of a second on one thread that the build could not start before.
// The slices are then copied into place side by side too, so that the
// lists' fresh pages are first touched on the pool: copied one after
// another, they kept the pool waiting for a few thousandths of a second.
PlacedElements placed_elements(const quelmar::InstanceMap& instances) {
  constexpr std::size_t kPerSlice = 4096, kSlicesPerThread = 8;
  const std::size_t slices =
      std::min(instances.size() / kPerSlice, quelmar::pool_threads() * kSlicesPerThread);
  PlacedElements out;
  if (slices < 2) {
    out.ids.reserve(instances.size());
    out.entries.reserve(instances.size());
    for (const auto& entry : instances) {
      out.ids.push_back(entry.first);
      out.entries.push_back(&entry);
    }
    return out;
  }
  const auto cuts = quelmar::map_key_cuts(instances, slices);
  std::vector<PlacedElements> walked(slices);
  // A few slices a task, a step along each in turn: along one slice each
  // step waits on the node before it, while the steps of the slices do not
  // wait on one another.
  constexpr std::size_t kSideBySide = 4;
  tbb::parallel_for(std::size_t{0}, (slices + kSideBySide - 1) / kSideBySide, [&](std::size_t g) {
    const std::size_t first = g * kSideBySide;
    const std::size_t count = std::min(slices - first, kSideBySide);
    std::array<quelmar::InstanceMap::const_iterator, kSideBySide> at;
    for (std::size_t k = 0; k < count; ++k) at[k] = cuts[first + k];
    for (bool stepped = true; stepped;) {
      stepped = false;
      for (std::size_t k = 0; k < count; ++k) {
        if (at[k] == cuts[first + k + 1]) continue;
        walked[first + k].ids.push_back(at[k]->first);
        walked[first + k].entries.push_back(&*at[k]);
        ++at[k];
        stepped = true;
      }
    }
  });
  std::vector<std::size_t> starts(slices + 1, 0);
  for (std::size_t s = 0; s < slices; ++s) starts[s + 1] = starts[s] + walked[s].ids.size();
  out.ids.resize(starts[slices]);
  out.entries.resize(starts[slices]);
  tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t s) {
    const auto at = static_cast<std::ptrdiff_t>(starts[s]);
    std::ranges::copy(walked[s].ids, out.ids.begin() + at);
    std::ranges::copy(walked[s].entries, out.entries.begin() + at);
  });
  return out;
}

// The same from the conversion's list of every entry, in order, which
// becomes the entries' list: its ids are read side by side on the pool,
// none waiting on another, where a walk of the tree waits on each node for
// the next one's address; and no second list of the entries is made beside
// the one handed over.
PlacedElements placed_elements(const quelmar::InstanceMap& instances,
                               PlacedElements::Entries listed) {
  // In step with the map by count and by both ends, or not read: a list
  // of the right length that dropped one placement and gained another
  // would point at nodes no longer there.
  if (listed.size() != instances.size() || listed.empty() ||
      listed.front() != &*instances.begin() || listed.back() != &*instances.rbegin())
    return placed_elements(instances);
  PlacedElements out;
  out.entries = std::move(listed);
  const PlacedElements::Entries& entries = out.entries;
  out.ids.resize(entries.size());
  constexpr std::size_t kBlock = 4096, kAhead = 8;
  tbb::parallel_for(std::size_t{0}, (entries.size() + kBlock - 1) / kBlock, [&](std::size_t b) {
    const std::size_t begin = b * kBlock;
    const std::size_t end = std::min(entries.size(), begin + kBlock);
    for (std::size_t k = begin; k != end; ++k) {
      if (k + kAhead < end) __builtin_prefetch(entries[k + kAhead]);
      out.ids[k] = entries[k]->first;
      QUELMAR_CHECK(k == 0 || entries[k - 1]->first < out.ids[k],
                    "the placements' list is not in the order of their ids");
    }
  });
  return out;
}

}  // namespace

BuiltElements build_elements(ElementSources given, const std::function<void(double)>& done_share) {
  BuiltElements out;
  // Each curtain wall places its own meshes (if any) and its members'; the
  // members are no elements of their own. The index, the members' search
  // and the meshes' boxes (when not given) are made side by side: none
  // reads another.
  const quelmar::InstanceMap& instances = given.catalog.instances;
  const bool boxes_given = !given.mesh_boxes.empty() || given.catalog.meshes.empty();
  PlacedElements placed;
  IfcIndex index;
  CurtainWallMembers curtain;
  // Whether each computed box is of finite vertices alone; unknown for the
  // boxes given (then every wall's thickness is its vertices' spread).
  std::vector<std::uint8_t> whole_boxes;
  tbb::parallel_invoke(
      [&] {
        const std::vector<std::optional<MeshBox>> known = std::move(given.known_mesh_boxes);
        if (boxes_given) return;
        MeshBoxList computed = mesh_boxes_and_wholeness(given.catalog.meshes, known);
        out.mesh_boxes = std::move(computed.boxes);
        whole_boxes = std::move(computed.whole);
      },
      [&] { index = index_building_elements(given.ifc); },
      [&] {
        placed = placed_elements(instances, std::move(given.placements));
        curtain = curtain_wall_members(given.catalog, placed.ids);
      });
  const ElementSources sources{given.catalog,
                               given.historical_parts,
                               given.historical_categories,
                               given.ifc,
                               boxes_given ? given.mesh_boxes : std::span(out.mesh_boxes),
                               given.types_elsewhere};
  const MeshBoxFacts box_facts{sources.mesh_boxes, whole_boxes};
  const bool derive_classes = index.by_id.empty();
  // The placed elements that are no entries of their own (the curtain
  // walls' members, and the walls, which are entries of the members' parts),
  // ascending.
  std::vector<ElementId> left_out;
  std::map<ElementId, std::vector<quelmar::MeshInstance>> curtain_parts;
  const auto placed_parts_of = [&](ElementId id) -> const std::vector<quelmar::MeshInstance>* {
    const auto at = std::ranges::lower_bound(placed.ids, id);
    if (at == placed.ids.end() || *at != id) return nullptr;
    return placed.parts(static_cast<std::size_t>(at - placed.ids.begin()));
  };
  for (const auto& [wall, list] : curtain) {
    auto& parts = curtain_parts.try_emplace(curtain_parts.end(), wall)->second;
    left_out.push_back(wall);
    if (const auto* own = placed_parts_of(wall)) parts = *own;
    for (const ElementId member : list) {
      left_out.push_back(member);
      const auto* parts_of_member = placed_parts_of(member);
      QUELMAR_CHECK(parts_of_member != nullptr, "a curtain wall's member is a placed element");
      parts.insert(parts.end(), parts_of_member->begin(), parts_of_member->end());
    }
  }
  std::ranges::sort(left_out);
  // The entries: the placed elements left in, then the curtain walls, then
  // the historical elements. The placed ones are counted and then written
  // chunk by chunk on the pool, into a list no thread touched before:
  // written on one thread, the list of a large project was a wait on a
  // fresh page every 170 entries, a two-hundredth of a second.
  constexpr std::size_t kChunk = 4096;
  const std::size_t chunks = (placed.ids.size() + kChunk - 1) / kChunk;
  const auto stays = [&](ElementId id) { return !std::ranges::binary_search(left_out, id); };
  std::vector<std::size_t> chunk_starts(chunks + 1, 0);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    const std::size_t end = std::min(placed.ids.size(), (c + 1) * kChunk);
    for (std::size_t k = c * kChunk; k != end; ++k)
      if (stays(placed.ids[k])) ++chunk_starts[c + 1];
  });
  for (std::size_t c = 0; c < chunks; ++c) chunk_starts[c + 1] += chunk_starts[c];
  const std::size_t entry_count =
      chunk_starts[chunks] + curtain_parts.size() + sources.historical_parts.size();
  const auto entry_list = std::make_unique_for_overwrite<Entry[]>(entry_count);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    const std::size_t end = std::min(placed.ids.size(), (c + 1) * kChunk);
    Entry* out_entry = entry_list.get() + chunk_starts[c];
    for (std::size_t k = c * kChunk; k != end; ++k)
      if (stays(placed.ids[k])) *out_entry++ = {placed.ids[k], placed.parts(k)};
  });
  const EntryKinds kinds{chunk_starts[chunks], chunk_starts[chunks] + curtain_parts.size()};
  Entry* last = entry_list.get() + chunk_starts[chunks];
  for (const auto& [id, parts] : curtain_parts) *last++ = {id, &parts};
  for (const auto& [id, parts] : sources.historical_parts) *last++ = {id, &parts};
  placed = {};
  const std::span<const Entry> entries(entry_list.get(), entry_count);
  // Each run of entries builds into maps of its own on the pool, so that the
  // elements' nodes are made (and their pages first touched) there: a list
  // of every built element, made and then moved into the maps one node
  // after another, kept seven threads idle for a fifth of a second on a
  // large project. The runs' nodes are then spliced in order, none copied;
  // each run takes its nodes out of its maps on the pool too, so that this
  // thread only links them in (a node taken out rebalances the tree it
  // leaves, as much work again as its linking).
  using ElementNodes = std::vector<std::map<ElementId, Element>::node_type>;
  struct Run {
    ElementNodes current, historical, editable;
    std::vector<std::pair<ElementId, std::optional<ElementId>>> types;
    std::vector<ElementId> pinned;
    std::vector<ElementId> app_data_carriers;
    // Chosen among the run's own elements, while they are at hand.
    TemplateWallChoice templates;
  };
  // Runs of at most 512, and enough of them for the slices below: each
  // slice waits for its last run, while the threads done with theirs have
  // none left to take, and runs of 1024 kept them waiting for a twentieth
  // of the eight-thread build of a large project.
  const std::size_t run_size = std::clamp<std::size_t>(entries.size() / 64, 1, 512);
  std::vector<Run> runs((entries.size() + run_size - 1) / run_size);
  // A node of its own for an element (a fresh one, to be built in place, or
  // one made from the element given), made outside any tree: emplaced into
  // a map of one and taken out of it, which links and unlinks only a root.
  const auto lone_node = []<class... Made>(ElementId id, Made&&... made) {
    std::map<ElementId, Element> one;
    one.try_emplace(id, std::forward<Made>(made)...);
    return one.extract(one.begin());
  };
  const auto take_nodes = [](std::map<ElementId, Element>& from, ElementNodes& into) {
    into.reserve(from.size());
    while (!from.empty()) into.push_back(from.extract(from.begin()));
  };
  // The runs are joined into the maps and lists below in the runs' order,
  // each map and list on a task of its own, and a slice's joins are made
  // beside the next slice's build: joined after the last run, the joins
  // kept four threads idle for a hundredth of a second on a large project
  // (the types' table the longest), and their runs' nodes had left the cache.
  const auto splice = [](ElementNodes& from, std::map<ElementId, Element>& into) {
    bool replaced_any = false;
    // Each node's links are written as it is linked in: asked of the memory
    // some nodes ahead, as the runs left them wherever their threads' heaps
    // had room.
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < from.size(); ++k) {
      if (k + kAhead < from.size()) __builtin_prefetch(&from[k + kAhead].key(), 1);
      auto& node = from[k];
      if (into.empty() || into.rbegin()->first < node.key()) {
        into.insert(into.end(), std::move(node));
      } else if (const auto known = into.find(node.key()); known != into.end()) {
        known->second = std::move(node.mapped());
        replaced_any = true;
      } else {
        into.insert(std::move(node));
      }
    }
    from = ElementNodes();
    return replaced_any;
  };
  // Whether an element of one run took the place of another run's (none
  // does: every id is one entry's), which the runs' template choices would
  // not know.
  bool replaced = false;
  // The types of the current elements, each run's in the runs' order, so
  // that the later entry of an id decides, as the element it gives does:
  // the table is made of them once the runs are joined.
  std::vector<std::pair<ElementId, std::optional<ElementId>>> types_in_order;
  types_in_order.reserve(entries.size());
  tbb::task_group joining;
  const auto join = [&](std::size_t from, std::size_t to) {
    joining.run([&, from, to] {
      for (std::size_t r = from; r != to; ++r) replaced |= splice(runs[r].current, out.current);
    });
    joining.run([&, from, to] {
      for (std::size_t r = from; r != to; ++r) splice(runs[r].editable, out.editable);
    });
    joining.run([&, from, to] {
      for (std::size_t r = from; r != to; ++r) {
        types_in_order.insert(types_in_order.end(), runs[r].types.begin(), runs[r].types.end());
        runs[r].types = {};
      }
    });
    joining.run([&, from, to] {
      for (std::size_t r = from; r != to; ++r) {
        Run& run = runs[r];
        splice(run.historical, out.historical);
        out.pinned.insert(out.pinned.end(), run.pinned.begin(), run.pinned.end());
        out.app_data_carriers.insert(out.app_data_carriers.end(), run.app_data_carriers.begin(),
                                     run.app_data_carriers.end());
        run.pinned = {};
        run.app_data_carriers = {};
      }
    });
  };
  // In a few slices, each on the whole pool, so that the share done can be
  // told between them from this thread (progress is reported per thread).
  constexpr std::size_t kSlices = 8;
  const std::size_t slice = std::max<std::size_t>((runs.size() + kSlices - 1) / kSlices, 1);
  for (std::size_t from = 0; from < runs.size(); from += slice) {
    const std::size_t to = std::min(runs.size(), from + slice);
    tbb::parallel_for(from, to, [&](std::size_t r) {
      Run& run = runs[r];
      EntryFacts facts(sources);
      const std::size_t begin = r * run_size;
      const std::size_t end = std::min(entries.size(), (r + 1) * run_size);
      const std::span<const Entry> run_entries = entries.subspan(begin, end - begin);
      const std::vector<EntryLookups> found =
          look_up_run(run_entries, begin, kinds, index, sources);
      // A run of ids that strictly ascend (nearly every one: the placed
      // elements come in id order, each id once) gives its elements' nodes
      // in order as they are built, each made on its own: built into maps of
      // the run and taken out of them, every node was linked into a tree
      // and unlinked again, each a rebalancing, a twentieth of the
      // one-thread build of a large project. Other runs (where the placed
      // elements meet the curtain walls and the historical ones) are put in
      // order, a later record of an id replacing an earlier one.
      const bool ascending = std::ranges::adjacent_find(run_entries, std::ranges::greater_equal(),
                                                        &Entry::id) == run_entries.end();
      std::map<ElementId, Element> current, historical;
      if (ascending) {
        run.current.reserve(run_entries.size());
        if (!sources.historical_parts.empty()) run.historical.reserve(run_entries.size());
      }
      prefetch_entry_parts(run_entries, found, 0, sources, !box_facts.whole.empty());
      for (std::size_t i = begin; i != end; ++i) {
        prefetch_entry_parts(run_entries, found, i + 1 - begin, sources, !box_facts.whole.empty());
        const ElementId id = entries[i].id;
        const EntryLookups& lookups = found[i - begin];
        Built b;
        if (ascending) {
          auto node = lone_node(id);
          b = build_one(entries[i], lookups, sources, box_facts, derive_classes, facts,
                        node.mapped());
          (b.historical ? run.historical : run.current).push_back(std::move(node));
        } else {
          Element element;
          b = build_one(entries[i], lookups, sources, box_facts, derive_classes, facts, element);
          auto& target = b.historical ? historical : current;
          // In visiting order: a later record of an id replaces an earlier
          // one. Mostly in id order: placed at the end without a search down
          // the tree.
          target.insert_or_assign(target.end(), id, std::move(element));
        }
        if (b.pinned && !b.historical) run.pinned.push_back(id);
        if (b.carries_app_data && !b.historical) run.app_data_carriers.push_back(id);
      }
      if (!ascending) {
        take_nodes(current, run.current);
        take_nodes(historical, run.historical);
      }
      run.types.reserve(run.current.size());
      run.editable.reserve(run.current.size());
      // The editable copy is made here, while the run's elements are still
      // at hand in the cache: a copy of the whole map after the build read
      // every element again from the memory.
      for (const auto& node : run.current) {
        const Element& element = node.mapped();
        run.types.emplace_back(node.key(), element.type_id);
        run.templates.offer(node.key(), element, sources.catalog);
        run.editable.push_back(lone_node(node.key(), element));
      }
    });
    // The slice before is joined, beside this one's build.
    joining.wait();
    join(from, to);
    if (done_share) done_share(static_cast<double>(to) / static_cast<double>(runs.size()));
  }
  joining.wait();
  out.element_types = ElementTypeTable::in_order(types_in_order);
  if (replaced) {
    out.templates = choose_template_walls(out.current, sources.catalog);
  } else {
    TemplateWallChoice templates;
    for (const Run& run : runs) templates.merge(run.templates);
    out.templates = templates.result();
  }
  // The curtain walls come after the other elements: the ids in order.
  std::ranges::sort(out.app_data_carriers);
  const auto repeated = std::ranges::unique(out.app_data_carriers);
  out.app_data_carriers.erase(repeated.begin(), repeated.end());
  return out;
}

std::map<ElementId, Element> copy_elements(const std::map<ElementId, Element>& elements) {
  constexpr std::size_t kSlice = 1024;
  if (quelmar::pool_threads() == 1 || elements.size() <= kSlice) return elements;
  // Where each slice starts, then each slice copied into a tree of its own
  // on the pool, nodes and all: the trees are spliced in order after, as
  // the ids ascend from one slice to the next, each node at the end.
  std::vector<std::map<ElementId, Element>::const_iterator> starts;
  starts.reserve(elements.size() / kSlice + 2);
  std::size_t k = 0;
  for (auto at = elements.begin(); at != elements.end(); ++at, ++k)
    if (k % kSlice == 0) starts.push_back(at);
  starts.push_back(elements.end());
  std::vector<std::map<ElementId, Element>> slices(starts.size() - 1);
  tbb::parallel_for(std::size_t{0}, slices.size(), [&](std::size_t s) {
    for (auto at = starts[s]; at != starts[s + 1]; ++at)
      slices[s].emplace_hint(slices[s].end(), at->first, at->second);
  });
  std::map<ElementId, Element> out;
  for (auto& slice : slices)
    while (!slice.empty()) out.insert(out.end(), slice.extract(slice.begin()));
  return out;
}

bool is_plain_box_wall(const Element& wall, const quelmar::ModelGeometry& catalog) {
  return is_box_wall(wall, catalog, WallSolidEnds::OnLine);
}

bool is_box_wall(const Element& wall, const quelmar::ModelGeometry& catalog, WallSolidEnds ends) {
  constexpr double e = 0.004;
  if (wall.ifc.size() < 7 || !wall.ifc.starts_with("IFCWALL") || !wall.wall_line) return false;
  const WallLine& line = *wall.wall_line;
  const double dx = line.end[0] - line.start[0];
  const double dy = line.end[1] - line.start[1];
  const double line_length = plan_length(dx, dy);
  const double thickness = line.thickness;
  const double height = line.height;
  if (!(thickness > 0) || !(height > 0) || !(line_length >= 0.05) || wall.parts.empty())
    return false;
  const double ux = dx / line_length, uy = dy / line_length;
  // Where the solid starts and ends along the line: at its ends, or, for a
  // wall joined at them, wherever its vertices reach.
  double along_min = 0, length = line_length;
  if (ends == WallSolidEnds::Anywhere) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const MeshPlacement& part : wall.parts) {
      if (part.mesh_index >= catalog.meshes.size()) return false;
      const auto& positions = catalog.meshes[part.mesh_index].positions;
      for (std::size_t v = 0; v + 2 < positions.size(); v += 3) {
        const Point3d p =
            placed_point(part.transform, positions[v], positions[v + 1], positions[v + 2]);
        const double along = (p[0] - line.start[0]) * ux + (p[1] - line.start[1]) * uy;
        lo = std::min(lo, along);
        hi = std::max(hi, along);
      }
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo >= 0.05)) return false;
    along_min = lo;
    length = hi - lo;
  }
  // Face sums: start, end, across 0, across T, bottom, top.
  std::array<double, 6> sums{};
  for (const MeshPlacement& part : wall.parts) {
    if (part.mesh_index >= catalog.meshes.size()) return false;
    const auto& mesh = catalog.meshes[part.mesh_index];
    const std::size_t vertex_count = mesh.positions.size() / 3;
    // Asked of every wall on each plan and 3D rebuild: one buffer per thread.
    thread_local std::vector<Point3d> local;
    local.resize(vertex_count);
    for (std::size_t v = 0; v < vertex_count; ++v) {
      const Point3d p = placed_point(part.transform, mesh.positions[3 * v],
                                     mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]);
      const double rx = p[0] - line.start[0], ry = p[1] - line.start[1];
      const Point3d w{rx * ux + ry * uy - along_min, -rx * uy + ry * ux + thickness / 2,
                      p[2] - line.start[2]};
      const std::array<double, 3> sizes{length, thickness, height};
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(w[k]) || w[k] < -e || w[k] > sizes[k] + e) return false;
      local[v] = w;
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
      if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) return false;
      const Point3d& a = local[i0];
      const Point3d& b = local[i1];
      const Point3d& c = local[i2];
      auto on = [&](int axis, double value) {
        return std::abs(a[axis] - value) <= e && std::abs(b[axis] - value) <= e &&
               std::abs(c[axis] - value) <= e;
      };
      auto area = [&](int u, int v) {
        return std::abs((b[u] - a[u]) * (c[v] - a[v]) - (b[v] - a[v]) * (c[u] - a[u])) / 2;
      };
      if (on(0, 0))
        sums[0] += area(1, 2);
      else if (on(0, length))
        sums[1] += area(1, 2);
      else if (on(1, 0))
        sums[2] += area(0, 2);
      else if (on(1, thickness))
        sums[3] += area(0, 2);
      else if (on(2, 0))
        sums[4] += area(0, 1);
      else if (on(2, height))
        sums[5] += area(0, 1);
      else
        return false;
    }
  }
  auto matches = [&](double sum, double a, double b) {
    return sum > 0 && std::abs(sum - a * b) <= 2 * (a + b) * e;
  };
  return matches(sums[0], thickness, height) && matches(sums[1], thickness, height) &&
         matches(sums[2], height, length) && matches(sums[3], height, length) &&
         matches(sums[4], length, thickness) && matches(sums[5], length, thickness);
}

}  // namespace dorvek
