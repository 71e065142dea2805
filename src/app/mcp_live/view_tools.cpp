// The six tools that act on what the user sees: the selection, the 3D
// view's camera, highlights and section box, and the active view. Each
// refuses before it changes anything.

#include <set>

#include "src/app/mcp_live/live_bridge.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/app/mcp_live/live_utilities.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/category_labels.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/mcp/model_tools/element_id_set.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/section_box_ops.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::string_view kOpenFirst = "Open a model first.";

// A key that is missing or holds something other than a boolean reads as false, so "zoom":"true"
// given as a string does not zoom.
bool flag(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  return value && value->as_bool() && *value->as_bool();
}

// Reads whole numbers whether the parser kept them as signed or unsigned. An unsigned value above
// INT64_MAX gives nullopt instead of wrapping round to a negative id.
std::optional<std::int64_t> integer_member(const JsonValue& item, std::string_view key) {
  const JsonValue* value = item.find(key);
  if (!value) return std::nullopt;
  if (value->as_i64()) return *value->as_i64();
  if (value->as_u64() && *value->as_u64() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*value->as_u64());
  return std::nullopt;
}

JsonValue ok_with(std::string_view key, JsonValue value) {
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert(std::string(key), std::move(value));
  return JsonValue(std::move(out));
}

// The revision goes up only when the set really differs, so selecting the same elements again does
// not look like a change to code that compares selection_revision.
void replace_selection(App& app, std::set<std::int64_t> ids) {
  if (app.selection != ids) {
    app.selection = std::move(ids);
    ++app.selection_revision;
  }
}

// Needs no open model: with nothing selected the answer is a count of 0 and an empty list.
mcp::ToolReply get_selection(const App& app) {
  JsonArray ids;
  for (std::int64_t id : app.selection) ids.push_back(JsonValue(id));
  JsonObject out;
  out.insert("count", JsonValue(static_cast<std::uint64_t>(app.selection.size())));
  out.insert("ids", JsonValue(std::move(ids)));
  return JsonValue(std::move(out));
}

// Serves both the select and the show tool. The model check and the reading of ids come before the
// first change, so a refusal leaves the selection and the view alone.
mcp::ToolReply select_or_show(App& app, const JsonValue& arguments, bool show) {
  if (!app.model) return std::unexpected(std::string(kOpenFirst));
  auto ids = mcp::read_element_id_set(arguments, *app.model);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // One variable carries two options: for show it means "cut a section box round the elements",
  // for select it means "move the camera to them".
  const bool zoom = flag(arguments, show ? "section_box" : "zoom");
  replace_selection(app, std::move(*ids));
  // Counted from app.selection because ids has been moved from by now.
  const std::uint64_t count = app.selection.size();
  // Show with section_box fits the box, show without it zooms, and select zooms only when asked.
  // An empty selection or a missing scene skips the framing, yet the call still succeeds.
  if (!app.selection.empty() && app.scene) {
    if (show && zoom) {
      fit_section_box_to_elements(app.views->view3d_state, app.views->view3d, *app.scene,
                                  app.selection);
    } else if (show || zoom) {
      zoom_to_selection(app.views->view3d_state, app.views->view3d, *app.scene, app.selection);
    }
  }
  // Showing brings the 3D view forward even when there is no scene to frame. An empty set keeps
  // the user in the current view, with "shown" answered as 0.
  if (show && !app.selection.empty()) {
    app.open_view(ViewRef::default_3d());
    app.home.visible = false;
  }
  return ok_with(show ? "shown" : "selected", JsonValue(count));
}

// The view has three highlight sets and not free colours, so each requested rgb is reduced to its
// strongest channel. A true "clear" wins over any "overrides" in the same call.
mcp::ToolReply override_colors(App& app, const JsonValue& arguments) {
  if (flag(arguments, "clear")) {
    app.views->view3d_state.clear_highlight_sets();
    return ok_with("cleared", JsonValue(true));
  }
  std::vector<std::int64_t> green, blue, red;
  const JsonValue* overrides = arguments.find("overrides");
  if (overrides && overrides->as_array()) {
    for (const JsonValue& item : *overrides->as_array()) {
      const std::optional<std::int64_t> id = integer_member(item, "id");
      // An entry without a usable id is passed over, not refused; the count in the answer shows
      // how many were taken.
      if (!id) continue;
      const JsonValue* rgb = item.find("rgb");
      // Without an rgb array the colour is 220, 60, 60, which lands in the red set below.
      const std::array<std::uint8_t, 3> c = rgb && rgb->as_array()
                                                ? rgb_from_json(*rgb->as_array())
                                                : std::array<std::uint8_t, 3>{220, 60, 60};
      // Ties go to red first, then to green. Grey 128,128,128 is red; 0,200,200 fails the red test
      // and has green not below blue, so it is green; 0,100,200 is blue.
      if (c[0] >= c[1] && c[0] >= c[2]) {
        red.push_back(*id);
      } else if (c[1] < c[0] || c[1] < c[2]) {
        blue.push_back(*id);
      } else {
        green.push_back(*id);
      }
    }
  }
  // Counts entries, not distinct elements: an id listed twice adds 2.
  const std::uint64_t count = green.size() + blue.size() + red.size();
  app.views->view3d_state.set_highlight_sets(green, blue, red);
  return ok_with("overridden", JsonValue(count));
}

// Every refusal returns before open_view is called, so a bad request leaves both the active view
// and the home screen as they were.
mcp::ToolReply switch_view(App& app, const JsonValue& arguments) {
  const JsonValue* kind = arguments.find("kind");
  if (!kind || !kind->as_string())
    return std::unexpected(std::string(tr("Укажите kind ('3d', 'plan' или 'schedule').")));
  const std::string& word = *kind->as_string();
  if (word == "schedule") {
    if (!app.model) return std::unexpected(std::string(tr("Нет открытой модели.")));
    const JsonValue* category = arguments.find("category");
    // Without a text category the schedule asked for is the one of walls.
    const std::string wanted = to_lower_unicode(
        category && category->as_string() ? std::string_view(*category->as_string()) : tr("Стены"));
    // The set folds the many elements of one category into a single label and keeps the labels
    // sorted, so when several match the text, the first in that order is opened.
    std::set<std::string_view> names;
    for (const auto& [id, element] : app.model->elements)
      names.insert(category_label_for_ifc_class(element.ifc));
    const auto found = std::find_if(names.begin(), names.end(), [&](std::string_view name) {
      return category_matches_text(name, wanted);
    });
    if (found == names.end())
      return std::unexpected(std::string(tr("Нет доступных категорий для ведомости.")));
    app.open_view(ViewRef{ViewRef::Kind::CategorySchedule, 0, std::string(*found)});
  } else if (word == "plan") {
    const JsonValue* level = arguments.find("level_index");
    // A level_index that is absent or not an unsigned number counts as 0, so "plan" alone opens
    // the first level. The range check below also refuses a model with no levels.
    const std::uint64_t index = level && level->as_u64() ? *level->as_u64() : 0;
    if (!app.model || index >= app.model->levels.size())
      return std::unexpected(std::string("Unknown floor plan level_index."));
    app.open_view(ViewRef::floor_plan(index));
  } else if (word == "3d") {
    app.open_view(ViewRef::default_3d());
  } else {
    return std::unexpected(tr_format("Неизвестный тип вида: {0}", word));
  }
  app.home.visible = false;
  // The text is read after open_view so that the answer describes the view as it is now, not the
  // one left.
  return ok_with("active_view", JsonValue(active_view_text(app)));
}

// Names match exactly, case included; nullopt lets the caller put the unknown word in its refusal.
std::optional<SectionPreset> preset_named(std::string_view name) {
  if (name == "reset") return SectionPreset::Whole;
  if (name == "z") return SectionPreset::CutZ;
  if (name == "x") return SectionPreset::HalfX;
  if (name == "y") return SectionPreset::HalfY;
  if (name == "floor_band") return SectionPreset::StoreyBand;
  if (name == "view") return SectionPreset::ByView;
  return std::nullopt;
}

// The box between two corners given in metres, checked axis by axis.
std::expected<ModelBox, std::string> explicit_bounds(const JsonArray& min, const JsonArray& max) {
  if (min.size() != 3 || max.size() != 3)
    return std::unexpected(
        std::string(tr("min_m и max_m должны содержать по 3 числа [x, y, z] в метрах.")));
  ModelBox box;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    double lo = 0, hi = 0;
    if (!min[axis].to_double(lo))
      return std::unexpected(std::string("Expected numeric min_m coordinates."));
    if (!max[axis].to_double(hi))
      return std::unexpected(std::string("Expected numeric max_m coordinates."));
    // Metres go to millimetres and then to feet, the model's unit: 3.048 m gives 3048 / 304.8 =
    // 10.
    box.min[axis] = lo * 1000.0 / 304.8;
    box.max[axis] = hi * 1000.0 / 304.8;
    // Written as a negated "less than" so that a NaN fails as well; equal corners are refused too,
    // since the box would have no thickness.
    if (!(box.min[axis] < box.max[axis]))
      return std::unexpected(std::string("Each max_m must exceed the corresponding min_m."));
  }
  return box;
}

// All arguments that can conflict are checked before anything is applied. With no method named,
// the call turns the box on if there is none and otherwise keeps the present one.
mcp::ToolReply set_section_box(App& app, const JsonValue& arguments) {
  if (!app.model) return std::unexpected(std::string(tr("Нет открытой модели.")));
  const JsonValue* level = arguments.find("level_index");
  const JsonValue* preset = arguments.find("preset");
  const JsonValue* min = arguments.find("min_m");
  const JsonValue* max = arguments.find("max_m");
  const JsonValue* enabled = arguments.find("enabled");
  // Only an explicit false disables. "enabled":true is not a method of its own and may accompany
  // any of them.
  const bool disable = enabled && enabled->as_bool() && !*enabled->as_bool();
  // min_m and max_m count as one method because they form a pair. A preset with a level_index
  // gives 2 and is refused; a preset with "enabled":false gives 1 and is refused by the second
  // condition.
  const int methods = (level != nullptr) + (preset != nullptr) + (min || max ? 1 : 0);
  if (methods > 1 || (methods == 1 && disable))
    return std::unexpected(
        std::string("Choose one section method: preset, level_index, bounds, or disable."));
  // Half a pair, or a corner that is not an array, stops here; the bounds branch further down
  // dereferences both arrays and relies on this.
  if ((min || max) && !(min && min->as_array() && max && max->as_array()))
    return std::unexpected(
        std::string("Both min_m and max_m are required to set explicit bounds."));
  // Comes before the scene check because dropping the box needs no geometry. It also leaves the
  // active view and the home screen alone.
  if (disable) {
    app.views->view3d.section_box.reset();
    return ok_with("section_box_active", JsonValue(false));
  }
  if (!app.scene) return std::unexpected(std::string(tr("Нет открытой модели.")));
  const SceneModel& scene = *app.scene;
  if (level && level->as_u64()) {
    if (*level->as_u64() >= app.model->levels.size())
      return std::unexpected(std::string("Unknown level_index."));
    section_box_for_level(app.views->view3d_state, app.views->view3d, scene,
                          static_cast<std::size_t>(*level->as_u64()));
  } else if (preset && preset->as_string()) {
    const std::optional<SectionPreset> mode = preset_named(*preset->as_string());
    if (!mode)
      return std::unexpected(tr_format("Неизвестный пресет среза: {0}", *preset->as_string()));
    apply_section_preset(app.views->view3d_state, app.views->view3d, scene, *mode);
  } else if (min && max) {
    auto box = explicit_bounds(*min->as_array(), *max->as_array());
    if (!box) return std::unexpected(std::move(box.error()));
    // The bounds are in model feet while the view works in scene coordinates, so the box is
    // converted before its centre is taken.
    const SceneBox in_scene = app.views->view3d_state.to_scene(*box);
    SectionBox section;
    // The corners are stored relative to the centre: a scene extent of 2 to 10 on one axis becomes
    // centre 6, min -4 and max 4. Changing the centre alone therefore shifts the whole box.
    section.centre = (in_scene.min + in_scene.max) * 0.5f;
    section.min = in_scene.min - section.centre;
    section.max = in_scene.max - section.centre;
    app.views->view3d.section_box = section;
  } else if (!app.views->view3d.section_box) {
    fit_section_box_to_model(app.views->view3d_state, app.views->view3d, scene);
  }
  // Reached only once a box has been applied or kept, so a refused request does not switch the
  // user's view.
  app.open_view(app.views->current_3d_view);
  app.home.visible = false;
  return ok_with("section_box_active", JsonValue(app.views->view3d.section_box.has_value()));
}

}  // namespace

// nullopt means the name is not one of these tools, which the caller can tell apart from a tool
// that ran and refused: that comes back as a ToolReply holding an error.
std::optional<mcp::ToolReply> run_view_tool(App& app, std::string_view name,
                                            const JsonValue& arguments) {
  if (name == "dorvek_get_selection") return get_selection(app);
  if (name == "dorvek_select_elements") return select_or_show(app, arguments, false);
  if (name == "dorvek_show_elements") return select_or_show(app, arguments, true);
  if (name == "dorvek_override_colors") return override_colors(app, arguments);
  if (name == "dorvek_switch_view") return switch_view(app, arguments);
  if (name == "dorvek_set_section_box") return set_section_box(app, arguments);
  return std::nullopt;
}

}  // namespace dorvek
