/*
 * Turns JSON tool arguments into placements in the model and reports the ids created. For objects,
 * a table maps each name to a small function that reads its points and sizes through a shared
 * argument reader and calls the model; rooms use the same reader directly. A bad point is
 * remembered inside the reader rather than returned, so the code checks for a refusal after
 * reading points and before touching the model. Lengths reach the model in millimetres and angles
 * in radians.
 */
#include "src/mcp/model_tools/placement_tools.hpp"

#include <functional>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/model_tools/wall_tool.hpp"
#include "src/model/lettering/model_text.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

using quelmar::kMillimetresPerFoot;

// The arguments one placement reads, each asked for only by the objects
// that use it, so that a point one object does not need is never required.
class PlacementArgs {
 public:
  // Keeps a reference, not a copy, so the JSON arguments must outlive this object.
  explicit PlacementArgs(const JsonValue& arguments) : arguments_(arguments) {}

  // A missing level_index, or one that is not an unsigned integer, selects level 0. The cap at
  // SIZE_MAX keeps a large index large where size_t is narrower than 64 bits, instead of wrapping
  // round to a real level.
  std::size_t level() const {
    const JsonValue* index = arguments_.find("level_index");
    const std::uint64_t* value = index ? index->as_u64() : nullptr;
    // Past the levels: the placement's own rule for no level applies.
    return value ? static_cast<std::size_t>(std::min<std::uint64_t>(*value, SIZE_MAX)) : 0;
  }

  // [x_m, y_m] as plan millimetres; the first missing or malformed point
  // is kept as the refusal.
  PlanPoint point(std::string_view key) {
    // The parser answers in feet, hence the conversion below: 3.048 m arrives as 10 feet and
    // leaves as 3048 mm.
    auto feet = parse_point_argument(arguments_, key);
    if (!feet) {
      // Only the first failure is stored, so with both start_m and end_m malformed the message is
      // about start_m. The {0, 0} returned here is a placeholder; callers must look at refusal()
      // before using any point.
      if (!refusal_) refusal_ = std::move(feet.error());
      return {0, 0};
    }
    return {(*feet)[0] * kMillimetresPerFoot, (*feet)[1] * kMillimetresPerFoot};
  }

  // A size in metres as millimetres, `fallback_mm` when absent.
  double mm(std::string_view key, double fallback_mm) const {
    // The argument is in metres but the fallback is already in millimetres: 0.4 gives 400, and an
    // absent key gives fallback_mm unscaled. An explicit 0 is passed on as 0 and does not select
    // the fallback.
    double metres = 0;
    if (const JsonValue* value = arguments_.find(key); value && value->to_double(metres))
      return metres * 1000.0;
    return fallback_mm;
  }

  // Degrees become radians, so 90 gives about 1.571; without angle_deg the result is 0.
  double angle() const {
    double degrees = 0;
    if (const JsonValue* value = arguments_.find("angle_deg")) value->to_double(degrees);
    return degrees * std::numbers::pi / 180.0;
  }

  int section(int fallback) const {
    const JsonValue* value = arguments_.find("section");
    const std::uint64_t* kind = value ? value->as_u64() : nullptr;
    // Clamping before the cast keeps the value within int: 12 becomes 9, while 3 stays 3. The
    // upper end is not an error here, and a value that is not an unsigned integer gives the
    // fallback.
    return kind ? static_cast<int>(std::min<std::uint64_t>(*kind, 9)) : fallback;
  }

  // A missing or non-string text becomes an empty string and sets no refusal; what to do with it
  // is left to the placement.
  std::string text() const {
    const JsonValue* value = arguments_.find("text");
    return value && value->as_string() ? *value->as_string() : std::string();
  }

  // True only for a JSON true; an absent key or a value of another type reads as false.
  bool flag(std::string_view key) const {
    const JsonValue* value = arguments_.find(key);
    return value && value->as_bool() && *value->as_bool();
  }

  // Set only by point(), so sizes, angles, flags and text can never cause a refusal here.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  const JsonValue& arguments_;
  std::optional<std::string> refusal_;
};

using Placed = std::expected<std::vector<ElementId>, std::string>;
using Place = std::function<Placed(Model&, PlacementArgs&)>;

// Wraps a single id in the list form the table's functions share, passing an error through
// unchanged.
Placed one(std::expected<ElementId, std::string> id) {
  if (!id) return std::unexpected(std::move(id.error()));
  return std::vector<ElementId>{*id};
}

// Each object with the points it needs read before the model is asked.
// The sizes left out take the defaults a plan tool starts with.
struct PlacedObject {
  std::string_view name;
  // Returns an empty success, not an error, when a point was refused, so the caller has to consult
  // the reader's refusal as well as this result.
  Place place;
};

// Names are matched exactly and must stay unique, since the lookup does not stop at the first
// match. A new entry should read all its points first, return on a refusal, and only then call the
// model. Numeric fallbacks to mm() are millimetres, although the keys end in _m.
const PlacedObject kObjects[] = {
    {"column",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(m.place_column(a.level(), p, a.angle(), a.mm("width_m", 400),
                                 a.mm("depth_m", 400), a.mm("height_m", 3000), a.section(1)));
     }},
    {"arch_column",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(m.place_arch_column(a.level(), p, a.angle(), a.mm("width_m", 400),
                                      a.mm("height_m", 3000)));
     }},
    {"stepped_footing",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(m.place_stepped_footing(a.level(), p, a.angle()));
     }},
    {"beam",
     [](Model& m, PlacementArgs& a) {
       // Declarators are initialised left to right, so start_m is read first and its error takes
       // precedence over that of end_m.
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       return one(m.place_beam(a.level(), s, e, a.mm("base_offset_m", 2800), a.mm("width_m", 200),
                               a.mm("height_m", 400), a.section(1)));
     }},
    {"desk",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(m.place_desk(a.level(), p, a.angle()));
     }},
    {"air_terminal",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(m.place_air_terminal(a.level(), p, a.angle(), a.mm("base_offset_m", 2700)));
     }},
    {"light_fixture",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(m.place_light_fixture(a.level(), p, a.angle(), a.mm("base_offset_m", 2700)));
     }},
    {"washbasin",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(m.place_washbasin(a.level(), p, a.angle()));
     }},
    {"curtain_mullions",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       // The flag is inverted on the way in: leaving transom out passes true, and "transom": true
       // passes false.
       return one(m.place_curtain_mullions(a.level(), s, e, a.mm("base_offset_m", 0),
                                           a.mm("height_m", 3000), !a.flag("transom")));
     }},
    {"toposurface",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       return one(m.place_toposurface(a.level(), s, e, a.mm("height_m", 3000)));
     }},
    {"bolt_array",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       return one(
           m.place_bolt_array(a.level(), s, e, a.mm("base_offset_m", 0), a.mm("spacing_m", 100)));
     }},
    {"trace_run",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       // Here section is the first argument, ahead of the level, and falls back to 0 where columns
       // and beams fall back to 1.
       return one(m.place_trace_run(a.section(0), a.level(), s, e, a.mm("base_offset_m", 2700),
                                    a.mm("width_m", 200), a.mm("height_m", 200)));
     }},
    {"beam_system",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       // This call already yields a list of ids or an error, so it is returned without the
       // single-id wrapper.
       return m.place_beam_system(a.level(), s, e, a.mm("base_offset_m", 2800),
                                  a.mm("width_m", 200), a.mm("height_m", 400),
                                  a.mm("spacing_m", 1500));
     }},
    {"bolted_joint",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       return one(
           m.place_bolted_joint(a.level(), s, e, a.mm("base_offset_m", 0), a.mm("width_m", 200)));
     }},
    {"area_reinforcement",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       return one(m.place_area_reinforcement(a.level(), s, e, a.mm("base_offset_m", 0),
                                             a.mm("spacing_m", 200)));
     }},
    {"path_reinforcement",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       return one(m.place_path_reinforcement(a.level(), s, e, a.mm("base_offset_m", 0),
                                             a.mm("spacing_m", 200), a.mm("width_m", 1000)));
     }},
    {"fillet_weld",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       // The fallback width is 6 mm, which a caller would write as width_m 0.006.
       return one(
           m.place_fillet_weld(a.level(), s, e, a.mm("base_offset_m", 0), a.mm("width_m", 6)));
     }},
    {"rebar",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       return one(m.place_rebar(a.level(), s, e, a.mm("base_offset_m", 0)));
     }},
    {"tree",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       // Only the level and the point are read; an angle_deg or a size sent with a tree has no
       // effect.
       return one(m.place_tree(a.level(), p));
     }},
    {"opening",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       // The result is a structure whose added member holds the ids, so the error and the list are
       // each unpacked into the common form.
       auto cut = m.place_opening_volume(a.level(), s, e, a.flag("shaft"));
       if (!cut) return Placed(std::unexpected(std::move(cut.error())));
       return Placed(std::move(cut->added));
     }},
    {"model_line",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint s = a.point("start_m"), e = a.point("end_m");
       if (a.refusal()) return Placed{};
       // The plan tool refuses silently; an agent is told why.
       if (auto refused = authored_addition_refusal(m, a.level()))
         return Placed(std::unexpected(std::move(*refused)));
       // An empty result carries no reason of its own. The refusal check above has already
       // reported its cause, so what is left is explained as coinciding ends.
       const auto id = place_model_line(m, a.level(), s, e);
       if (!id)
         return Placed(
             std::unexpected(std::string(tr("Начало и конец объекта должны различаться."))));
       return Placed(std::vector<ElementId>{*id});
     }},
    {"model_text",
     [](Model& m, PlacementArgs& a) {
       const PlanPoint p = a.point("point_m");
       if (a.refusal()) return Placed{};
       return one(
           place_model_text(m, a.level(), p, a.text(), a.mm("size_m", 500), a.mm("depth_m", 50)));
     }},
};

}  // namespace

// A missing object, a non-string one and an unknown name all get the same failure, before the
// model is touched.
ToolOutcome mcp_tool_place_object(Model& model, const JsonValue& arguments) {
  const JsonValue* object = arguments.find("object");
  const std::string* name = object ? object->as_string() : nullptr;
  const PlacedObject* found = nullptr;
  for (const PlacedObject& entry : kObjects)
    if (name && entry.name == *name) found = &entry;
  if (!found) return tool_failure(std::string(tr("Укажите object.")));
  PlacementArgs args(arguments);
  // Everything the call adds, a run's elbow included, takes the ids from
  // here downwards.
  const ElementId first = model.next_custom;
  Placed placed = found->place(model, args);
  // Comes before the test of placed: after a bad point the placement returned an empty success,
  // which would otherwise be reported as ok with no ids.
  if (args.refusal()) return tool_failure(*args.refusal());
  if (!placed) return tool_failure(std::move(placed.error()));
  JsonArray created;
  // Ids are handed out downwards and next_custom is the next free one, so the range excludes it:
  // from 100 down to 98, the ids 100 and 99 are examined. An id that was taken but has no element
  // in the model is left out. The list comes from this range rather than from placed, whose ids
  // serve only the success test.
  for (ElementId id = first; id > model.next_custom; --id)
    if (model.elements.contains(id)) created.push_back(JsonValue(id));
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("op", JsonValue("place_object"));
  out.insert("object", JsonValue(found->name));
  out.insert("created_ids", JsonValue(std::move(created)));
  out.insert("dirty", JsonValue(model_dirty(model)));
  return JsonValue(std::move(out));
}

ToolOutcome mcp_tool_place_room(Model& model, const JsonValue& arguments) {
  PlacementArgs args(arguments);
  const PlanPoint point = args.point("point_m");
  // The point has to be valid before the model is asked, as {0, 0} would otherwise be taken for a
  // real position.
  if (args.refusal()) return tool_failure(*args.refusal());
  std::string name;
  if (const JsonValue* given = arguments.find("name"); given && given->as_string())
    name = *given->as_string();
  // A missing or non-string name goes in as an empty string, and the height falls back to 3000 mm.
  const auto room = model.place_room_at_point(args.level(), point, name, args.mm("height_m", 3000));
  if (!room) return tool_failure(room.error());
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("op", JsonValue("place_room"));
  // The room's id comes straight from the result, with no scan of the id range as for objects.
  out.insert("created_ids", JsonValue(JsonArray{JsonValue(room->id)}));
  out.insert("area_m2", JsonValue(room->area_m2));
  out.insert("perimeter_m", JsonValue(room->perimeter_m));
  out.insert("dirty", JsonValue(model_dirty(model)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
