#pragma once

// Which annotation kinds a plan shows and the spacing of the work-plane grid:
// the project-wide setting of the project data and the setting of each view
// template. Every key is required on reading (no defaults inside the record);
// the defaults below are what the project data starts with.

#include "src/json/record.hpp"

namespace dorvek {

struct AnnotationVis {
  bool grids = true;
  bool dims = true;
  bool tags = true;
  bool texts = true;
  bool detail_lines = true;
  bool filled_regions = true;
  bool revision_clouds = true;
  bool spot_elevations = true;
  bool insulations = true;
  bool north_arrows = true;
  bool room_color_scheme = false;
  double workplane_step_mm = 1000.0;
  friend bool operator==(const AnnotationVis&, const AnnotationVis&) = default;
};

// A non-finite grid step writes as null, which no longer reads back: the
// enclosing document then fails to read instead of inventing a step.
struct WorkplaneStepCodec {
  static bool read(json::JsonReader& r, double& out) { return json::Codec<double>::read(r, out); }
  static void write(json::JsonWriter& w, double v) { w.number_or_null(v); }
};

constexpr auto json_record(json::Tag<AnnotationVis>) {
  using json::field;
  return json::record("AnnotationVis", field("grids", &AnnotationVis::grids),
                      field("dims", &AnnotationVis::dims), field("tags", &AnnotationVis::tags),
                      field("texts", &AnnotationVis::texts),
                      field("detail_lines", &AnnotationVis::detail_lines),
                      field("filled_regions", &AnnotationVis::filled_regions),
                      field("revision_clouds", &AnnotationVis::revision_clouds),
                      field("spot_elevations", &AnnotationVis::spot_elevations),
                      field("insulations", &AnnotationVis::insulations),
                      field("north_arrows", &AnnotationVis::north_arrows),
                      field("room_color_scheme", &AnnotationVis::room_color_scheme),
                      field("workplane_step_mm", &AnnotationVis::workplane_step_mm)
                          .with_codec<WorkplaneStepCodec>());
}

}  // namespace dorvek
