/*
 * Builds a JSON description of one host wall from the model. The request's wall_id leads to an
 * element, the element to a straight frame in feet, and the frame to result members in metres. A
 * bad wall_id, an unknown wall, a wall without a usable axis or a donor_id that is not an integer
 * ends the call with one line of text. A readable donor_id goes through check_donor_door, whose
 * refusal is stored as data in the nested "door" object, so the wall facts still reach the caller.
 */
#include "src/app/mcp_live/issues/opening_inspection.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

using quelmar::kMetresPerFoot;

// A JSON integer that fits a signed 64-bit value; null, fractions (12.0
// too), strings and larger integers do not.
std::optional<std::int64_t> signed_integer(const JsonValue* value) {
  if (!value) return std::nullopt;
  if (const std::int64_t* i = value->as_i64()) return *i;
  // The cap comes before the cast: 9223372036854775807 passes, while one more would turn negative
  // and name another element.
  if (const std::uint64_t* u = value->as_u64(); u && *u <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*u);
  return std::nullopt;
}

// The straight axis and thickness of a wall (feet): its wall line, else the
// frame of the opening layout the editor rebuilt it with.
struct WallFrame {
  Point3d start{}, end{};
  double thickness = 0;
};
// Gives a frame only when the axis can be used for arithmetic, so callers need no length or
// finiteness check of their own.
std::optional<WallFrame> wall_frame(const Model& model, const Element& element) {
  // The prefix test also admits longer class names such as IFCWALLSTANDARDCASE.
  if (!element.ifc.starts_with("IFCWALL")) return std::nullopt;
  std::optional<WallFrame> frame;
  if (element.wall_line) {
    // The wall line wins when both sources exist; the drafted layout is looked up only when the
    // element has no line.
    frame =
        WallFrame{element.wall_line->start, element.wall_line->end, element.wall_line->thickness};
  } else if (const auto layout = model.wall_bases.find(element.id);
             layout != model.wall_bases.end()) {
    const WallLayout& drafted = layout->second.layout;
    frame = WallFrame{drafted.axis[0], drafted.axis[1], drafted.thickness};
  }
  if (!frame) return std::nullopt;
  // Length is measured in plan only, so an axis whose ends differ just in elevation counts as zero
  // length and is refused below.
  const double length =
      std::hypot(frame->end[0] - frame->start[0], frame->end[1] - frame->start[1]);
  // A NaN or infinite coordinate makes the length non-finite, so this one test covers both plan
  // coordinates of both ends.
  if (!std::isfinite(length) || length < 1e-9 || !std::isfinite(frame->thickness))
    return std::nullopt;
  return frame;
}

// Converts each coordinate, elevation included: 10 feet becomes 3.048.
JsonValue metres(const Point3d& feet) {
  JsonArray out;
  for (double v : feet) out.push_back(JsonValue(v * kMetresPerFoot));
  return JsonValue(std::move(out));
}

// Keeps the member in the result with null when the wall has no such id, so a reader finds the
// same keys for each wall.
JsonValue id_or_null(const std::optional<ElementId>& id) {
  return id ? JsonValue(*id) : JsonValue(nullptr);
}

}  // namespace

std::expected<DoorPlacement, std::string> check_donor_door(const Model& model, ElementId host,
                                                           ElementId donor) {
  const Element* door = model.element(donor);
  // The class must match exactly here, unlike the wall test above. This check runs first so that a
  // wrong id is reported by its number before the general refusal.
  if (!door || (door->ifc != "IFCDOOR" && door->ifc != "IFCDOORSTANDARDCASE"))
    return std::unexpected(fmt::format("Donor {} must be a placed native door instance.", donor));
  (void)host;
  // Placing a copy of a native door into another wall needs the opening
  // placement planner, which this editor does not have yet: said plainly,
  // never guessed.
  return std::unexpected(
      std::string("This editor cannot place a copy of a native door in a wall yet."));
}

std::expected<JsonValue, std::string> inspect_opening_host(const Model& model,
                                                           const JsonValue& arguments) {
  const std::optional<std::int64_t> wall_id = signed_integer(arguments.find("wall_id"));
  if (!wall_id) return std::unexpected(std::string("Expected a wall_id integer."));
  const Element* wall = model.element(*wall_id);
  if (!wall) return std::unexpected(fmt::format("Unknown host wall {}.", *wall_id));
  const std::optional<WallFrame> frame = wall_frame(model, *wall);
  if (!frame) return std::unexpected(std::string("The host needs a straight wall axis."));
  // Without a wall line the height is the vertical extent of the element's bounds, in feet like
  // the line's own height.
  const double height_ft = wall->wall_line ? wall->wall_line->height : wall->hi[2] - wall->lo[2];
  const auto layout = model.wall_bases.find(*wall_id);
  // A layout entry alone is not enough; it must already hold at least one opening for the wall to
  // be reported as cut by the editor's own geometry.
  const bool own_layout =
      layout != model.wall_bases.end() && !layout->second.layout.openings.empty();
  JsonObject out;
  out.insert("wall_id", JsonValue(*wall_id));
  out.insert("type_id", id_or_null(wall->type_id));
  out.insert("level_id", id_or_null(wall->level));
  out.insert("start_m", metres(frame->start));
  out.insert("end_m", metres(frame->end));
  out.insert("wall_height_m", JsonValue(height_ft * kMetresPerFoot));
  out.insert("wall_thickness_m", JsonValue(frame->thickness * kMetresPerFoot));
  out.insert("pinned", JsonValue(model.pinned.contains(*wall_id)));
  out.insert("rectangular_cut_backend",
             JsonValue(own_layout ? "dorvek_geometry" : "revit_2023_adapter"));
  // Null stands for a model that carries no RVT version.
  out.insert("rvt_version", model.rvt_version
                                ? JsonValue(static_cast<std::uint64_t>(*model.rvt_version))
                                : JsonValue(nullptr));
  const JsonValue* donor_member = arguments.find("donor_id");
  // Only an absent donor_id skips the door part. An explicit null is a present member, so it
  // reaches the integer test and ends the call with an error.
  if (!donor_member) return JsonValue(std::move(out));
  const std::optional<std::int64_t> donor = signed_integer(donor_member);
  if (!donor) return std::unexpected(std::string("Expected a donor_id integer."));
  JsonObject door;
  door.insert("donor_id", JsonValue(*donor));
  if (auto placed = check_donor_door(model, *wall_id, *donor)) {
    door.insert("compatible", JsonValue(true));
    door.insert("type_id", id_or_null(model.element(*donor)->type_id));
    door.insert("center_m",
                JsonValue(JsonArray{JsonValue(placed->center_x_m), JsonValue(placed->center_y_m)}));
    door.insert("geometry_width_m", JsonValue(placed->width_m));
    door.insert("level_index", JsonValue(placed->level_index));
  } else {
    door.insert("compatible", JsonValue(false));
    // The error text moves into the result, and the call itself still succeeds.
    door.insert("reason", JsonValue(std::move(placed.error())));
  }
  out.insert("door", JsonValue(std::move(door)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek
