/*
 * Keeps the lines of linked elements in one flat list of ends and turns them into a painted shape,
 * a plain list or the answer to a click. Adding an element appends its ends and records its slice
 * by segment index, so elements own no points themselves. Painting, listing and picking share one
 * walk over the elements, which yields either the stored segments or the box edges, so a click is
 * tested against the same lines that are drawn. The choice between the two depends on the total of
 * all elements and is taken once per call.
 */
#include "src/view3d/linked_edges.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dorvek {

namespace {

// The twelve edges of a box: corner bits 1 = x, 2 = y, 4 = z; an edge
// joins corners one bit apart.
template <typename Visit>
void box_edges(const LinkedPoint& lo, const LinkedPoint& hi, Visit&& visit) {
  std::array<LinkedPoint, 8> corners;
  for (unsigned bits = 0; bits < 8; ++bits)
    corners[bits] = {(bits & 1) ? hi[0] : lo[0], (bits & 2) ? hi[1] : lo[1],
                     (bits & 4) ? hi[2] : lo[2]};
  // Skipping the bits already set in a yields each edge once: 8 corners by 3 bits make 24 pairs,
  // and half are skipped, leaving 12. Corner 1 visits 1-3 and 1-5, while 0-1 came from corner 0.
  for (unsigned a = 0; a < 8; ++a)
    for (const unsigned bit : {1u, 2u, 4u})
      if (!(a & bit)) visit(corners[a], corners[a | bit]);
}

// Every drawn line of one element, as the view draws it.
template <typename Visit>
void element_lines(const LinkedEdges& edges, const LinkedEdgeElement& element, bool boxes,
                   Visit&& visit) {
  if (boxes) {
    box_edges(element.min, element.max, visit);
    return;
  }
  for (std::uint64_t s = element.first; s < element.first + element.count; ++s)
    visit(edges.ends[2 * s], edges.ends[2 * s + 1]);
}

// The nearest point is clamped to the segment, so past an end the distance is to that end: from
// (104, 103) to the line (100, 0)-(100, 100), t = 1.03 becomes 1 and the distance is 5.
float distance_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 ab = b - a;
  const float length2 = ab.x * ab.x + ab.y * ab.y;
  float t = 0.0f;
  // A line seen end-on projects to a single point; t then stays 0, which avoids dividing by zero.
  if (length2 > 0.0f) t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length2, 0.f, 1.f);
  const glm::vec2 q = a + t * ab;
  return std::hypot(p.x - q.x, p.y - q.y);
}

}  // namespace

bool LinkedEdges::boxes_only() const { return segment_count() > kLinkedSegmentLimit; }

void LinkedEdges::add(std::string link_id, std::int64_t element_id,
                      const std::vector<std::pair<LinkedPoint, LinkedPoint>>& segments,
                      const LinkedPoint& min, const LinkedPoint& max) {
  LinkedEdgeElement element;
  element.link_id = std::move(link_id);
  element.element_id = element_id;
  // Must be read before the ends are pushed: after two stored segments the next element gets first
  // = 2, so its ends start at index 4.
  element.first = segment_count();
  element.count = segments.size();
  element.min = min;
  element.max = max;
  // No exact reserve here: one per element would copy every end so far on
  // each call, quadratic over a large link.
  for (const auto& [a, b] : segments) {
    ends.push_back(a);
    ends.push_back(b);
  }
  elements.push_back(std::move(element));
}

void paint_linked_edges(CanvasOverlay& overlay, const LinkedEdges& edges,
                        const LinkedProjector& project) {
  if (edges.elements.empty()) return;
  const bool boxes = edges.boxes_only();
  std::vector<glm::vec2> points;
  // A box has twelve edges of two ends, hence 24; it is an upper bound, since lines that cannot be
  // projected are skipped.
  points.reserve(boxes ? edges.elements.size() * 24 : edges.ends.size());
  for (const LinkedEdgeElement& element : edges.elements)
    element_lines(edges, element, boxes, [&](const LinkedPoint& a, const LinkedPoint& b) {
      const std::optional<glm::vec2> pa = project(a);
      if (!pa) return;
      const std::optional<glm::vec2> pb = project(b);
      if (!pb) return;
      points.push_back(*pa);
      points.push_back(*pb);
    });
  if (points.empty()) return;
  overlay.segments(std::move(points), kLinkedEdgeColour, 1.0f);
}

std::vector<LinkedPoint> linked_drawn_lines(const LinkedEdges& edges) {
  const bool boxes = edges.boxes_only();
  std::vector<LinkedPoint> ends;
  ends.reserve(boxes ? edges.elements.size() * 24 : edges.ends.size());
  for (const LinkedEdgeElement& element : edges.elements)
    element_lines(edges, element, boxes, [&](const LinkedPoint& a, const LinkedPoint& b) {
      ends.push_back(a);
      ends.push_back(b);
    });
  return ends;
}

std::optional<LinkedEdgeHit> pick_linked_edge(const LinkedEdges& edges,
                                              const LinkedProjector& project, glm::vec2 at,
                                              float radius,
                                              const std::optional<std::string>& link_id,
                                              const LinkedLineSeen& seen) {
  const bool boxes = edges.boxes_only();
  const LinkedEdgeElement* best = nullptr;
  float best_distance = radius;
  for (const LinkedEdgeElement& element : edges.elements) {
    if (link_id && element.link_id != *link_id) continue;
    element_lines(edges, element, boxes, [&](const LinkedPoint& a, const LinkedPoint& b) {
      const std::optional<glm::vec2> pa = project(a);
      const std::optional<glm::vec2> pb = project(b);
      if (!pa || !pb) return;
      const float d = distance_to_segment(at, *pa, *pb);
      // A line exactly at the radius is accepted while nothing is found yet; later, an equal
      // distance keeps the earlier element.
      if (d > best_distance || (best && d == best_distance)) return;
      // Asked last, so only lines that would win pay for the test. An unseen line leaves
      // best_distance alone, so a farther seen one can still win.
      if (seen && !seen(a, b)) return;
      best_distance = d;
      best = &element;
    });
  }
  if (!best) return std::nullopt;
  return LinkedEdgeHit{best->link_id, best->element_id};
}

}  // namespace dorvek
