#pragma once

// The dimensions of one level as figures to draw or export, in plan
// millimetres: the editor's drafted dimensions, its measurements, the
// document's own plan dimensions and the face dimensions kept in the file.
// The plan overlay and the vector exports draw the same list, so a plan and
// its DXF or SVG show the same dimensions.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// An arc counter-clockwise from `start_angle` by `sweep` (radians).
struct DimensionArc {
  PlanPoint centre{};
  double radius = 0;
  double start_angle = 0;
  double sweep = 0;
  friend bool operator==(const DimensionArc&, const DimensionArc&) = default;
};

// A dimension with every stroke already placed.
struct DimensionFigure {
  std::optional<ElementId> source_id;                    // the document's dimension
  std::optional<ElementId> face_dimension;               // the editor's face dimension
  std::optional<std::array<PlanPoint, 2>> measure_line;  // linear figures
  std::optional<double> native_value_mm;                 // what the document measured
  std::optional<DimensionArc> arc;                       // angular figures
  std::vector<std::array<double, 4>> segments;           // x1, y1, x2, y2
  std::string label;                                     // in the display unit
  // In the document's own length format, where the document gave one.
  std::optional<std::string> native_label;
  PlanPoint label_at{};
  friend bool operator==(const DimensionFigure&, const DimensionFigure&) = default;
};

struct LinearMeasure {
  PlanPoint first{};
  PlanPoint second{};
  PlanPoint placement{};  // a point the dimension line passes through
};
struct AngularMeasure {
  PlanPoint first{};
  PlanPoint vertex{};
  PlanPoint second{};
};
struct RadialMeasure {
  PlanPoint center{};
  PlanPoint rim{};
};
using DimensionKind = std::variant<LinearMeasure, AngularMeasure, RadialMeasure>;

// The text a plan and its exports write: the document's own where it has
// one, as Revit shows it, else the display unit's.
inline const std::string& shown_label(const DimensionFigure& figure) {
  return figure.native_label ? *figure.native_label : figure.label;
}

// A measurement as the tools keep it: linear (two points, then the
// placement, the middle when there is none), radial (centre, a point on the
// circle), angular (vertex, then a point on each arm). None when it has too
// few points.
std::optional<DimensionKind> dimension_kind_of(const MeasuredDimension& measured);

// Linear: a horizontal or vertical dimension line through the placement
// (horizontal for points of one y, vertical for points of one x, else along
// the axis the placement lies further outside of the points' box on);
// angular: both rays, an arc of 0.6 × the shorter ray with a tick at each
// end, the angle in degrees; radial: the radius with an arrowhead at the
// rim, "R " and its length. None for degenerate geometry or a point that
// is not finite.
std::optional<DimensionFigure> build_dimension_annotation_figure(const DimensionKind& kind,
                                                                 LengthUnit unit);

// The figure of a linear dimension built by build_linear_dimension_figure.
DimensionFigure dimension_figure_of(const LinearDimensionFigure& linear);

}  // namespace dorvek
