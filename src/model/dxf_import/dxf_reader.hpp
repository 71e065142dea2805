#pragma once

// The 2D linework and texts of an ASCII DXF drawing's model space: LINE,
// LWPOLYLINE and old-style POLYLINE (with their VERTEX records; closed ones
// closed, bulges as arcs), CIRCLE and ARC entities, the contents of blocks
// placed by INSERT (moved, scaled, turned and arrayed as placed; blocks
// inside blocks down to `kMaxDxfBlockDepth` levels), and TEXT, MTEXT and
// inserted ATTRIB values as labels. Arcs are cut into chords no longer than
// 1/32 of a turn; everything is in millimetres by the header's $INSUNITS
// (millimetres when it names none). Other entities, paper-space ones, and
// what lies beyond the limits below are counted and left out. A binary DXF,
// a file that is not group codes and values, or one with neither linework
// nor text is refused with the (translated) reason.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace dorvek {

// More segments than this one drawing should not put on a plan.
inline constexpr std::size_t kMaxDxfSegments = 1'000'000;
inline constexpr std::size_t kMaxDxfLabels = 100'000;
// Blocks placed inside blocks deeper than this are left out (a block that
// places itself would otherwise never end).
inline constexpr int kMaxDxfBlockDepth = 16;
// Entities a drawing's block placements may expand to in all: a few nested
// arrays of a block multiply quickly.
inline constexpr std::uint64_t kMaxDxfExpandedEntities = 2'000'000;

struct DxfLabel {
  std::array<double, 2> at_mm{};
  std::string text;  // UTF-8; paragraphs as line feeds
};

struct DxfDrawing {
  std::vector<std::array<std::array<double, 2>, 2>> segments_mm;
  std::vector<DxfLabel> labels;
  std::uint64_t skipped_entities = 0;
};

[[nodiscard]] std::expected<DxfDrawing, std::string> read_dxf(std::span<const std::uint8_t> bytes);

}  // namespace dorvek
