#pragma once

// The 2D linework of an ASCII DXF drawing: LINE, LWPOLYLINE (closed ones
// closed), CIRCLE and ARC entities of the ENTITIES section, arcs cut into
// chords no longer than 1/32 of a turn, in millimetres by the header's
// $INSUNITS (millimetres when it names none). Other entities, block
// references among them, are counted and left out. A binary DXF, a file that
// is not group codes and values, or one without linework is refused with the
// (translated) reason.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace dorvek {

// More segments than this one drawing should not put on a plan.
inline constexpr std::size_t kMaxDxfSegments = 1'000'000;

struct DxfDrawing {
  std::vector<std::array<std::array<double, 2>, 2>> segments_mm;
  std::uint64_t skipped_entities = 0;
};

std::expected<DxfDrawing, std::string> read_dxf(std::span<const std::uint8_t> bytes);

}  // namespace dorvek
