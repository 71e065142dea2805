#pragma once

// The parameters every plan tool reads (heights, sizes, counts, texts, snap
// switches), one record of the application object. It lives as long as the
// window and is not saved between runs: every start begins with the defaults.
// Lengths are millimetres, angles degrees.

#include <cstdint>
#include <optional>
#include <string>

namespace dorvek::commands {

struct ToolOptions {
  std::optional<std::int64_t> wall_top_level;  // absent: unconnected
  std::optional<std::int64_t> wall_type;       // absent: the model's default, else 200 mm geometry
  std::optional<std::int64_t> instance_prototype;
  std::optional<std::int64_t> tool_choice_b;
  std::string note_text;
  std::string model_text;
  std::string room_name;
  std::string grid_label = "1";
  std::string revision_label;
  double height_mm = 3000;
  double offset_mm = 1000;
  double split_distance_mm = 1000;
  std::uint64_t array_count = 3;
  double component_rotation_deg = 0;
  double opening_width_mm = 900;
  double opening_height_mm = 2100;
  double opening_sill_mm = 0;
  double text_size_mm = 300;
  double text_depth_mm = 25;
  double floor_thickness_mm = 220;
  double floor_offset_mm = 0;
  double ridge_rise_mm = 2200;
  std::uint64_t stair_steps = 12;
  double stair_width_mm = 1100;
  double stair_rise_mm = 3000;
  double mullion_spacing_mm = 1200;
  double elevation_mm = 2700;
  double section_width_mm = 200;
  double section_height_mm = 300;
  double terrain_tin_mm = 1800;
  double spacing_mm = 1200;
  double grid_step_mm = 200;
  double bar_elevation_mm = 40;
  double bar_length_mm = 1000;
  double bolt_spacing_mm = 120;
  double weld_leg_mm = 8;
  double panel_max_length_mm = 3000;
  double slope_percent = 2.0;
  double insulation_thickness_mm = 150;
  double north_angle_deg = 0;
  bool snaps_enabled = true;
  bool snap_end_points = true;
  bool snap_midpoints = true;
  bool snap_intersections = true;
  bool snap_perpendicular = true;
  bool snap_nearest = true;
  bool snap_grids = true;
  bool wall_chain = true;
  bool snap_to_geometry = true;
  bool snap_45 = true;
  std::uint8_t wall_angle_reference = 0;  // 0 from the X axis, 1 from the previous wall
  std::uint8_t arc_wall_mode = 0;         // 0 one arc wall, 1 straight Revit pieces
  bool offset_copy = true;
  bool split_from_nearest_end = false;
  bool tool_flag_a = false;
  bool door_flipped = false;
  bool rotate_copy = false;
  bool mirror_copy = true;
  bool native_floor = false;
  bool native_roof = false;
  bool tool_flag_b = false;
  bool note_leader = false;
  std::uint8_t wall_construction = 0;  // 0 segment, 1 rectangle, 2 three-point arc
  std::uint8_t roof_shape = 1;         // 0 flat, 1 gable, 2 hip
  std::uint8_t member_profile = 0;     // 0 I-section, 1 rectangle, 2 tube or round
  // Of a filled region: 0 hatch at 45°, 1 cross hatch, 2 concrete or stone,
  // 3 solid fill, 4 white masking.
  std::uint8_t hatch_pattern = 0;
  // The native plan view of the active level that dimensions go into, when
  // the level has more than one; absent or of another level: its first.
  std::optional<std::int64_t> dimension_plan_view;
  // The one-click snap of the next pick: 0 end points, 1 midpoints,
  // 2 intersections, 3 perpendicular, 4 nearest, 5 snapping off for it.
  std::optional<std::uint8_t> snap_override;
  // 0 door, 1 window (placed on a wall), other kinds free-standing.
  std::optional<std::uint8_t> placing_component;

  // The defaults; the four texts in the interface language of this moment.
  static ToolOptions defaults();
};

}  // namespace dorvek::commands
