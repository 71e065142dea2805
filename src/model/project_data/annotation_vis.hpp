#pragma once

// Which annotation kinds a plan shows and the spacing of the work-plane grid:
// the project-wide setting of the project data and the setting of each view
// template. Every key is required on reading (no defaults inside the record);
// the defaults below are what the project data starts with.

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

}  // namespace dorvek
