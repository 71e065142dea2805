// The four wall-to-grid lock tools of the window: how a wall's faces lie
// relative to the grids, locking a face at a distance, clearing the lock
// and moving a grid with its locked walls. Every call names the document
// and the revision it read; the changing ones are one undo step each.

#include <algorithm>
#include <cmath>
#include <set>

#include "src/app/mcp_live/issue_tools.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/wall_grid_edits.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// Returning std::unexpected and not a ToolReply lets the same helper serve the argument readers,
// whose value types differ.
std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// Takes the result of find() as it is, null included. A number written with a fraction part is not
// an integer here: 1.0 is refused as a face and 12.0 as a wall_id.
std::optional<std::int64_t> integer(const JsonValue* value) {
  if (!value) return std::nullopt;
  if (const std::int64_t* i = value->as_i64()) return *i;
  if (const std::uint64_t* u = value->as_u64(); u && *u <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*u);
  return std::nullopt;
}

std::expected<std::int64_t, std::string> read_wall_id(const JsonValue& arguments) {
  const std::optional<std::int64_t> id = integer(arguments.find("wall_id"));
  if (!id || *id <= 0) return refuse("Expected a positive native wall_id.");
  return *id;
}

// The key goes into the error text, so the one reader serves both offset_mm and delta_mm.
std::expected<double, std::string> read_finite_mm(const JsonValue& arguments,
                                                  std::string_view key) {
  const JsonValue* value = arguments.find(key);
  std::optional<double> number;
  if (value) {
    if (const double* f = value->as_f64()) number = *f;
    // A whole number such as 12 may be held as an integer and not as a double, so both forms are
    // tried.
    if (const auto i = integer(value)) number = static_cast<double>(*i);
  }
  if (!number || !std::isfinite(*number))
    return refuse("Expected a finite " + std::string(key) + " in millimetres.");
  return *number;
}

// Trimming only decides whether the name is blank. The text is returned as given, so surrounding
// spaces stay part of the name that is looked up.
std::expected<std::string, std::string> read_grid_name(const JsonValue& arguments) {
  const JsonValue* value = arguments.find("grid");
  const std::string* text = value ? value->as_string() : nullptr;
  if (!text || trim_unicode_whitespace(*text).empty()) return refuse("Expected the grid name.");
  return *text;
}

JsonValue faces_json(const WallGridFaces& faces) {
  JsonObject out;
  out.insert("grid", JsonValue(faces.grid));
  out.insert("positive_normal_xy", JsonValue(JsonArray{JsonValue(faces.positive_normal[0]),
                                                       JsonValue(faces.positive_normal[1])}));
  out.insert("minus_face_offset_mm", JsonValue(faces.minus_face_offset_mm));
  out.insert("plus_face_offset_mm", JsonValue(faces.plus_face_offset_mm));
  return JsonValue(std::move(out));
}

// An unlocked wall gives an explicit null, so "lock" is present in every inspection answer.
JsonValue lock_json(const std::optional<WallGridLock>& lock) {
  if (!lock) return JsonValue(nullptr);
  JsonObject out;
  out.insert("grid", JsonValue(lock->grid));
  out.insert("face", JsonValue(static_cast<std::int64_t>(lock->face)));
  out.insert("offset_mm", JsonValue(lock->offset_mm));
  return JsonValue(std::move(out));
}

// Takes the model as const: inspecting adds no undo step and leaves the revision alone. The out
// object arrives already holding the document's identity.
mcp::ToolReply inspect(const Model& model, const JsonValue& arguments, JsonObject out) {
  auto wall = read_wall_id(arguments);
  if (!wall) return refuse(std::move(wall.error()));
  const Element* element = model.element(*wall);
  // Matching by prefix also admits longer class names such as IFCWALLSTANDARDCASE.
  if (!element || element->ifc.size() < 7 || !element->ifc.starts_with("IFCWALL"))
    return refuse("Wall not found in the open model.");
  JsonArray pairs;
  // The presence of the key decides, not its value: "grid":null is refused as a missing name and
  // does not fall back to listing every grid. For a named grid the reason for a failure is
  // returned.
  if (arguments.find("grid")) {
    auto grid = read_grid_name(arguments);
    if (!grid) return refuse(std::move(grid.error()));
    auto faces = inspect_wall_grid(model, *wall, *grid, -1);
    if (!faces) return refuse(std::move(faces.error()));
    pairs.push_back(faces_json(*faces));
  } else {
    // Every grid the wall can be measured against, by name; a name that
    // fails (not parallel, repeated) is left out.
    std::set<std::string> names;
    // Collecting names in a set asks about a repeated name only once and fixes the order of the
    // pairs. If no grid fits, the answer is an empty list, not an error.
    for (const auto& [id, record] : model.wall_grid.grids) names.insert(record.name);
    for (const std::string& name : names)
      if (auto faces = inspect_wall_grid(model, *wall, name, -1))
        pairs.push_back(faces_json(*faces));
  }
  out.insert("wall_id", JsonValue(*wall));
  out.insert("pairs", JsonValue(std::move(pairs)));
  // The wall's lock is reported whichever grid was asked about, so it may name a grid that is not
  // among the pairs.
  out.insert("lock", lock_json(wall_grid_lock(model, *wall)));
  return JsonValue(std::move(out));
}

// Arguments are read in the order wall, face, offset, grid, and the first bad one gives the error.
// The model is not touched until all four have passed.
mcp::ToolReply set_lock(Model& model, const JsonValue& arguments, JsonObject out) {
  auto wall = read_wall_id(arguments);
  if (!wall) return refuse(std::move(wall.error()));
  const std::optional<std::int64_t> face = integer(arguments.find("face"));
  // -1 is the minus face and 1 the plus face; there is no 0 for the axis. The check also makes the
  // later cast to int lossless.
  if (!face || (*face != -1 && *face != 1)) return refuse("Face must be -1 or 1.");
  auto offset = read_finite_mm(arguments, "offset_mm");
  if (!offset) return refuse(std::move(offset.error()));
  auto grid = read_grid_name(arguments);
  if (!grid) return refuse(std::move(grid.error()));
  // Locking at another distance moves the wall: from 533.4 to 733.4 on the same face shifts it 200
  // mm across, and one undo takes back both the move and the new lock.
  if (auto locked = set_wall_grid_lock(model, *wall, *grid, static_cast<int>(*face), *offset);
      !locked)
    return refuse(std::move(locked.error()));
  out.insert("wall_id", JsonValue(*wall));
  out.insert("grid", JsonValue(*grid));
  out.insert("face", JsonValue(*face));
  out.insert("offset_mm", JsonValue(*offset));
  return JsonValue(std::move(out));
}

mcp::ToolReply clear_lock(Model& model, const JsonValue& arguments, JsonObject out) {
  auto wall = read_wall_id(arguments);
  if (!wall) return refuse(std::move(wall.error()));
  // No wall check is made here; a wall without a lock is refused by the model with its own text.
  if (auto cleared = clear_wall_grid_lock(model, *wall); !cleared)
    return refuse(std::move(cleared.error()));
  out.insert("wall_id", JsonValue(*wall));
  out.insert("lock", JsonValue(nullptr));
  return JsonValue(std::move(out));
}

// A delta of 0 passes the reader and succeeds without changing the revision.
mcp::ToolReply move_grid(Model& model, const JsonValue& arguments, JsonObject out) {
  auto grid = read_grid_name(arguments);
  if (!grid) return refuse(std::move(grid.error()));
  auto delta = read_finite_mm(arguments, "delta_mm");
  if (!delta) return refuse(std::move(delta.error()));
  if (auto moved = move_locked_grid(model, *grid, *delta); !moved)
    return refuse(std::move(moved.error()));
  out.insert("grid", JsonValue(*grid));
  out.insert("delta_mm", JsonValue(*delta));
  return JsonValue(std::move(out));
}

JsonValue member_or_null(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  return value ? *value : JsonValue(nullptr);
}

}  // namespace

// These names must stay in step with the dispatch in run_wall_grid_tool: one listed only here
// would be answered with "Unknown wall/grid operation."
bool is_wall_grid_tool(std::string_view name) {
  return name == "dorvek_inspect_wall_grid" || name == "dorvek_set_wall_grid_lock" ||
         name == "dorvek_clear_wall_grid_lock" || name == "dorvek_move_locked_grid";
}

mcp::ToolReply run_wall_grid_tool(App& app, std::string_view name, const JsonValue& arguments) {
  // Runs before any argument is read, so a call based on an old revision is told that the document
  // changed even when its wall_id is wrong too.
  if (auto checked = check_issue_revision(app, arguments); !checked)
    return refuse(std::move(checked.error()));
  if (!app.model) return refuse("Open a model first.");
  Model& model = *app.model;
  JsonObject out;
  // The identity the caller sent is echoed back, so the answer can be matched to its document.
  out.insert("model_id", member_or_null(arguments, "model_id"));
  out.insert("document_token", member_or_null(arguments, "document_token"));
  // Starts as a refusal, so a name that matches no branch needs no else.
  mcp::ToolReply reply = refuse("Unknown wall/grid operation.");
  if (name == "dorvek_inspect_wall_grid") {
    reply = inspect(model, arguments, std::move(out));
  } else if (name == "dorvek_set_wall_grid_lock") {
    reply = set_lock(model, arguments, std::move(out));
  } else if (name == "dorvek_clear_wall_grid_lock") {
    reply = clear_lock(model, arguments, std::move(out));
  } else if (name == "dorvek_move_locked_grid") {
    reply = move_grid(model, arguments, std::move(out));
  }
  // Added after the tool has run because an edit raises the revision, and the caller's next
  // request must name the new one. A refusal carries only its text.
  if (reply) reply->as_object()->insert("model_revision", JsonValue(model.revision));
  return reply;
}

}  // namespace dorvek
