#pragma once

// The paper primitives of an annotation element (a filled region, a text
// note) that a sheet draws directly: solid-filled convex polygons with the
// strokes of their drawn edges, and single-line texts with position,
// direction, size and colour. Colours are Revit's 24-bit values; stroke
// widths are the project's pen widths; coordinates are the element's own
// 2D graphics coordinates in feet (every point read lies in z = 0).
//
// All or nothing per element: anything the drawing cannot show exactly (a
// pattern fill, a concave or holed region, a multi-line or mixed-size text,
// a style or pen the project does not define, a node reached twice) gives
// no primitives at all, and the sheet falls back to its own drawing.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/symbol_walk_guard.hpp"
#include "quelmar/native_records/paper_symbols.hpp"

namespace quelmar {

// The project's graphic styles, solid fill patterns and pen widths, as the
// graphic-style visitor collects them.
struct StyleTable {
  std::optional<PenWidthTable> pen_widths;           // none: the project has no table of its own
  std::map<std::int64_t, GraphicStyleEntry> styles;  // by style element id
  std::set<std::int64_t> solid_fill_patterns;
};

using PaperPoint = std::array<double, 2>;

struct RegionStroke {
  std::vector<PaperPoint> points;  // along the edge
  std::uint32_t colour = 0;
  double width = 0;  // the style's pen width, as the table stores it

  friend bool operator==(const RegionStroke&, const RegionStroke&) = default;
};

struct FilledRegion {
  std::vector<PaperPoint> outline;  // convex, at least 3 points, in stored loop order
  std::vector<RegionStroke> strokes;
  std::uint32_t fill_colour = 0;

  friend bool operator==(const FilledRegion&, const FilledRegion&) = default;
};

struct SymbolText {
  std::string text;  // one line
  PaperPoint centre{};
  PaperPoint x_direction{};  // as stored
  double size = 0;           // points
  std::uint32_t colour = 0;

  friend bool operator==(const SymbolText&, const SymbolText&) = default;
};

struct PaperSymbols {
  std::vector<FilledRegion> regions;  // in visiting order
  std::vector<SymbolText> texts;

  friend bool operator==(const PaperSymbols&, const PaperSymbols&) = default;
};

// `grep` looks along (0, 0, 1), as a sheet does.
std::optional<PaperSymbols> extract_paper_symbols(const DecodedRecord& record,
                                                  const GrepClasses& grep, const StyleTable& styles,
                                                  SymbolWalkCounts* counts = nullptr,
                                                  std::uint64_t visit_budget = kSymbolWalkVisits);

}  // namespace quelmar
