/*
 * Turns one collected entity into straight segments or a text label, chosen by its kind: arcs and
 * circles become chords, polylines one segment per pair of distinct neighbours. Results are
 * appended to the caller's lists, while an unknown kind, or one lacking the fields it needs,
 * raises the skipped count instead. The vertex and text buffers are emptied at the end; the other
 * fields keep their values.
 */
#include "src/model/edits/drawing_entity.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

// Exact comparison that keeps zero-length segments out; a NaN coordinate counts as different.
bool differ(double ax, double ay, double bx, double by) { return !(ax == bx) || !(ay == by); }

void add_chords(std::vector<DrawingSegment>& segments, double cx, double cy, double r,
                double start_radians, double sweep_radians, int pieces) {
  for (int i = 0; i < pieces; ++i) {
    // Both angles come from the index, not from a running sum, so each chord starts exactly where
    // the one before it ended.
    const double a = start_radians + sweep_radians * i / pieces;
    const double b = start_radians + sweep_radians * (i + 1) / pieces;
    segments.push_back(
        {cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(b), cy + r * std::sin(b)});
  }
}

std::string paragraphs_as_lines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'P') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void assemble_drawing_entity(DrawingEntity& e, std::vector<DrawingSegment>& segments,
                             std::vector<DrawingLabel>& labels, std::uint64_t& skipped) {
  const bool positioned = e.x && e.y;
  constexpr double kDegree = std::numbers::pi / 180;
  if (e.kind.empty() || e.kind == "POLYLINE" || e.kind == "VERTEX" || e.kind == "SEQEND") {
    // Old-style polylines are dropped without a count.
  } else if (e.kind == "LINE") {
    if (positioned && e.x2 && e.y2 && differ(*e.x, *e.y, *e.x2, *e.y2))
      segments.push_back({*e.x, *e.y, *e.x2, *e.y2});
    else
      ++skipped;
  } else if (e.kind == "ARC") {
    if (positioned && e.radius && e.start_angle && e.end_angle && *e.radius > 1e-6) {
      // The sweep ends up positive and at most 360: from 350 to 10 degrees gives -340, then 20.
      // Angles 0 and 360 give 0, which stands for the full circle.
      double sweep = std::fmod(*e.end_angle - *e.start_angle, 360.0);
      if (sweep < 0) sweep += 360;
      if (sweep < 1e-4) sweep = 360;
      // Chords span at most 15 degrees, and there are at least 4: a sweep of 20 needs 2 and gets
      // 4, a full circle gets 24.
      const int pieces = std::clamp(static_cast<int>(std::ceil(sweep / 15)), 4, 24);
      add_chords(segments, *e.x, *e.y, *e.radius, *e.start_angle * kDegree, sweep * kDegree,
                 pieces);
    } else {
      ++skipped;
    }
  } else if (e.kind == "CIRCLE") {
    if (positioned && e.radius && *e.radius > 1e-6)
      add_chords(segments, *e.x, *e.y, *e.radius, 0, 2 * std::numbers::pi, 24);
    else
      ++skipped;
  } else if (e.kind == "LWPOLYLINE") {
    if (e.vertices.size() >= 2) {
      const auto& v = e.vertices;
      for (std::size_t i = 0; i + 1 < v.size(); ++i)
        if (differ(v[i][0], v[i][1], v[i + 1][0], v[i + 1][1]))
          segments.push_back({v[i][0], v[i][1], v[i + 1][0], v[i + 1][1]});
      // With two vertices the closing segment would only retrace the first one.
      if (e.closed && v.size() > 2 && differ(v.back()[0], v.back()[1], v[0][0], v[0][1]))
        segments.push_back({v.back()[0], v.back()[1], v[0][0], v[0][1]});
    } else {
      ++skipped;
    }
  } else if (e.kind == "TEXT" || e.kind == "MTEXT") {
    const std::string text(trim_unicode_whitespace(paragraphs_as_lines(e.text)));
    if (positioned && !text.empty())
      labels.push_back({*e.x, *e.y, text});
    else
      ++skipped;
  } else {
    ++skipped;
  }
  e.vertices.clear();
  e.text.clear();
}

}  // namespace dorvek
