/*
 * Builds the tool's catalogue entry around a JSON schema kept as text, which is parsed anew on
 * each call. The schema function stands apart from the definition so that the properties can be
 * used without it.
 */
#include "src/model/arc_wall_tool_entry.hpp"

#include <string_view>

namespace dorvek {

using json::JsonValue;

namespace {

// Lengths here are in metres, unlike the millimetres of the stored arc record. Zero height or
// width is excluded by the schema, but collinear points are not something it rules out.
constexpr std::string_view kArcWallProperties = R"json({
 "start_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
 "through_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
 "end_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
 "height_m":{"type":"number","exclusiveMinimum":0,"default":3.0},
 "width_m":{"type":"number","exclusiveMinimum":0,"default":0.2},
 "level_index":{"type":"integer","minimum":0,"default":0}
})json";

}  // namespace

JsonValue arc_wall_properties_schema() { return json::parse_builtin_json(kArcWallProperties); }

JsonValue arc_wall_tool_definition() {
  // The other three properties may be omitted because the schema gives them defaults: height 3.0,
  // width 0.2, level 0.
  static constexpr std::string_view kRequired[] = {"start_m", "through_m", "end_m"};
  return json::tool_definition(
      "dorvek_create_arc_wall",
      "Create one circular arc wall from three distinct, non-collinear XY points in metres. "
      "through_m lies on the desired arc between start_m and end_m, including for arcs longer "
      "than 180 degrees. The RVT wall-category DirectShape carries the DORVEK analytic axis. The "
      "IFC export carries the circular axis. Inspect the result with dorvek_get_element.",
      arc_wall_properties_schema(), kRequired);
}

}  // namespace dorvek
