/*
 * Turns the annotations stored in the model into shapes and texts of the canvas overlay: fills,
 * insulation, clouds, callouts, spot marks, north arrows, tags and notes. Each painter walks its
 * lists, skips entries of other levels, maps plan millimetres to screen points and then adds
 * lines, polygons, discs and text. Positions and the insulation's width follow the zoom, while
 * strokes, text and most symbol sizes are fixed in screen pixels. The painters keep no state
 * between calls; the model is only read.
 */
#include "src/plan_view/plan_annotation_symbols.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "src/i18n/category_labels.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/element_category_label.hpp"

namespace dorvek {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The screen rectangle of two opposite plan corners.
struct ScreenRect {
  float l = 0, r = 0, t = 0, b = 0;
  float w() const { return r - l; }
  float h() const { return b - t; }
};

// Sorting the corners first makes left <= right and top <= bottom whichever way the box was drawn.
// Screen y grows downwards, so the higher plan corner gives the top.
ScreenRect screen_rect(const PlanViewState& state, const PlanCanvasRect& rect,
                       const AnnotationPoint& a, const AnnotationPoint& b) {
  const glm::vec2 lo =
      plan_overlay_point(state, rect, {std::min(a[0], b[0]), std::min(a[1], b[1])});
  const glm::vec2 hi =
      plan_overlay_point(state, rect, {std::max(a[0], b[0]), std::max(a[1], b[1])});
  return {lo.x, hi.x, hi.y, lo.y};
}

// Clockwise on the screen from the top left. The revision clouds rely on this order to know which
// side of an edge is outside.
std::vector<glm::vec2> corners(const ScreenRect& s) {
  return {{s.l, s.t}, {s.r, s.t}, {s.r, s.b}, {s.l, s.b}};
}

const Rgba8 kWhite{255, 255, 255, 255};

// Rounds half away from zero and saturates into 32 bits.
std::uint32_t round_count(float v) {
  const float r = std::round(v);
  // Written as a negation so that not-a-number gives 0 as well.
  if (!(r > 0)) return 0;
  // As a float this constant is 2^32, one more than the type holds, so equality must saturate too;
  // casting it would be undefined.
  if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// The part of a screen line inside the rectangle, or none.
std::optional<std::array<glm::vec2, 2>> clip_line(glm::vec2 a, glm::vec2 b, const ScreenRect& s) {
  // The share of the segment still inside, from 0 at a to 1 at b; each axis narrows it. From (0,0)
  // to (20,20) against a square from 5 to 10 it ends as 0.25 to 0.5, which gives (5,5) to (10,10).
  float lo = 0, hi = 1;
  const glm::vec2 d = b - a;
  const float mins[2] = {s.l, s.t}, maxs[2] = {s.r, s.b};
  for (int k = 0; k < 2; ++k) {
    // A line parallel to this axis's sides never crosses them, and dividing by its zero step would
    // give no usable number: it is either outside altogether or not narrowed.
    if (d[k] == 0) {
      if (a[k] < mins[k] || a[k] > maxs[k]) return std::nullopt;
      continue;
    }
    float t1 = (mins[k] - a[k]) / d[k], t2 = (maxs[k] - a[k]) / d[k];
    // A segment that runs backwards meets the far side first, so the entry and exit are exchanged.
    if (d[k] < 0) std::swap(t1, t2);
    lo = std::max(lo, t1), hi = std::min(hi, t2);
    if (lo > hi) return std::nullopt;
  }
  return std::array<glm::vec2, 2>{a + d * lo, a + d * hi};
}

// Hatch lines x + y = c (and x - y = c for the cross) at the region's own
// phase, laid out only over the part of the region inside the canvas, so a
// region far larger than the screen costs no more than one that fits.
void hatch(CanvasOverlay& out, const ScreenRect& s, const PlanCanvasRect& canvas,
           const FilledRegion& region) {
  const auto& c = region.color;
  // The faint tint covers the whole region, also where the hatch below is cut to the canvas.
  out.polygon(corners(s), {c[0], c[1], c[2], 32}, {}, 0.0f);
  const Rgba8 ink{c[0], c[1], c[2], 190};
  const bool concrete = region.pattern == FillPattern::Concrete;
  const float spacing = concrete ? 14.0f : 9.0f;
  // The visible part of the region. It comes out inverted when the region lies wholly off the
  // canvas, and the test below then skips the hatch.
  const ScreenRect v{std::max(s.l, canvas.min[0]), std::min(s.r, canvas.max[0]),
                     std::max(s.t, canvas.min[1]), std::min(s.b, canvas.max[1])};
  if (v.l <= v.r && v.t <= v.b && std::isfinite(v.w()) && std::isfinite(v.h())) {
    // In double precision: the region's own corner may lie far off screen,
    // where a float count of lines would stop advancing.
    const auto family = [&](double first, double lo, double hi, float sign) {
      // Lines first + k spacing (k >= 0) that meet [lo, hi].
      const double k0 = std::max(0.0, std::ceil((lo - first) / spacing));
      // Starting at k0 skips the lines before the visible part: with the first at 100, the range
      // from 1000 and a spacing of 9, it begins at k = 100. The phase stays tied to the region, so
      // the hatch does not slide when the plan is panned.
      for (double k = k0;; ++k) {
        const double line = first + k * spacing;
        // The negated test also ends the loop if the line is not a number.
        if (!(line <= hi)) break;
        // At y = v.b and y = v.t: x = line - sign * y.
        const glm::vec2 a{float(line - double(sign) * v.b), v.b};
        const glm::vec2 b{float(line - double(sign) * v.t), v.t};
        if (auto l = clip_line(a, b, v)) out.line((*l)[0], (*l)[1], ink, 0.9f);
      }
    };
    // Rising lines from (L + t, B) to (L + t + h, T), t from -h on.
    family(double(s.l) + s.b - s.h(), double(v.l) + v.t,
           std::min(double(v.r) + v.b, double(s.r) + s.b), 1.0f);
    // Falling lines from (L + t, T) to (L + t + h, B): x - y = L + t - T.
    if (region.pattern == FillPattern::CrossHatch)
      family(double(s.l) - s.t - s.h(), double(v.l) - v.b,
             std::min(double(v.r) - v.t, double(s.r) - s.t), -1.0f);
    // Concrete adds dots on an 18 by 16 px grid that begins 6 px inside the region's corner. With
    // that corner 600 px left of the canvas, i0 = (600 - 6) / 18 = 33 and the first column lands
    // exactly on the canvas edge.
    if (concrete) {
      const double i0 = std::max(0.0, std::ceil((double(v.l) - s.l - 6) / 18));
      const double j0 = std::max(0.0, std::ceil((double(v.t) - s.t - 6) / 16));
      for (double x = s.l + 6 + 18 * i0; x < s.r - 4 && x <= v.r; x += 18)
        for (double y = s.t + 6 + 16 * j0; y < s.b - 4 && y <= v.b; y += 16)
          out.disc({float(x), float(y)}, 1.1f, ink);
    }
  }
  // The outline comes after the hatch so that line ends and dots do not cover it.
  out.polyline(corners(s), true, hex_colour(0x4B4B4B), 1.0f);
}

}  // namespace

// One wave for each 0.9 of the amplitude: 90 px at amplitude 10 gives 10 waves. The limits keep a
// short strip recognisable and a long one cheap.
std::uint32_t insulation_wave_count(float length, float amplitude) {
  return std::clamp<std::uint32_t>(round_count(length / (amplitude * 0.9f)), 3, 120);
}

// Arcs are about 16 px wide: an edge of 100 px gives 6.25, rounded to 6.
std::uint32_t cloud_arc_count(float edge_length) {
  return std::max<std::uint32_t>(round_count(edge_length / 16.0f), 2);
}

void paint_filled_regions(const PlanViewState& state, CanvasOverlay& out,
                          const PlanCanvasRect& rect, const Model& model) {
  for (const FilledRegion& region : model.gost.filled_regions) {
    if (region.level != state.level_index) continue;
    const ScreenRect s = screen_rect(state, rect, region.a, region.b);
    const auto& c = region.color;
    switch (region.pattern) {
      case FillPattern::Solid:
        out.polygon(corners(s), {c[0], c[1], c[2], c[3]}, hex_colour(0x555555), 1.0f);
        break;
      // Opaque white, so the region hides what was painted under it.
      case FillPattern::Masking: out.polygon(corners(s), kWhite, hex_colour(0xBEBEBE), 0.8f); break;
      default: hatch(out, s, rect, region); break;
    }
  }
}

void paint_insulations(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                       const Model& model) {
  for (const InsulationStrip& strip : model.gost.insulations) {
    if (strip.level != state.level_index) continue;
    const glm::vec2 p = plan_overlay_point(state, rect, strip.a);
    const glm::vec2 q = plan_overlay_point(state, rect, strip.b);
    const glm::vec2 d = q - p;
    const float len = std::hypot(d.x, d.y);
    // Drops strips too short to show a wave, and lengths that are infinite or not a number, before
    // the division below.
    if (!(len > 4.0f) || !std::isfinite(len)) continue;
    const glm::vec2 u = d / len, n{u.y, -u.x};
    // Half the strip's width on screen, so the wave fills the strip: 100 mm at a scale of 0.2
    // gives 10 px.
    float amplitude = float(strip.width_mm * state.scale * 0.5);
    // Clamping would let not-a-number through and spoil each point of the wave, so it is replaced
    // first.
    amplitude = std::isnan(amplitude) ? 4.0f : std::clamp(amplitude, 4.0f, 48.0f);
    const std::uint32_t k = insulation_wave_count(len, amplitude);
    // Eight steps a wave put points on its crests, troughs and zero crossings. Ten waves make 80
    // segments and 81 points, and as the count of waves is whole, the curve starts and ends on the
    // strip's axis.
    const std::uint32_t segments = 8 * k;
    std::vector<glm::vec2> points;
    points.reserve(segments + 1);
    for (std::uint32_t i = 0; i <= segments; ++i) {
      const float f = float(i) / float(segments);
      points.push_back(p + u * (len * f) + n * (amplitude * std::sin(2 * kPi * float(k) * f)));
    }
    out.polyline(std::move(points), false, hex_colour(0xA16207), 1.0f);
  }
}

void paint_revision_clouds(const PlanViewState& state, CanvasOverlay& out,
                           const PlanCanvasRect& rect, const Model& model) {
  const Rgba8 red = hex_colour(0xC81E1E);
  for (const RevisionCloud& cloud : model.gost.revision_clouds) {
    if (cloud.level != state.level_index) continue;
    const ScreenRect s = screen_rect(state, rect, cloud.a, cloud.b);
    const std::vector<glm::vec2> c = corners(s);
    for (std::size_t e = 0; e < 4; ++e) {
      const glm::vec2 a = c[e], b = c[(e + 1) % 4];
      const float len = std::hypot(b.x - a.x, b.y - a.y);
      if (!(len >= 4.0f) || !std::isfinite(len)) continue;
      // The cap bounds the work on a cloud zoomed far beyond the screen. Past about 65,000 px
      // (4096 * 16) the arcs grow wider instead of more numerous.
      const std::uint32_t m = std::min<std::uint32_t>(cloud_arc_count(len), 4096);
      // With the corners clockwise this normal points out of the box: along the top edge u is (1,
      // 0) and the normal (0, -1), which is up on the screen.
      const glm::vec2 u = (b - a) / len, outward{u.y, -u.x};
      for (std::uint32_t i = 0; i < m; ++i) {
        const glm::vec2 p = a + (b - a) * (float(i) / float(m));
        const glm::vec2 q = a + (b - a) * (float(i + 1) / float(m));
        const glm::vec2 mid = (p + q) * 0.5f;
        // Half the chord, and a bulge of 0.72 of that, which makes the arc a flattened half
        // ellipse.
        const float r = std::hypot(q.x - p.x, q.y - p.y) / 2, r2 = 0.72f * r;
        std::vector<glm::vec2> arc;
        for (int j = 0; j <= 6; ++j) {
          // Seven points from p (j = 0) over the top of the bulge (j = 3) to q (j = 6), so
          // neighbouring arcs meet without a gap.
          const float theta = kPi * float(j) / 6.0f;
          arc.push_back(mid - u * (r * std::cos(theta)) + outward * (r2 * std::sin(theta)));
        }
        out.polyline(std::move(arc), false, red, 1.4f);
      }
    }
    // The revision triangle is drawn only for a cloud that has a label to go with it.
    if (cloud.label.empty()) continue;
    const glm::vec2 at{s.r + 6, s.t - 4};
    out.polygon({{at.x, at.y - 9}, {at.x + 10, at.y + 7}, {at.x - 10, at.y + 7}}, kWhite, red,
                1.4f);
    out.text({at.x + 14, at.y}, cloud.label, 11.0f, red, TextAnchor::LeftCentre);
  }
}

void paint_callouts(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                    const Model& model) {
  const Rgba8 teal = hex_colour(0x0E7490);
  for (const CalloutBox& callout : model.gost.callouts) {
    if (callout.level != state.level_index) continue;
    const ScreenRect s = screen_rect(state, rect, callout.a, callout.b);
    // Filled in by hand to set the dash and gap. The first corner is repeated at the end to close
    // the frame.
    OverlayShape frame;
    frame.points = corners(s);
    frame.points.push_back(frame.points.front());
    frame.stroke = teal;
    frame.width = 1.3f;
    frame.dash = 10.0f;
    frame.gap = 5.0f;
    out.shapes.push_back(std::move(frame));
    // The bubble sits up and to the right of the top right corner, joined to it by a line; callout
    // 3 reads "Ф3" in the untranslated text.
    const glm::vec2 bubble{s.r + 18, s.t - 14};
    out.line({s.r, s.t}, bubble, teal, 1.3f);
    out.disc(bubble, 11.0f, kWhite, teal, 1.3f);
    out.text(bubble, tr_format("Ф{0}", std::to_string(callout.id)), 10.0f, teal,
             TextAnchor::Centre);
  }
}

void paint_spot_marks(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                      const Model& model) {
  const Rgba8 ink = hex_colour(0x141414);
  for (const SpotElevation& spot : model.gost.spot_elevations) {
    if (spot.level != state.level_index) continue;
    const glm::vec2 p = plan_overlay_point(state, rect, spot.at);
    // An 18 px stem rises from the point to a 46 px shelf on which the height is written.
    out.line(p, {p.x, p.y - 18}, ink, 1.1f);
    out.line({p.x, p.y - 18}, {p.x + 46, p.y - 18}, ink, 1.1f);
    // The arrowhead is two halves, one inked and one white, whose shared tip is the measured
    // point.
    out.polygon({p, {p.x - 7, p.y - 7}, {p.x, p.y - 7}}, ink, ink, 1.1f);
    out.polygon({p, {p.x, p.y - 7}, {p.x + 7, p.y - 7}}, kWhite, ink, 1.1f);
    out.text({p.x + 4, p.y - 20}, format_elevation_mark(spot.elevation_m), 11.5f, ink,
             TextAnchor::LeftBottom);
  }
  const Rgba8 blue = hex_colour(0x1E40AF);
  for (const SpotSlope& slope : model.gost.spot_slopes) {
    if (slope.level != state.level_index) continue;
    const glm::vec2 p = plan_overlay_point(state, rect, slope.a);
    const glm::vec2 q = plan_overlay_point(state, rect, slope.b);
    const glm::vec2 d = q - p;
    const float len = std::hypot(d.x, d.y);
    const glm::vec2 u = len > 0 ? d / len : d;
    // The direction has a length of about 1 or, for two equal points, 0; anything not clearly a
    // direction is skipped, not-a-number included.
    if (!(u.x * u.x + u.y * u.y > 0.5f)) continue;
    out.line(p, q, blue, 1.2f);
    // The barbs start 9 px back from the end and 4.5 px to either side, so the arrow points from
    // the slope's first point to its second.
    const glm::vec2 e = q - 9.0f * u, side{4.5f * u.y, -4.5f * u.x};
    out.line(q, e + side, blue, 1.2f);
    out.line(q, e - side, blue, 1.2f);
    const glm::vec2 mid = (p + q) * 0.5f;
    // The text stands 8 px to one side of the line: below it when the slope runs from left to
    // right.
    out.text({mid.x - 8 * u.y, mid.y + 8 * u.x}, fmt::format("i = {:.1f}%", slope.slope_pct), 11.0f,
             blue, TextAnchor::Centre);
  }
}

void paint_north_arrows(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                        const Model& model) {
  const Rgba8 ink = hex_colour(0x192332);
  for (const NorthArrow& arrow : model.gost.north_arrows) {
    if (arrow.level != state.level_index) continue;
    const glm::vec2 p = plan_overlay_point(state, rect, arrow.at);
    // Zero points up the screen and angles turn clockwise: at 90 degrees the tip is 18 px to the
    // right of the centre.
    const float alpha = float(arrow.angle_deg) * kPi / 180.0f;
    const float sn = std::sin(alpha), cs = std::cos(alpha);
    out.disc(p, 18.0f, from_premultiplied(220, 220, 220, 220), ink, 1.2f);
    // The tip lies on the circle and the second vector is square to the needle, giving the halves
    // their 6 px width at the centre.
    const glm::vec2 tip{p.x + 18 * sn, p.y - 18 * cs}, across{cs, sn};
    out.polygon({tip, p, p + 6.0f * across}, ink, ink, 1.2f);
    out.polygon({tip, p - 6.0f * across, p}, kWhite, ink, 1.2f);
    // The letter is placed 27 px out, 9 px beyond the circle, and turns with the needle while
    // staying upright.
    out.text({p.x + 27 * sn, p.y - 27 * cs}, std::string(tr("С")), 12.0f, ink, TextAnchor::Centre);
  }
}

void paint_tags(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                const PlanOverlayInputs& in) {
  const Rgba8 blue = hex_colour(0x185A9D), ink = hex_colour(0x0F172A);
  for (const LiveTag& tag : in.model.gost.live_tags) {
    if (tag.level != state.level_index) continue;
    // A tag whose element is hidden or gone is not drawn but stays in the model, so it shows again
    // once the element does.
    if (in.hidden.contains(tag.target_id) || !in.model.elements.contains(tag.target_id)) continue;
    const std::string text = element_category_label(in.model, tag.target_id);
    const glm::vec2 size = overlay_text_size(in.measure, text, 11.0f);
    // The tag goes where its element has gone since it was put.
    const AnnotationPoint shift = live_tag_shift(in.model, tag);
    // Head and anchor move by the same shift, which keeps the leader's length and slope.
    const glm::vec2 head =
        plan_overlay_point(state, rect, {tag.head[0] + shift[0], tag.head[1] + shift[1]});
    const glm::vec2 anchor =
        plan_overlay_point(state, rect, {tag.anchor[0] + shift[0], tag.anchor[1] + shift[1]});
    out.line(anchor, head, blue, 1.1f);
    out.disc(anchor, 2.5f, blue);
    switch (tag.frame) {
      case TagFrame::Box: {
        // The margin is 7 px at the sides and 3 px above and below: a text of 40 by 12 gives a box
        // of 54 by 18, centred on the head. The text is then placed from its top left corner by
        // the same 7 and 3.
        const glm::vec2 half = (size + glm::vec2(14, 6)) * 0.5f;
        out.polygon(rounded_rect_points(head - half, head + half, 2.0f), kWhite, blue, 1.1f);
        out.text(head - half + glm::vec2(7, 3), text, 11.0f, ink, TextAnchor::LeftTop);
        break;
      }
      case TagFrame::Circle:
        // The radius follows the longer side of the text within limits: 30 px wide gives 15 + 6 =
        // 21, and beyond 40 px it stays at 26, so a long text runs over the circle.
        out.disc(head, std::clamp(std::max(size.x, size.y) / 2 + 6, 11.0f, 26.0f), kWhite, blue,
                 1.1f);
        out.text(head, text, 11.0f, ink, TextAnchor::Centre);
        break;
      case TagFrame::Hexagon: {
        // The side points lie 8 px beyond the text and the slanted edges take 5 px of that, so the
        // text stays within the flat part.
        const float hx = size.x / 2 + 8, hy = size.y / 2 + 4;
        out.polygon({{head.x - hx, head.y},
                     {head.x - hx + 5, head.y - hy},
                     {head.x + hx - 5, head.y - hy},
                     {head.x + hx, head.y},
                     {head.x + hx - 5, head.y + hy},
                     {head.x - hx + 5, head.y + hy}},
                    kWhite, blue, 1.1f);
        out.text(head, text, 11.0f, ink, TextAnchor::Centre);
        break;
      }
    }
  }
}

void paint_texts(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                 const PlanOverlayInputs& in) {
  const Rgba8 ink = hex_colour(0x0F172A), slate = hex_colour(0x334155);
  for (const LeaderText& note : in.model.gost.leader_texts) {
    if (note.level != state.level_index) continue;
    const glm::vec2 a = plan_overlay_point(state, rect, note.anchor);
    const glm::vec2 h = plan_overlay_point(state, rect, note.head);
    const glm::vec2 size = overlay_text_size(in.measure, note.text, 12.5f);
    out.line(a, h, slate, 1.0f);
    out.disc(a, 2.5f, slate);
    // The head is the box's top left corner, not its middle as with tags. The box is 6 by 3 px
    // larger than the text, and the text is set in by half of that.
    out.polygon(rounded_rect_points(h, h + size + glm::vec2(6, 3), 2.0f),
                from_premultiplied(240, 240, 240, 240), slate, 1.0f);
    out.text(h + glm::vec2(3, 1.5f), note.text, 12.5f, ink, TextAnchor::LeftTop);
  }
  // Plain notes have no leader, and they are kept in the model itself, not among the annotations
  // the other painters read.
  for (const TextNote& note : in.model.text_notes) {
    if (note.level != state.level_index) continue;
    const glm::vec2 p = plan_overlay_point(state, rect, note.at);
    const glm::vec2 size = overlay_text_size(in.measure, note.text, 12.5f);
    out.polygon(rounded_rect_points(p, p + size + glm::vec2(6, 3), 2.0f),
                from_premultiplied(230, 230, 230, 230), hex_colour(0x94A3B8), 0.8f);
    out.text(p + glm::vec2(3, 1.5f), note.text, 12.5f, ink, TextAnchor::LeftTop);
  }
}

}  // namespace dorvek
