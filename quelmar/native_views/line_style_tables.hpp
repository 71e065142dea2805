#pragma once

// What the line-style pass gathers for drawing a sheet: the pen width table,
// the pens of object styles keyed by (category id, style type flag), the
// graphic overrides and graphics settings of the placed views, and the
// images placed in views. The pass only inserts; the sheet drawing code reads.
//
// The pen table, the overrides and the view graphics are interpreted by the
// sheet drawing code. Until it reads them itself, the readers below keep the
// objects and fields as they are stored.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

struct GStylePen {
  std::optional<std::int64_t> pen;                 // "m_penNumber" 1 to 16
  std::optional<std::array<std::uint8_t, 3>> rgb;  // red, green, blue

  friend bool operator==(const GStylePen&, const GStylePen&) = default;
};

struct ImagePlacement {
  std::optional<std::int64_t> owner_view;  // positive "m_ownerDBViewId"
  std::optional<std::int64_t> image_type;  // positive "m_famId"

  friend bool operator==(const ImagePlacement&, const ImagePlacement&) = default;
};

// The graphics fields of one view record, as stored.
struct ViewGraphics {
  quelmar::FieldList fields;
};

struct LineStyleTables {
  std::optional<Object> pen_widths;  // "m_modelPenInfo", "m_invertedScale", "m_pens"
  std::map<std::int64_t, Object> view_overrides;
  std::map<std::int64_t, ViewGraphics> view_graphics;
  std::map<std::int64_t, ImagePlacement> images;
  std::map<std::pair<std::int64_t, bool>, GStylePen> object_style_pens;
};

void read_pen_width_table(LineStyleTables& tables, const Object& pen_table);
void read_view_overrides(LineStyleTables& tables, std::int64_t view_id, const Object& overrides);
void read_view_graphics(LineStyleTables& tables, std::int64_t view_id, const DecodedRecord& view);

}  // namespace quelmar::native_sheet
