#pragma once

// One level or grid as a section or elevation on a sheet draws it. A datum
// is stored as a vertical rectangle (a level's is horizontal in plan, a
// grid's stands on its plan line); a view that looks horizontally sees it
// edge-on, as a line. The drawn part of that line is what lies within the
// view's depth: the corners inside the depth range and the points where the
// rectangle's edges cross its limits. Edits made since the project was
// opened move the rectangle first (a level to its current elevation, a grid
// by its pending shift), so the sheet shows the model as it is now.
//
// Coordinates: model feet in, view coordinates (x right, y up, z depth
// along the view direction) for the crop box, paper coordinates out (view
// x and y times the view scale).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "quelmar/access/length_format.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using DatumPoint = std::array<double, 3>;
using DatumRect = std::array<DatumPoint, 4>;  // corners in edge order

// A section's or elevation's frame and crop box.
struct DatumView {
  DatumPoint origin{};        // model feet
  DatumPoint right{1, 0, 0};  // unit axes in model space
  DatumPoint up{0, 0, 1};
  DatumPoint direction{0, 1, 0};      // depth grows along it
  DatumPoint crop_min{}, crop_max{};  // view coordinates, feet
  double scale = 1;                   // paper units per foot of the view
};

// The datum as the sheet's reader found it.
struct DatumSource {
  bool is_level = false;
  std::int64_t id = 0;             // the level's id (looked up in the model), the grid's
  std::string name;                // a grid's own name
  DatumRect corners{};             // the stored rectangle, model feet
  double stored_elevation_ft = 0;  // a level's elevation when the rectangle was stored
  // The datum's own elevation format, with its prefix and suffix texts.
  std::optional<quelmar::LinearDimensionFormat> format;
  std::string prefix, suffix;
  std::array<bool, 2> heads{};  // head shown at end 1, end 2
  bool show_elevation = true;
  std::int64_t attributes_id = 0;  // the style the datum is drawn with
  // What the datum stores for the view being drawn: its own line ends
  // (model feet) and head flags, replacing the model's.
  std::optional<std::array<DatumPoint, 2>> view_extent;
  std::optional<std::array<bool, 2>> view_heads;
  // Per end, the leader the view draws from it to its head: its elbow and
  // the head's anchor (model feet).
  std::array<std::optional<std::array<DatumPoint, 2>>, 2> leaders;
};

struct DatumDrawing {
  bool is_level = false;
  std::int64_t id = 0;
  std::string label;
  std::optional<std::string> elevation_label;          // levels only
  std::array<std::array<double, 2>, 2> line{};         // paper, end 1 then end 2
  std::array<std::array<double, 2>, 2> head_points{};  // a leader's anchor, or the line's end
  // Per end, a leader's elbow (paper) from the line's end to its head.
  std::array<std::optional<std::array<double, 2>>, 2> elbows;
  std::array<bool, 2> heads{};
  bool show_elevation = false;
  std::int64_t attributes_id = 0;
};

// The four corners in the view's coordinates.
DatumRect project_datum_rect(const DatumRect& corners, const DatumView& view);

// The drawing record, or none: a level the model does not list, a view that
// does not look horizontally, a datum not seen edge-on or outside the crop,
// or no part of it within the view's depth and width.
std::optional<DatumDrawing> place_datum_in_view(const DatumSource& datum, const DatumView& view,
                                                const Model& model);

// A level's elevation in the model's display unit, without the unit word:
// whole millimetres, centimetres with one decimal, metres and feet with
// three.
std::string datum_elevation_text(LengthUnit unit, double millimetres);

}  // namespace dorvek
