/*
 * Turns one level's topology object into closed polygons in millimetres. The segments are read
 * into a map first, because the circuits name their sides by segment key. Each circuit is then
 * joined, cleaned and checked by itself, and the components tell which circuits lie inside which.
 * Two kinds of failure are kept apart: a circuit whose geometry does not work out is skipped,
 * while an unreadable plan list or a repeated key or id ends the whole reading with none.
 */
#include "src/app/native_sheet/room_fill_boundaries/room_fill_boundaries.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/units.hpp"

namespace dorvek::native_sheet {
namespace {

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;

using quelmar::kMillimetresPerFoot;
// 304.8 squared, the square of the millimetres in a foot.
constexpr double kMm2PerFoot2 = 92903.04;
// Serves as a distance between points and, multiplied by a length, as the limit for cross products
// in the straightness tests.
constexpr double kSame = 1e-5;  // mm

// One stored polyline in its stored direction. The correction is what the true curve adds to the
// area beyond its points, and the spread is how far the two stored areas disagree, used later as
// tolerance.
struct BoundarySegment {
  FillPolygon points;
  double curve_area_correction = 0;  // mm²
  double curve_area_spread = 0;      // mm²
};

FillPoint minus(const FillPoint& a, const FillPoint& b) { return {a[0] - b[0], a[1] - b[1]}; }
// Positive when b turns counter-clockwise from a, zero when they are parallel.
double cross(const FillPoint& a, const FillPoint& b) { return a[0] * b[1] - a[1] * b[0]; }
double length(const FillPoint& a) { return std::hypot(a[0], a[1]); }
// Compares each axis by itself, so points count as one within a small square, not a circle.
bool same(const FillPoint& a, const FillPoint& b) {
  return std::abs(a[0] - b[0]) < kSame && std::abs(a[1] - b[1]) < kSame;
}

// The items of a list field, packed number lists included; none for another value.
std::optional<std::vector<ArchiveValue>> items_of(const ArchiveValue* value) {
  if (!value) return std::nullopt;
  if (const auto* list = value->get_if<av::List>())
    return std::vector<ArchiveValue>(list->items.begin(), list->items.end());
  if (const auto* numbers = value->get_if<av::Numbers>()) {
    std::vector<ArchiveValue> out;
    for (std::size_t i = 0; i < numbers->size(); ++i) out.push_back(numbers->item(i));
    return out;
  }
  return std::nullopt;
}

const Object* object_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? value->get_if<av::Obj>() : nullptr;
}

std::optional<double> area_mm2(const ArchiveValue* value) {
  const auto number = quelmar::number_of(value);
  if (!number) return std::nullopt;
  const double area = *number * kMm2PerFoot2;
  // Checked after the multiplication, so a finite number of square feet that overflows in square
  // millimetres is refused too.
  return std::isfinite(area) ? std::optional(area) : std::nullopt;
}

std::optional<BoundarySegment> read_segment(const Object& info) {
  const auto points = items_of(info.field("m_points"));
  if (!points) return std::nullopt;
  BoundarySegment segment;
  for (const ArchiveValue& item : *points) {
    const auto point = read_topology_point(item);
    if (!point) return std::nullopt;
    segment.points.push_back(*point);
  }
  const auto area = area_mm2(info.field("m_area"));
  const auto right = area_mm2(info.field("m_areaOnRight"));
  // Two points are the least that give a direction: circuit_polygon reads a part's second and
  // second-to-last points without checking its size.
  if (segment.points.size() < 2 || !area || !right) return std::nullopt;
  // What the polyline alone adds to a region's doubled area about the origin.
  double open_cross = 0;
  for (std::size_t i = 0; i + 1 < segment.points.size(); ++i)
    open_cross += cross(segment.points[i], segment.points[i + 1]);
  // The two stored areas are averaged and the polyline's own share taken off. A straight wall from
  // (10, 0) to (10, 10) ft has an open cross sum of 100, so a share of 50 square feet; stored
  // areas of 50 leave a correction of 0.
  segment.curve_area_correction = 0.5 * (*area + *right) - 0.5 * open_cross;
  segment.curve_area_spread = std::abs(*area - *right);
  return segment;
}

// The circuit's sides joined into one closed polygon, cleaned of repeated,
// collinear and back-turning points; none when it cannot be rebuilt as
// Revit stores it.
std::optional<FillPolygon> circuit_polygon(const Object& circuit,
                                           const std::map<BoundaryKey, BoundarySegment>& segments) {
  const auto sides = items_of(circuit.field("m_sides"));
  if (!sides || sides->empty()) return std::nullopt;
  std::vector<FillPolygon> parts;
  double corrections = 0, spreads = 0;
  for (const ArchiveValue& side : *sides) {
    const Object* object = side.get_if<av::Obj>();
    auto key = object ? read_boundary_key(*object) : std::nullopt;
    if (!key) return std::nullopt;
    // A side run backwards names its segment by the complement of its sub index.
    const bool reversed = (*key)[3] < 0;
    // The complement lets sub index 0 be reversed as well, which a minus sign could not: -1 stands
    // for 0 backwards, -3 for 2 backwards.
    if (reversed) (*key)[3] = ~(*key)[3];
    const auto found = segments.find(*key);
    if (found == segments.end()) return std::nullopt;
    FillPolygon part = found->second.points;
    if (reversed) std::ranges::reverse(part);
    parts.push_back(std::move(part));
    // Running a side backwards negates its share of the signed area, so its correction changes
    // sign. The spread is a tolerance and adds up either way.
    corrections +=
        reversed ? -found->second.curve_area_correction : found->second.curve_area_correction;
    spreads += found->second.curve_area_spread;
  }

  // Each part after the one before it (the last before the first), a gap
  // closed where the two parts' lines meet ahead of the one and behind the other.
  FillPolygon joined;
  bool bridged = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // All parts are collected before this loop because the first one looks back at the last. With
    // a single side, previous and current are the same part, and its own end is matched to its own
    // start.
    const FillPolygon& previous = parts[i == 0 ? parts.size() - 1 : i - 1];
    const FillPolygon& current = parts[i];
    const FillPoint& e = previous.back();
    const FillPoint& b = current.front();
    if (!same(e, b)) {
      bridged = true;
      const FillPoint d1 = minus(e, previous[previous.size() - 2]);
      const FillPoint d2 = minus(current[1], b);
      const double l1 = length(d1), l2 = length(d2);
      if (!(l1 > kSame) || !(l2 > kSame)) return std::nullopt;
      const FillPoint u{d1[0] / l1, d1[1] / l1}, v{d2[0] / l2, d2[1] / l2};
      const FillPoint x = minus(b, e);
      const double q = cross(u, v);
      // Parallel lines have no single meeting point. A plain sideways step is accepted with both
      // ends kept as corners; a gap or overlap along the direction of the lines is refused.
      if (std::abs(q) < 1e-8) {
        if (!(std::abs(x[0] * u[0] + x[1] * u[1]) < kSame)) return std::nullopt;
      } else {
        // Solves e + t·u = b + s·v. With e = (9, 0), b = (10, 1), u = (1, 0) and v = (0, 1), q is
        // 1, t is 1 and s is -1, so the corner is (10, 0). The signs matter: t below zero or s
        // above zero would put the corner back on a wall already drawn.
        const double t = cross(x, v) / q, s = cross(x, u) / q;
        if (!(t >= -kSame && s <= kSame)) return std::nullopt;
        joined.push_back({e[0] + t * u[0], e[1] + t * u[1]});
      }
    }
    joined.insert(joined.end(), current.begin(), current.end());
  }

  // Parts that meet exactly both bring the shared point, so the repeats go first. A zero-length
  // edge would otherwise pass for a straight line in the next step.
  FillPolygon kept;
  for (const FillPoint& p : joined)
    if (kept.empty() || !same(kept.back(), p)) kept.push_back(p);
  if (kept.size() >= 2 && same(kept.front(), kept.back())) kept.pop_back();

  // Points on a straight line through their neighbours, and spikes that
  // turn back on themselves.
  FillPolygon cleaned;
  for (const FillPoint& q : kept) {
    // Repeats because dropping one point can put the one before it on a straight line with q. The
    // limit amounts to the shorter edge straying at most kSame from the longer one's line,
    // whichever way it runs, so spikes are caught too.
    while (cleaned.size() >= 2) {
      const FillPoint d0 = minus(cleaned.back(), cleaned[cleaned.size() - 2]);
      const FillPoint d1 = minus(q, cleaned.back());
      if (!(std::abs(cross(d0, d1)) <= kSame * std::max(length(d0), length(d1)))) break;
      cleaned.pop_back();
    }
    // After a spike is removed q can coincide with the point it returned to: (0, 0), (10, 0), (0,
    // 0) shrinks to a single point.
    if (cleaned.empty() || !same(cleaned.back(), q)) cleaned.push_back(q);
  }
  if (cleaned.size() < 3) return std::nullopt;
  // The same where the polygon closes.
  for (;;) {
    // The references point into the vector and are taken anew each time round, since removing a
    // point makes them stale. At least three points are left whenever the loop starts over, which
    // keeps these indexes valid.
    const FillPoint &f = cleaned.front(), &s = cleaned[1], &l = cleaned.back(),
                    &p = cleaned[cleaned.size() - 2];
    const FillPoint fs = minus(s, f), lf = minus(f, l), pl = minus(l, p);
    if (std::abs(cross(fs, lf)) <= kSame * std::max(length(lf), length(fs))) {
      cleaned.erase(cleaned.begin());
    } else if (std::abs(cross(lf, pl)) <= kSame * std::max(length(pl), length(lf))) {
      cleaned.pop_back();
    } else {
      break;
    }
    if (cleaned.size() <= 2) return std::nullopt;
  }

  // Twice the signed area, summed as triangles from the first corner; measuring from there rather
  // than the origin keeps precision for rooms far from it.
  double doubled = 0;
  for (std::size_t j = 1; j + 1 < cleaned.size(); ++j)
    doubled += cross(minus(cleaned[j], cleaned[0]), minus(cleaned[j + 1], cleaned[0]));
  const auto stored = quelmar::number_of(circuit.field("m_area"));
  // Only the signs are compared here, so the differing units do not matter. A product of zero or
  // less refuses a polygon turning the wrong way and a zero area on either side.
  if (!stored || !std::isfinite(doubled) || !std::isfinite(*stored) || !(doubled * *stored > 0))
    return std::nullopt;

  // A closed gap is trusted only inside the circuit's box and at its area.
  if (bridged) {
    const Object* envelope = object_field(circuit, "m_envelope");
    const auto corners = envelope ? items_of(envelope->field("m_corners")) : std::nullopt;
    if (!corners || corners->size() != 2) return std::nullopt;
    const auto lo = read_topology_point((*corners)[0]);
    const auto hi = read_topology_point((*corners)[1]);
    if (!lo || !hi) return std::nullopt;
    for (const FillPoint& p : cleaned)
      for (std::size_t k = 0; k < 2; ++k)
        if (!(p[k] >= (*lo)[k] - kSame && p[k] <= (*hi)[k] + kSame)) return std::nullopt;
    // The slack is one square millimetre plus the spreads. For straight walls a stored area off by
    // 0.01 square feet is about 929 square millimetres off and is refused. Circuits without a
    // closed gap skip this comparison.
    if (!(std::abs(corrections + doubled / 2 - *stored * kMm2PerFoot2) <= spreads + 1.0))
      return std::nullopt;
  }
  return cleaned;
}

}  // namespace

std::optional<FillPoint> read_topology_point(const ArchiveValue& value) {
  const auto items = items_of(&value);
  if (!items || items->size() != 2) return std::nullopt;
  const auto x = quelmar::number_of((*items)[0]);
  const auto y = quelmar::number_of((*items)[1]);
  if (!x || !y) return std::nullopt;
  const FillPoint p{*x * kMillimetresPerFoot, *y * kMillimetresPerFoot};
  // Tested after scaling, so feet that overflow in millimetres are refused.
  return std::isfinite(p[0]) && std::isfinite(p[1]) ? std::optional(p) : std::nullopt;
}

std::optional<BoundaryKey> read_boundary_key(const Object& key) {
  const Object* item = object_field(key, "m_item");
  if (!item) return std::nullopt;
  const auto id = quelmar::field_element_id(*item, "m_linkInstOrHostId");
  const auto link = quelmar::field_element_id(*item, "m_linkRef");
  const auto major = quelmar::field_element_id(key, "m_majorIndex");
  const auto sub = quelmar::field_element_id(key, "m_subIndex");
  if (!id || !link || !major || !sub) return std::nullopt;
  // The sub index is kept with its sign; circuit_polygon undoes the complement before it looks a
  // side up.
  return BoundaryKey{*id, *link, *major, *sub};
}

std::optional<RoomFillBoundaries> read_room_fill_boundaries(const Object& topology,
                                                            const std::set<std::int64_t>& wanted) {
  const auto level = quelmar::field_element_id(topology, "m_levelId");
  if (!level) return std::nullopt;
  return read_room_fill_boundaries(topology, wanted, *level);
}

std::optional<RoomFillBoundaries> read_room_fill_boundaries(const Object& topology,
                                                            const std::set<std::int64_t>& wanted,
                                                            std::int64_t level_id) {
  RoomFillBoundaries out;
  out.level_id = level_id;
  const auto rooms = items_of(topology.field("m_rooms"));
  if (!rooms) return std::nullopt;
  // Entries that are no element id are passed over, and a room the plan lists twice is kept twice.
  for (const ArchiveValue& item : *rooms)
    if (const auto room = quelmar::element_id_of_value(item); room && wanted.contains(*room))
      out.rooms.push_back(*room);
  if (out.rooms.empty()) return std::nullopt;

  const auto segment_items = items_of(topology.field("m_segments"));
  if (!segment_items) return std::nullopt;
  std::map<BoundaryKey, BoundarySegment> segments;
  for (const ArchiveValue& item : *segment_items) {
    const Object* segment = item.get_if<av::Obj>();
    const Object* key_object = segment ? object_field(*segment, "m_key") : nullptr;
    const auto key = key_object ? read_boundary_key(*key_object) : std::nullopt;
    const Object* info = segment ? object_field(*segment, "m_info") : nullptr;
    auto read = info && key ? read_segment(*info) : std::nullopt;
    // A repeated key fails the plan, since a side naming it could mean either segment.
    if (!read || !segments.emplace(*key, std::move(*read)).second) return std::nullopt;
  }

  const auto circuits = items_of(topology.field("m_circuits"));
  if (!circuits) return std::nullopt;
  for (const ArchiveValue& item : *circuits) {
    const Object* circuit = item.get_if<av::Obj>();
    if (!circuit) return std::nullopt;
    auto polygon = circuit_polygon(*circuit, segments);
    // The circuit's id may still turn up in holes below, so whoever reads holes must expect an id
    // with no polygon in circuits.
    if (!polygon) continue;
    const auto id = quelmar::field_element_id(*circuit, "m_id");
    if (!id || !out.circuits.emplace(*id, std::move(*polygon)).second) return std::nullopt;
  }

  const auto components = items_of(topology.field("m_components"));
  if (!components) return std::nullopt;
  for (const ArchiveValue& item : *components) {
    const Object* component = item.get_if<av::Obj>();
    const auto enclosing =
        component ? quelmar::field_element_id(*component, "m_enclosingCircuit") : std::nullopt;
    if (!enclosing) return std::nullopt;
    // A negative id means the component lies inside no circuit, so its outer circuit is not
    // needed. Zero counts as an ordinary id.
    if (*enclosing < 0) continue;
    const auto outer = quelmar::field_element_id(*component, "m_outerCircuit");
    if (!outer) return std::nullopt;
    out.holes[*enclosing].push_back(*outer);
  }
  return out;
}

}  // namespace dorvek::native_sheet
