/*
 * Turns one joined wall into lines to draw: an open outline with gaps, or closed quadrilaterals
 * between its crossings. The functions that return a vector run the overloads that fill the
 * caller's buffers, so both forms give the same result. Both outlines end with the jambs of the
 * cut openings. Nothing is kept between calls, and the wall itself is never changed.
 */
#include "src/model/wall_joints/wall_outline.hpp"

#include <algorithm>
#include <compare>

namespace dorvek {
namespace {

// Pieces of an edge shorter than this share of it are not drawn.
constexpr double kEdgeParam = 1e-7;

// Weighted sum rather than a + (b - a) * t, so for finite points t = 0 gives exactly a and t = 1
// exactly b, and pieces end on the corners.
JoinPoint at(const JoinPoint& a, const JoinPoint& b, double t) {
  return {b[0] * t + a[0] * (1 - t), b[1] * t + a[1] * (1 - t)};
}

double axis_position(const JoinedWall& w, const JoinPoint& p) {
  return (p[0] - w.start[0]) * w.dir[0] + (p[1] - w.start[1]) * w.dir[1];
}

// strong_order also ranks NaN, so std::sort gets a valid ordering whatever the gaps hold. Only the
// starts are compared.
bool total_less(const JoinInterval& a, const JoinInterval& b) {
  return std::strong_order(a[0], b[0]) < 0;
}

void add_jambs(const JoinedWall& w, std::vector<OutlineSegment>& out) {
  // The wall's direction turned a quarter left and scaled to half the thickness: with dir (1, 0)
  // and half_thickness 0.5 a jamb runs from 0.5 below the axis to 0.5 above it.
  const JoinPoint m{-w.dir[1] * w.half_thickness, w.dir[0] * w.half_thickness};
  for (const JoinInterval& o : w.cut_openings)
    for (double v : o) {
      const JoinPoint p{w.start[0] + w.dir[0] * v, w.start[1] + w.dir[1] * v};
      out.push_back({JoinPoint{p[0] - m[0], p[1] - m[1]}, JoinPoint{p[0] + m[0], p[1] + m[1]}});
    }
}

}  // namespace

std::vector<OutlineSegment> wall_plan_outline(const JoinedWall& w) {
  std::vector<OutlineSegment> out;
  std::vector<JoinInterval> gaps;
  wall_plan_outline(w, out, gaps);
  return out;
}

void wall_plan_outline(const JoinedWall& w, std::vector<OutlineSegment>& out,
                       std::vector<JoinInterval>& gaps) {
  out.clear();
  const std::array<JoinPoint, 4> polygon{w.corners[0], w.corners[2], w.corners[3], w.corners[1]};
  // Four edges, one more piece per gap, two jambs per opening.
  std::size_t gaps_in_all = 0;
  for (const auto& side : w.side_gaps) gaps_in_all += side.size();
  out.reserve(4 + gaps_in_all + 4 * w.cut_openings.size());
  // Edge 0 is the right face from start to end, 1 the end cap, 2 the left face back to the start,
  // 3 the start cap. side_gaps uses the same numbering.
  for (int k = 0; k < 4; ++k) {
    if (k == 1 && w.end_cut[1]) continue;
    if (k == 3 && w.end_cut[0]) continue;
    const JoinPoint& first = polygon[k];
    const JoinPoint& second = polygon[(k + 1) % 4];
    gaps.assign(w.side_gaps[k].begin(), w.side_gaps[k].end());
    if (k % 2 == 0) {
      const double a = axis_position(w, first), b = axis_position(w, second);
      for (const JoinInterval& o : w.cut_openings) {
        const double t0 = std::clamp((o[0] - a) / (b - a), 0.0, 1.0);
        const double t1 = std::clamp((o[1] - a) / (b - a), 0.0, 1.0);
        // Edge 2 runs backwards, so its shares come out swapped: on a face from 10 to 0 an opening
        // from 2 to 4 gives t0 = 0.8 and t1 = 0.6, stored as {0.6, 0.8}.
        gaps.push_back({std::min(t0, t1), std::max(t0, t1)});
      }
    }
    std::sort(gaps.begin(), gaps.end(), total_less);
    // The furthest gap end so far, which merges overlapping gaps: {0.2, 0.5} and {0.3, 0.4} leave
    // the pieces 0 to 0.2 and 0.5 to 1.
    double cursor = 0;
    for (const JoinInterval& g : gaps) {
      if (g[0] - cursor > kEdgeParam)
        out.push_back({at(first, second, cursor), at(first, second, g[0])});
      cursor = std::max(cursor, g[1]);  // a NaN end leaves the cursor where it was
    }
    if (1 - cursor > kEdgeParam) out.push_back({at(first, second, cursor), second});
  }
  add_jambs(w, out);
}

std::vector<std::array<JoinPoint, 4>> wall_footprint_pieces(const JoinedWall& w) {
  std::vector<std::array<JoinPoint, 4>> out;
  std::vector<std::array<JoinPoint, 4>> crossings;
  wall_footprint_pieces(w, out, crossings);
  return out;
}

void wall_footprint_pieces(const JoinedWall& w, std::vector<std::array<JoinPoint, 4>>& out,
                           std::vector<std::array<JoinPoint, 4>>& crossings) {
  out.clear();
  crossings.assign(w.crossings.begin(), w.crossings.end());
  std::sort(crossings.begin(), crossings.end(), [&](const auto& a, const auto& b) {
    return std::strong_order(axis_position(w, a[0]), axis_position(w, b[0])) < 0;
  });
  // Each crossing closes the current piece with its points 0 and 1 and opens the next with 2 and
  // 3. Without crossings the whole footprint is the single piece.
  JoinPoint right = w.corners[0], left = w.corners[1];
  for (const auto& c : crossings) {
    out.push_back({right, c[0], c[1], left});
    right = c[2];
    left = c[3];
  }
  out.push_back({right, w.corners[2], w.corners[3], left});
}

std::vector<OutlineSegment> wall_piece_outline(const JoinedWall& w) {
  std::vector<OutlineSegment> out;
  const auto pieces = wall_footprint_pieces(w);
  out.reserve(4 * pieces.size() + 2 * w.cut_openings.size());
  // Every piece is outlined closed: neither end_cut nor side_gaps is looked at here.
  for (const auto& piece : pieces)
    for (int k = 0; k < 4; ++k) out.push_back({piece[k], piece[(k + 1) % 4]});
  add_jambs(w, out);
  return out;
}

}  // namespace dorvek
