/*
 * Resolves a STEP entity id to a flat outline with holes, or to the points of a plane curve.
 * Profiles split by class name: free-form ones follow their boundary curves through CurveReader,
 * parameterised ones compute corners from their dimensions around a local origin and then apply
 * the profile's own placement. Both ways end in ifc_read_profile, which drops repeated points,
 * refuses outlines under three points and sets the winding that IfcProfile promises. The helpers
 * above it may therefore hand over loops that run either way round.
 */
#include "src/model/ifc_import/ifc_profiles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "src/model/ifc_import/ifc_attributes.hpp"
#include "src/model/ifc_import/ifc_placement.hpp"

namespace dorvek {
namespace {

using ifc::entity_at;
using ifc::is_false_flag;
using ifc::list_at;
using ifc::number_at;
using ifc::ref_at;

double squared_distance(const IfcPoint2& a, const IfcPoint2& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}
// Compares squares to spare a square root: 1e-10 is the square of the 1e-5 limit, in file units.
bool too_close(const IfcPoint2& a, const IfcPoint2& b) { return squared_distance(a, b) < 1e-10; }

// Drops every point within 1e-5 of the last kept one, then the closing
// point once when it repeats the first.
void dedup_loop(std::vector<IfcPoint2>& loop) {
  std::vector<IfcPoint2> kept;
  kept.reserve(loop.size());
  for (const IfcPoint2& p : loop)
    if (kept.empty() || !too_close(kept.back(), p)) kept.push_back(p);
  // The size test keeps a lone point from being compared with itself and removed.
  if (kept.size() >= 2 && too_close(kept.front(), kept.back())) kept.pop_back();
  loop = std::move(kept);
}

// The IFC 2.0 long form writes a parameterised profile as its position,
// its type and then its dimensions; IFC 2x puts the type and a name before
// the position. The first attribute tells which.
bool long_form_profile(const StepEntity& profile) { return ref_at(profile, 0).has_value(); }

// Moves a loop from the profile's own axes to its placement. Without a position reference the loop
// stays as it is, so callers need no check of their own.
void apply_profile_placement(const StepFile& file, const StepEntity& profile,
                             std::vector<IfcPoint2>& loop) {
  const auto position = ref_at(profile, long_form_profile(profile) ? 0 : 2);
  if (!position) return;
  const IfcTransform t = ifc_resolve_placement(file, *position);
  for (IfcPoint2& p : loop) {
    // The point is lifted to z = 0 for the 3D transform and its z is dropped afterwards. A
    // mirroring placement turns the loop's direction round, which ifc_read_profile puts right at
    // the end.
    const IfcVec3 q = t.apply_point({p[0], p[1], 0});
    p = {q[0], q[1]};
  }
}

// Gives a loop that is already placed, so the caller must not place it again. The points start at
// angle 0, 22.5 degrees apart, and the first isn't repeated at the end. With `reversed` they run
// clockwise, as a hole does.
std::vector<IfcPoint2> circle_profile_points(const StepFile& file, const StepEntity& profile,
                                             double r, bool reversed) {
  constexpr int kCount = 16;
  std::vector<IfcPoint2> loop;
  for (int i = 0; i < kCount; ++i) {
    const double a = 2 * std::numbers::pi * i / kCount;
    loop.push_back({r * std::cos(a), r * std::sin(a)});
  }
  if (reversed) std::reverse(loop.begin(), loop.end());
  apply_profile_placement(file, profile, loop);
  return loop;
}

// State of one curve read. `visits` is shared by the whole recursion and bounds its total work,
// while the `depth` passed to read() bounds a single chain of references.
struct CurveReader {
  const StepFile& file;
  unsigned visits = 0;

  std::vector<IfcPoint2> read(std::uint32_t id, unsigned depth);
  std::vector<IfcPoint2> indexed_poly_curve(const StepEntity& e);
};

std::vector<IfcPoint2> CurveReader::read(std::uint32_t id, unsigned depth) {
  // The depth test comes first, so a call refused for depth doesn't count as a visit. Depth 32 is
  // still read and 33 is not; a curve that refers to itself therefore ends here with an empty
  // result.
  if (depth > kMaxIfcCurveDepth || ++visits > kMaxIfcCurveVisits) return {};
  const StepEntity* e = file.entity(id);
  if (!e) return {};
  const std::string_view c = e->class_name;
  std::vector<IfcPoint2> out;
  if (c == "IFCCIRCLE") {
    const IfcTransform t =
        ref_at(*e, 0) ? ifc_resolve_placement(file, *ref_at(*e, 0)) : IfcTransform{};
    const auto r = number_at(*e, 1);
    // Written as a negated comparison so that NaN is refused along with zero and negative radii.
    if (!r || !(*r > 0)) return {};
    // Twenty points, 18 degrees apart; the loop is left open, without repeating the first point.
    for (int i = 0; i < 20; ++i) {
      const double a = 2 * std::numbers::pi * i / 20;
      const IfcVec3 q = t.apply_point({*r * std::cos(a), *r * std::sin(a), 0});
      out.push_back({q[0], q[1]});
    }
  } else if (c == "IFCPOLYLINE") {
    const auto* points = list_at(*e, 0);
    if (!points) return {};
    for (const StepValue& v : *points) {
      const auto ref = v.as_ref();
      // An item that isn't a reference is skipped, as is one whose coordinates can't be read; the
      // rest of the polyline is kept.
      if (!ref) continue;
      if (const auto p = ifc_read_coordinates(file, *ref)) out.push_back({(*p)[0], (*p)[1]});
    }
  } else if (c == "IFCTRIMMEDCURVE") {
    if (e->attributes.size() >= 3) {
      const auto* trim1 = list_at(*e, 1);
      const auto* trim2 = list_at(*e, 2);
      std::size_t i = 0, j = 0;
      // When both trims give a point, the result is those two points and the basis curve isn't
      // visited. Otherwise the basis curve is read, one level deeper.
      const auto a = trim1 ? ifc_next_ref_point(*trim1, i, file) : std::nullopt;
      const auto b = trim2 ? ifc_next_ref_point(*trim2, j, file) : std::nullopt;
      if (a && b) return {*a, *b};
    }
    const auto basis = ref_at(*e, 0);
    return basis ? read(*basis, depth + 1) : std::vector<IfcPoint2>{};
  } else if (c == "IFCCOMPOSITECURVE") {
    const auto* segments = list_at(*e, 0);
    if (!segments) return {};
    for (const StepValue& v : *segments) {
      const auto ref = v.as_ref();
      const StepEntity* segment = ref ? file.entity(*ref) : nullptr;
      if (!segment || segment->attributes.size() <= 2) continue;
      const auto parent = ref_at(*segment, 2);
      if (!parent) continue;
      std::vector<IfcPoint2> part = read(*parent, depth + 1);
      // A false sense flag means the segment runs against its parent curve, so its points are
      // turned to keep the joined outline going one way. The point shared by neighbouring segments
      // appears twice here; profiles lose it in dedup_loop.
      if (is_false_flag(*segment, 1)) std::reverse(part.begin(), part.end());
      // Tested before the insert, so the joined list can't grow beyond the limit however many
      // segments follow.
      if (out.size() + part.size() > kMaxIfcCurvePoints) return {};
      out.insert(out.end(), part.begin(), part.end());
    }
  } else if (c == "IFCINDEXEDPOLYCURVE") {
    out = indexed_poly_curve(*e);
  }
  // Catches the long lists built without a check of their own, such as a polyline's points.
  if (out.size() > kMaxIfcCurvePoints) return {};
  return out;
}

// Without a segment list the curve is its point list in the order given. With one, the segments
// pick points by index and are appended in turn.
std::vector<IfcPoint2> CurveReader::indexed_poly_curve(const StepEntity& e) {
  const auto points_id = ref_at(e, 0);
  if (!points_id) return {};
  const std::vector<IfcPoint2> points = ifc_read_point_list_2d(file, *points_id);
  const auto* segments = e.attributes.size() > 1 ? list_at(e, 1) : nullptr;
  if (!segments) return points;
  std::vector<IfcPoint2> out;
  for (const StepValue& segment : *segments) {
    const auto* typed = segment.get_if<step::Typed>();
    if (!typed) continue;
    const auto* indices = typed->inner->as_list();
    if (!indices) continue;
    if (typed->keyword == "IFCARCINDEX") {
      const auto a = ifc_indexed_point(*indices, points, 0);
      const auto b = ifc_indexed_point(*indices, points, 1);
      const auto c = ifc_indexed_point(*indices, points, 2);
      // An arc with an index that yields no point is left out as a whole, while a line segment
      // below loses just that point.
      if (a && b && c) {
        const auto arc = ifc_arc_through_points(*a, *b, *c);
        out.insert(out.end(), arc.begin(), arc.end());
      }
    } else if (typed->keyword == "IFCLINEINDEX") {
      for (std::size_t k = 0; k < indices->size(); ++k)
        if (const auto p = ifc_indexed_point(*indices, points, k)) out.push_back(*p);
    }
    if (out.size() > kMaxIfcCurvePoints) return {};
  }
  return out;
}

// Builds the outline from dimensions, centred on the local origin except for the long-form
// rectangle. A missing main dimension gives nothing; missing thicknesses get a share of the main
// sizes. The placement comes last, because it must act on the finished shape.
std::optional<IfcProfile> parameterised_profile(const StepFile& file, const StepEntity& e) {
  const std::string_view c = e.class_name;
  const bool long_form = long_form_profile(e);
  // Parameter k as IFC 2x counts (the first dimension is 3), when the
  // entity has it and it is a number.
  const auto parameter = [&](const StepEntity& entity, std::size_t k) {
    // The long form has no name attribute, so its dimensions sit one place earlier: parameter 3 is
    // read at index 2.
    return number_at(entity, long_form ? k - 1 : k);
  };
  IfcProfile profile;
  auto& o = profile.outer;
  if (c == "IFCRECTANGLEPROFILEDEF" || c == "IFCRECTANGLEHOLLOWPROFILEDEF") {
    const auto w = parameter(e, 3), d = parameter(e, 4);
    if (!w || !d) return std::nullopt;
    const double hw = *w / 2, hd = *d / 2;
    // A 400 by 200 rectangle runs counter-clockwise from (-200, -100) to (-200, 100). In the long
    // form the shift by the half sizes below takes that first corner to (0, 0).
    o = {{-hw, -hd}, {hw, -hd}, {hw, hd}, {-hw, hd}};
    // IFC 2.0 places a rectangle by its corner, not its centre (its files'
    // own bounding boxes say so).
    if (long_form)
      for (IfcPoint2& p : o) p = {p[0] + hw, p[1] + hd};
    if (c == "IFCRECTANGLEHOLLOWPROFILEDEF") {
      const auto t = parameter(e, 5);
      // A wall as thick as half a side would leave no opening or turn it inside out; the profile
      // is then read as solid.
      if (t && *t > 0 && *t < hd && *t < hw) {
        const double ix = hw - *t, iy = hd - *t;
        // Listed clockwise, against the outer loop. At 400 by 200 with thickness 10 the corners
        // lie at ±190 and ±90, and the long form shifts them just as it shifts the outline.
        profile.holes.push_back({{-ix, -iy}, {-ix, iy}, {ix, iy}, {ix, -iy}});
        if (long_form)
          for (IfcPoint2& p : profile.holes.back()) p = {p[0] + hw, p[1] + hd};
      }
    }
  } else if (c == "IFCCIRCLEPROFILEDEF" || c == "IFCCIRCLEHOLLOWPROFILEDEF") {
    const auto r = parameter(e, 3);
    if (!r || !(*r > 0)) return std::nullopt;
    o = circle_profile_points(file, e, *r, false);
    if (c == "IFCCIRCLEHOLLOWPROFILEDEF") {
      const auto t = parameter(e, 4);
      // The hole is a second circle with the wall thickness taken off: radius 100 and thickness 10
      // give 90. A thickness equal to the radius or above leaves a solid disc.
      if (t && *t > 0 && *t < *r) profile.holes.push_back(circle_profile_points(file, e, *r - *t, true));
    }
    return profile;  // placed already
  } else if (c == "IFCISHAPEPROFILEDEF") {
    const auto w = parameter(e, 3), d = parameter(e, 4);
    if (!w || !d) return std::nullopt;
    const double tw = parameter(e, 5).value_or(0.1 * *w), tf = parameter(e, 6).value_or(0.1 * *d);
    const double hw = *w / 2, hd = *d / 2;
    // Twelve corners, counter-clockwise from the lower left. With width 200, depth 400 and no
    // thicknesses, the web is 20 wide (x from -10 to 10) and the lower flange reaches from y =
    // -200 to -160.
    o = {{-hw, -hd},         {hw, -hd},          {hw, tf - hd},      {tw / 2, tf - hd},
         {tw / 2, hd - tf},  {hw, hd - tf},      {hw, hd},           {-hw, hd},
         {-hw, hd - tf},     {-tw / 2, hd - tf}, {-tw / 2, tf - hd}, {-hw, tf - hd}};
  } else if (c == "IFCLSHAPEPROFILEDEF") {
    const auto d = parameter(e, 3);
    if (!d) return std::nullopt;
    const double w = parameter(e, 4).value_or(*d);
    // A missing width has already been set to the depth, giving equal legs. Depth 100 and width 60
    // without a thickness give 0.15 * 60 = 9, so the inner corner lies at (-21, -41).
    const double t = parameter(e, 5).value_or(0.15 * std::fmin(*d, w));
    const double hw = w / 2, hd = *d / 2;
    o = {{-hw, -hd}, {hw, -hd}, {hw, t - hd}, {t - hw, t - hd}, {t - hw, hd}, {-hw, hd}};
  } else if (c == "IFCTSHAPEPROFILEDEF") {
    const auto d = parameter(e, 3), b = parameter(e, 4);
    if (!d || !b) return std::nullopt;
    const double tw = parameter(e, 5).value_or(0.1 * *b), tf = parameter(e, 6).value_or(0.15 * *d);
    const double hb = *b / 2, hd = *d / 2;
    // The flange is at the top: depth 200 and width 100 without thicknesses give a web 10 wide and
    // a flange from y = 70 to 100.
    o = {{-tw / 2, -hd}, {tw / 2, -hd}, {tw / 2, hd - tf},  {hb, hd - tf},
         {hb, hd},       {-hb, hd},     {-hb, hd - tf},     {-tw / 2, hd - tf}};
  } else if (c == "IFCUSHAPEPROFILEDEF" || c == "IFCCSHAPEPROFILEDEF") {
    const auto d = parameter(e, 3), w = parameter(e, 4);
    if (!d || !w) return std::nullopt;
    const double tw = parameter(e, 5).value_or(0.1 * *w), tf = parameter(e, 6).value_or(tw);
    const double hw = *w / 2, hd = *d / 2;
    o = {{-hw, -hd},          {hw, -hd},      {hw, tf - hd}, {tw - hw, tf - hd},
         {tw - hw, hd - tf},  {hw, hd - tf},  {hw, hd},      {-hw, hd}};
  } else {
    return std::nullopt;
  }
  apply_profile_placement(file, e, o);
  // Holes go through the same placement as the outline, or they would no longer lie inside it.
  for (auto& hole : profile.holes) apply_profile_placement(file, e, hole);
  return profile;
}

// The outer curve may come back empty or too short; that is left for ifc_read_profile to refuse. A
// hole that can't be read is dropped and the profile kept.
std::optional<IfcProfile> arbitrary_profile(const StepFile& file, const StepEntity& e) {
  const auto outer = ref_at(e, 2);
  if (!outer) return std::nullopt;
  IfcProfile profile;
  profile.outer = ifc_curve_points_2d(file, *outer);
  dedup_loop(profile.outer);
  if (e.class_name == "IFCARBITRARYPROFILEDEFWITHVOIDS" && e.attributes.size() >= 4) {
    if (const auto* inner = list_at(e, 3)) {
      for (const StepValue& v : *inner) {
        const auto ref = v.as_ref();
        if (!ref) continue;
        std::vector<IfcPoint2> hole = ifc_curve_points_2d(file, *ref);
        if (hole.size() < 2) continue;
        dedup_loop(hole);
        // Counted again after the repeated points are gone, since a hole needs three distinct
        // corners to enclose an area.
        if (hole.size() > 2) profile.holes.push_back(std::move(hole));
      }
    }
  }
  return profile;
}

}  // namespace

double polygon_signed_area(std::span<const IfcPoint2> loop) {
  double sum = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const IfcPoint2& a = loop[i];
    // The modulo joins the last point to the first, so the loop needs no closing point. The unit
    // square from (0, 0) gives a sum of 2 and an area of 1; an empty loop gives 0.
    const IfcPoint2& b = loop[(i + 1) % loop.size()];
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return sum / 2;
}

std::optional<IfcProfile> ifc_read_profile(const StepFile& file, std::uint32_t id) {
  const StepEntity* e = file.entity(id);
  if (!e) return std::nullopt;
  std::optional<IfcProfile> profile;
  if (e->class_name == "IFCARBITRARYCLOSEDPROFILEDEF" ||
      e->class_name == "IFCARBITRARYPROFILEDEFWITHVOIDS")
    profile = arbitrary_profile(file, *e);
  else
    profile = parameterised_profile(file, *e);
  if (!profile) return std::nullopt;
  // Parameterised outlines haven't been cleaned yet, and some sizes make corners coincide, for
  // example a web as wide as its flange.
  dedup_loop(profile->outer);
  if (profile->outer.size() <= 2) return std::nullopt;
  // Must follow placement, since a mirrored one changes the sign of the area.
  if (polygon_signed_area(profile->outer) < 0)
    std::reverse(profile->outer.begin(), profile->outer.end());
  for (auto& hole : profile->holes)
    if (hole.size() >= 3 && polygon_signed_area(hole) > 0) std::reverse(hole.begin(), hole.end());
  return profile;
}

std::vector<IfcPoint2> ifc_curve_points_2d(const StepFile& file, std::uint32_t id) {
  // A new reader for each call, so the visit limit applies to one outline or hole and not to the
  // whole profile.
  CurveReader reader{file};
  return reader.read(id, 0);
}

// Finds the centre of the circle through the three points, then walks from p1 to p3 on the side
// where p2 lies. Points on one line come back unchanged, as three points instead of nine.
std::vector<IfcPoint2> ifc_arc_through_points(const IfcPoint2& p1, const IfcPoint2& p2,
                                              const IfcPoint2& p3) {
  const auto [x1, y1] = p1;
  const auto [x2, y2] = p2;
  const auto [x3, y3] = p3;
  const double g = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
  // `g` is four times the signed area of the triangle and the divisor for the centre, so it must
  // not be near zero. The negated form also catches NaN.
  if (!(std::abs(g) >= 1e-10)) return {p1, p2, p3};
  const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
  const double cx = (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / g;
  const double cy = (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / g;
  const double r = std::hypot(x1 - cx, y1 - cy);
  const double a1 = std::atan2(y1 - cy, x1 - cx);
  const double a2 = std::atan2(y2 - cy, x2 - cx);
  const double a3 = std::atan2(y3 - cy, x3 - cx);
  const double two_pi = 2 * std::numbers::pi;
  const auto wrap = [&](double d) {
    // fmod keeps the sign of its input, so a negative angle needs one turn added: -90 degrees
    // becomes 270.
    d = std::fmod(d, two_pi);
    return d < 0 ? d + two_pi : d;
  };
  const double d2 = wrap(a2 - a1), d3 = wrap(a3 - a1);
  // Both angles are measured counter-clockwise from p1. From (1, 0) through (0, 1) to (-1, 0) they
  // are 90 and 180 degrees, so the sweep is +180; through (0, -1) they are 270 and 180, so the
  // sweep is 180 - 360 = -180, clockwise.
  const double sweep = d3 >= d2 ? d3 : d3 - two_pi;
  std::vector<IfcPoint2> out;
  for (int i = 0; i <= 8; ++i) {
    const double t = a1 + sweep * i / 8;
    out.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return out;
}

std::vector<IfcPoint2> ifc_read_point_list_2d(const StepFile& file, std::uint32_t id) {
  const StepEntity* e = file.entity(id);
  const auto* list = e ? list_at(*e, 0) : nullptr;
  if (!list) return {};
  std::vector<IfcPoint2> out;
  for (const StepValue& v : *list) {
    const auto* pair = v.as_list();
    // An entry with more than two coordinates is accepted and its first two are used; a shorter
    // one is skipped.
    if (!pair || pair->size() < 2) continue;
    const auto x = (*pair)[0].as_f64(), y = (*pair)[1].as_f64();
    if (x && y) out.push_back({*x, *y});
  }
  return out;
}

}  // namespace dorvek
