#pragma once

// The edge lines of the linked models a project shows, as the views draw
// them: every segment in the host's internal coordinates (feet), without any
// placement of the link (a link is read in its own project's coordinates,
// which the host shares), grouped by linked element so that a click on a
// line tells which element of which link it belongs to.
//
// Linked elements are drawn halftone: on the plans over the host's picture,
// on the 3D view with the host's depth, hidden behind its faces. They are not
// the host's elements: they never enter the selection. A link set whose
// segments would be too many to draw every frame is drawn as the boxes of
// its elements instead (the links window says so).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

using LinkedPoint = std::array<double, 3>;

// One element of a shown link: its segments are
// `LinkedEdges::ends[2 * first .. 2 * (first + count))`.
struct LinkedEdgeElement {
  std::string link_id;
  std::int64_t element_id = 0;
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  LinkedPoint min{};
  LinkedPoint max{};
};

struct LinkedEdges {
  std::vector<LinkedPoint> ends;  // two per segment
  std::vector<LinkedEdgeElement> elements;

  std::uint64_t segment_count() const { return ends.size() / 2; }
  // Past the segment limit only the elements' boxes are drawn.
  bool boxes_only() const;
  // Appends one element with its segments.
  void add(std::string link_id, std::int64_t element_id,
           const std::vector<std::pair<LinkedPoint, LinkedPoint>>& segments, const LinkedPoint& min,
           const LinkedPoint& max);
};

// Above this many segments the shown links are drawn as boxes.
inline constexpr std::uint64_t kLinkedSegmentLimit = 90'000;

// Halftone grey: linked elements read as a background to the host's own.
inline constexpr Rgba8 kLinkedEdgeColour{150, 150, 150, 255};

// Where a point (feet) lands on the canvas; none when it cannot be shown
// (behind the camera).
using LinkedProjector = std::function<std::optional<glm::vec2>(const LinkedPoint&)>;

// Appends one `Segments` shape with every drawn line: the segments, or the
// twelve edges of each element's box past the limit. A line with an end
// that cannot be projected is left out.
void paint_linked_edges(CanvasOverlay& overlay, const LinkedEdges& edges,
                        const LinkedProjector& project);

// Every drawn line, two ends each, in element order: the segments, or the
// twelve edges of each element's box past the limit. What the 3D view hands
// its renderer, which hides the lines behind the host's faces.
std::vector<LinkedPoint> linked_drawn_lines(const LinkedEdges& edges);

// The linked element with a drawn line nearest to `at` within `radius`
// points; of the link `link_id` alone when one is given.
struct LinkedEdgeHit {
  std::string link_id;
  std::int64_t element_id = 0;
  friend bool operator==(const LinkedEdgeHit&, const LinkedEdgeHit&) = default;
};
// Whether a drawn line is seen at the pointer (not behind the host there);
// every line is without one.
using LinkedLineSeen = std::function<bool(const LinkedPoint&, const LinkedPoint&)>;
std::optional<LinkedEdgeHit> pick_linked_edge(const LinkedEdges& edges,
                                              const LinkedProjector& project, glm::vec2 at,
                                              float radius,
                                              const std::optional<std::string>& link_id,
                                              const LinkedLineSeen& seen = {});

}  // namespace dorvek
