#include "src/model/model_quantities.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/arc_geometry.hpp"
#include "src/model/edits/arc_wall_store.hpp"

namespace dorvek {
namespace {

__extension__ typedef unsigned __int128 U128;

using Point = std::array<double, 3>;

// A face this near vertical (its normal's z against its length) is a side, not a top.
constexpr double kUpwardShare = 1e-6;
// Corners this near (ft) are one corner when the mesh's seams are matched.
constexpr double kWeldFeet = 1e-6;

struct MeshFigures {
  double up_area = 0;            // ft²
  std::optional<double> volume;  // ft³, only for a closed mesh
};

// The true area of the upward faces of the element's placed meshes, and the
// volume they enclose when they close. Without a mesh, or with a corner that
// is no number, there are no figures: the box then stands for the element.
std::optional<MeshFigures> mesh_figures(const Model& model, const Element& e) {
  if (!model.catalog.geometry || e.parts.empty()) return std::nullopt;
  const auto& meshes = model.catalog.geometry->meshes;
  MeshFigures out;
  double signed_volume = 0;
  std::size_t triangles = 0;
  // The volume is summed about a corner of the element, not the project's
  // origin, so that a slab far from it keeps its digits.
  std::optional<Point> origin;
  // Each undirected seam counts +1 one way round and -1 the other: a closed,
  // consistently wound surface leaves every count at zero.
  std::map<std::array<std::int64_t, 3>, std::size_t> corners;
  std::map<std::pair<std::size_t, std::size_t>, int> seams;
  const auto corner = [&](const Point& p) {
    const std::array<std::int64_t, 3> key{std::llround(p[0] / kWeldFeet),
                                          std::llround(p[1] / kWeldFeet),
                                          std::llround(p[2] / kWeldFeet)};
    return corners.emplace(key, corners.size()).first->second;
  };
  for (const MeshPlacement& part : e.parts) {
    if (part.mesh_index >= meshes.size()) return std::nullopt;
    const auto& mesh = meshes[part.mesh_index];
    const auto transform = quelmar::Transform::from_array(part.transform);
    // A mirroring placement turns the winding over: the faces keep their side.
    const double turn = transform.determinant() < 0 ? -1 : 1;
    const std::size_t count = mesh.positions.size() / 3;
    std::vector<Point> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto p = transform.apply_point(
          {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return std::nullopt;
      // Far past any building: the welding key would overflow.
      if (std::max({std::abs(p[0]), std::abs(p[1]), std::abs(p[2])}) > 1e9) return std::nullopt;
      points.push_back({p[0], p[1], p[2]});
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
      if (i0 >= count || i1 >= count || i2 >= count) continue;
      if (!origin) origin = points[i0];
      const auto from_origin = [&](const Point& p) {
        return Point{p[0] - (*origin)[0], p[1] - (*origin)[1], p[2] - (*origin)[2]};
      };
      const Point a = from_origin(points[i0]), b = from_origin(points[i1]),
                  c = from_origin(points[i2]);
      const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const Point n{turn * (u[1] * v[2] - u[2] * v[1]), turn * (u[2] * v[0] - u[0] * v[2]),
                    turn * (u[0] * v[1] - u[1] * v[0])};
      const double twice_area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(twice_area > 0)) continue;
      ++triangles;
      if (n[2] > kUpwardShare * twice_area) out.up_area += twice_area / 2;
      signed_volume += turn *
                       (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                        a[2] * (b[0] * c[1] - b[1] * c[0])) /
                       6;
      const std::size_t k[3] = {corner(a), corner(b), corner(c)};
      for (int s = 0; s < 3; ++s) {
        const std::size_t from = k[s], to = k[(s + 1) % 3];
        if (from < to)
          ++seams[{from, to}];
        else if (to < from)
          --seams[{to, from}];
      }
    }
  }
  if (triangles == 0) return std::nullopt;
  const bool closed = std::ranges::all_of(seams, [](const auto& seam) { return seam.second == 0; });
  if (closed && std::isfinite(signed_volume)) out.volume = std::abs(signed_volume);
  return out;
}

}  // namespace

std::vector<std::pair<ElementId, std::string>> model_phases(const Model& model) {
  if (model.catalog.geometry && !model.catalog.geometry->phases.empty())
    return model.catalog.geometry->phases;
  return {{1, std::string(tr("Существующие"))}, {2, std::string(tr("Новое строительство"))}};
}

std::string phase_name(const Model& model, ElementId phase) {
  if (phase <= 0) return std::string(tr("Нет"));
  if (auto name = model.name_of(phase)) return *name;
  for (auto& [id, name] : model_phases(model))
    if (id == phase) return name;
  return tr_format("Стадия #{0}", phase);
}

std::int64_t element_category_id(const Model& model, const Element& e) {
  if (model.catalog.geometry) {
    const auto& categories = model.catalog.geometry->element_categories;
    if (const auto it = categories.find(e.id); it != categories.end()) return it->second;
  }
  const std::string_view label = category_label_for_ifc_class(e.ifc);
  struct Row {
    std::string_view label;
    std::int64_t category;
  };
  static constexpr Row rows[] = {
      {"Стены", -2000011},      {"Витражи", -2000011},    {"Двери", -2000023},
      {"Окна", -2000014},       {"Перекрытия", -2000032}, {"Крыши", -2000035},
      {"Потолки", -2000038},    {"Колонны", -2000100},    {"Балки", -2001320},
      {"Лестницы", -2000120},   {"Ограждения", -2000126}, {"Помещения", -2000160},
      {"Мебель", -2000080},     {"Фундаменты", -2001300}, {"Осветительные приборы", -2001120},
      {"Озеленение", -2001360}, {"Топография", -2001340},
  };
  for (const Row& row : rows)
    if (row.label == label) return row.category;
  return -2000151;  // OST_GenericModel
}

Quantities element_quantities(const Model& model, const Element& e) {
  if (const auto arc_wall = arc_wall_arc(model, e.id)) {
    const ArcWall& arc = *arc_wall;
    // The points are start, a point on the arc, end.
    if (const auto circle =
            arc_from_three_points(arc.points_mm[0], arc.points_mm[2], arc.points_mm[1])) {
      const double sweep = std::abs(circle->sweep_to_through + circle->sweep_to_end);
      const double length = circle->radius * sweep / 304.8;
      const double area = arc.height_mm * length / 304.8;
      return {length, area, arc.width_mm * area / 304.8};
    }
  }
  if (e.wall_line) {
    const WallLine& w = *e.wall_line;
    const double length = std::hypot(w.end[0] - w.start[0], w.end[1] - w.start[1]);
    const double area = std::max(w.height, 0.0) * length;
    return {length, area, std::max(w.thickness, 0.0) * area};
  }
  const double dx = std::max(e.hi[0] - e.lo[0], 0.0);
  const double dy = std::max(e.hi[1] - e.lo[1], 0.0);
  const double dz = std::max(e.hi[2] - e.lo[2], 0.0);
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return {};
  const std::string_view label = category_label_for_ifc_class(e.ifc);
  if (label == "Стены" || label == "Витражи") {
    const double along = std::max(dx, dy);
    return {along, dz * along, std::min(dx, dy) * dz * along};
  }
  if (label == "Перекрытия" || label == "Крыши" || label == "Потолки" || label == "Помещения") {
    // A box overstates any outline that is not its rectangle (an L, a hole, a
    // slope): the placed mesh's own top and enclosed volume say what is there.
    Quantities q{2 * (dx + dy), dx * dy, dx * dy * dz};
    if (const auto mesh = mesh_figures(model, e)) {
      if (mesh->up_area > 0) q.area = mesh->up_area;
      if (mesh->volume) q.volume = *mesh->volume;
    }
    return q;
  }
  if (label == "Балки" || label == "Колонны")
    return {std::max({dx, dy, dz}), std::nullopt, dx * dy * dz};
  return {std::max(dx, dy), dx * dy, dx * dy * dz};
}

std::string ifc_global_id_text(std::uint64_t low, std::uint64_t high) {
  static constexpr std::string_view kAlphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  const U128 value = (static_cast<U128>(high) << 64) | low;
  std::string text(22, '0');
  text[0] = kAlphabet[static_cast<std::size_t>(value >> 126)];
  for (int k = 1; k <= 21; ++k)
    text[static_cast<std::size_t>(k)] =
        kAlphabet[static_cast<std::size_t>((value >> (126 - 6 * k)) & 63)];
  return text;
}

std::string element_global_id(const Model& model, ElementId id) {
  if (const Element* e = model.element(id)) {
    for (const auto& [param, value] : e->params) {
      if (param != kIfcGuidParam) continue;
      if (const auto* text = std::get_if<ParamValue::Text>(&value.value);
          text != nullptr && !trim_unicode_whitespace(text->value).empty())
        return text->value;
    }
  }
  // FNV-1a, 128 bits.
  U128 hash = (static_cast<U128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
  const U128 prime = (static_cast<U128>(0x0000000001000000ULL) << 64) | 0x000000000000013BULL;
  auto feed = [&](std::uint8_t byte) {
    hash ^= byte;
    hash *= prime;
  };
  for (const char c : model.original_name) feed(static_cast<std::uint8_t>(c));
  const auto unsigned_id = static_cast<std::uint64_t>(id);
  for (int i = 0; i < 8; ++i) feed(static_cast<std::uint8_t>(unsigned_id >> (8 * i)));
  return ifc_global_id_text(static_cast<std::uint64_t>(hash),
                            static_cast<std::uint64_t>(hash >> 64));
}

}  // namespace dorvek
