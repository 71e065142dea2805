#pragma once

// One entity of a text DXF drawing's ENTITIES section, as the importer has
// collected its group codes, turned into straight plan segments and text
// labels (drawing units; the importer scales and places them).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvek {

struct DrawingEntity {
  std::string kind;              // the entity type name, upper case; empty before the first
  std::optional<double> x, y;    // the first point
  std::optional<double> x2, y2;  // LINE's second point
  std::optional<double> radius;
  std::optional<double> start_angle, end_angle;  // degrees
  std::vector<std::array<double, 2>> vertices;   // LWPOLYLINE, in order
  bool closed = false;
  std::string text;  // TEXT and MTEXT
};

struct DrawingLabel {
  double x = 0, y = 0;
  std::string text;
  friend bool operator==(const DrawingLabel&, const DrawingLabel&) = default;
};

using DrawingSegment = std::array<double, 4>;  // x1, y1, x2, y2

// Appends the entity's segments or label, or counts it as skipped; leaves
// `vertices` and `text` empty in every case.
void assemble_drawing_entity(DrawingEntity& entity, std::vector<DrawingSegment>& segments,
                             std::vector<DrawingLabel>& labels, std::uint64_t& skipped);

}  // namespace dorvek
