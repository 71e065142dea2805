/*
 * Draws the property palette's value editors and converts what is typed or chosen into changes
 * queued in `PropertyEditState`; the model itself is not touched here. Editors for typed lengths
 * and angles pass their text to a commit function with three outcomes: an error for the message
 * line, an empty optional when there is nothing to change, or the value to queue. Lengths are
 * shown in the user's unit, parsed to millimetres and queued in feet, at 304.8 mm to the foot.
 * Text being typed has to be kept in the state between frames, because the widgets are rebuilt on
 * each one.
 */
#include "src/app/properties/typed_editors.hpp"

#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "src/app/properties/property_rows.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/length_units.hpp"
#include "src/model/param_text/param_input.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

// About 0.0000003 mm: wide enough for rounding between feet and millimetres, far below anything
// the fields display.
constexpr double kFeetTolerance = 1e-9;

// The metric units all show tenths of a millimetre: 0.1 mm, 0.01 cm and 0.0001 m.
int unit_decimals(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Mm: return 1;
    case LengthUnit::Cm: return 2;
    case LengthUnit::M:
    case LengthUnit::Ft: return 4;
  }
  return 1;
}

// One identity per (name, element, parameter): the same parameter of two
// elements, or two parameters of one, never share a field.
struct ScopedIds {
  ScopedIds(const char* name, ElementId element, std::int64_t param = 0) {
    ImGui::PushID(name);
    // ImGui takes an int, so the element id is pushed in two parts. Id 2147483653 gives 5 and then
    // 1, while id 5 gives 5 and then 0. The number of pushes must match the pops in the
    // destructor, or the ID stack is left unbalanced.
    ImGui::PushID(static_cast<int>(element & 0x7fffffff));
    ImGui::PushID(static_cast<int>(element >> 31));
    ImGui::PushID(static_cast<int>(param));
  }
  ~ScopedIds() {
    for (int i = 0; i < 4; ++i) ImGui::PopID();
  }
  // A copy would pop the same four ids a second time.
  ScopedIds(const ScopedIds&) = delete;
  ScopedIds& operator=(const ScopedIds&) = delete;
};

// A combo box over the rest of the cell whose closed face reads `shown` in
// the combo text size; runs `entries` while open.
template <class Entries>
void choice_combo(std::string_view shown, std::string_view hover, Entries&& entries) {
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  const std::string face = drawable_text(shown);
  const bool open = ImGui::BeginCombo("##choice", face.c_str());
  // The hover test concerns the last item submitted, so it has to run before `entries` adds its
  // own.
  if (!hover.empty() && ImGui::IsItemHovered()) {
    const std::string tip = drawable_text(hover);
    ImGui::SetTooltip("%s", tip.c_str());
  }
  if (open) {
    entries();
    ImGui::EndCombo();
  }
}

bool selectable(std::string_view label, bool selected) {
  const std::string shown = drawable_text(label);
  return ImGui::Selectable(shown.c_str(), selected);
}

// The field of a length or number row. Returns the text to commit when the
// field lost focus (or the palette asked to apply) with a changed text.
std::optional<std::string> committed_field(const char* id, std::string& working,
                                           std::string_view current_text, PropertyEditState& state,
                                           bool keep_while_active,
                                           const std::pair<ElementId, std::int64_t>& key) {
  const bool escape = escape_pressed();
  const TextFieldState field = text_field(id, working);
  // Escape puts the model's text back, so the comparison below no longer finds an unapplied
  // change.
  if (escape && (field.active || field.deactivated)) working = std::string(current_text);
  if (working != current_text) state.has_unapplied = true;
  if (field.active) {
    // `working` is rebuilt by the caller every frame, so the text typed so far is stored under the
    // key to be found again.
    if (!escape && keep_while_active && state.edit_texts) (*state.edit_texts)[key] = working;
    return std::nullopt;
  }
  if (escape) return std::nullopt;
  // An active field has already returned above, so a request to apply commits only a field that is
  // not being typed in and whose text still differs.
  if (working != current_text && (field.deactivated || state.apply_requested)) return working;
  return std::nullopt;
}

}  // namespace

// The parameter id under which the typed text of this length is stored in `edit_texts`.
std::int64_t length_key_param(LengthKey key) {
  switch (key) {
    case LengthKey::FloorOffset: return kFloorHeightAboveLevel;
    case LengthKey::WallBaseOffset: return kWallBaseOffset;
    case LengthKey::WallHeight: return kWallUserHeight;
    case LengthKey::WallTopOffset: return kWallTopOffset;
  }
  return kWallUserHeight;
}

// Used as an ImGui id and therefore not translated: the field keeps its identity when the language
// changes.
const char* length_key_name(LengthKey key) {
  switch (key) {
    case LengthKey::FloorOffset: return "floor_offset";
    case LengthKey::WallBaseOffset: return "wall_base_offset";
    case LengthKey::WallHeight: return "wall_height";
    case LengthKey::WallTopOffset: return "wall_top_offset";
  }
  return "wall_height";
}

std::string length_display_text(LengthUnit unit, double feet) {
  // Large enough for any finite double, which "%f" can write with 309 digits before the point. As
  // an example, 10 feet read "3048.0" in millimetres and "3.0480" in metres.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", unit_decimals(unit),
                feet * 304.8 / millimetres_per_unit(unit));
  return buffer;
}

std::expected<std::optional<double>, std::string> commit_length_text(std::string_view text,
                                                                     LengthUnit unit,
                                                                     double current_feet) {
  const auto mm = parse_length_millimetres(text, unit);
  if (!mm) return std::unexpected(mm.error());
  const double feet = *mm / 304.8;
  // Compared with the exact value, not the rounded text. With 10 feet, "3048" changes nothing and
  // "3050" gives about 10.0066. With 10.00001 feet, also displayed as "3048.0", typing "3048" does
  // count as a change.
  if (std::abs(feet - current_feet) <= kFeetTolerance) return std::optional<double>();
  return std::optional(feet);
}

std::expected<std::optional<WallLengthChange>, std::string> commit_wall_length_text(
    std::string_view text, LengthUnit unit, ElementId wall, const WallLine& line,
    bool top_level_bound) {
  const auto mm = parse_length_millimetres(text, unit);
  // Unreadable text and a length of zero or less get the same message; the parser's own error is
  // not passed on.
  if (!mm || *mm <= 0)
    return std::unexpected(tr_format("Введите положительную длину в {0}.", length_unit_mark(unit)));
  const double new_length = *mm / 304.8;
  const double dx = line.end[0] - line.start[0], dy = line.end[1] - line.start[1];
  const double current = std::hypot(dx, dy);
  // A new length under 0.05 feet (15.24 mm) is ignored without a message. The test of the current
  // length also protects the division below from a wall whose ends coincide in plan.
  if (new_length < 0.05 || current <= kFeetTolerance ||
      std::abs(new_length - current) <= kFeetTolerance)
    return std::optional<WallLengthChange>();
  // The start stays and the end slides along the wall's direction in plan. From (0, 0) to (3, 4)
  // the length is 5; asking for 10 gives scale 2 and an end at (6, 8). The end's height coordinate
  // is kept.
  const double scale = new_length / current;
  WallLengthChange change;
  change.element = wall;
  change.start = line.start;
  change.end = {line.start[0] + dx * scale, line.start[1] + dy * scale, line.end[2]};
  // A wall whose top is bound to a level gets no height in the change.
  if (!top_level_bound) change.height = line.height;
  return std::optional(change);
}

std::expected<std::optional<double>, std::string> commit_elevation_text(std::string_view text,
                                                                        LengthUnit unit,
                                                                        double current) {
  const auto mm = parse_length_millimetres(text, unit);
  if (!mm) return std::unexpected(mm.error());
  // `current` is in the display unit here, not in feet, and the result is the distance to move.
  // From 1000 mm, the text "1304.8" gives 1 foot.
  const double dz = (*mm - current * millimetres_per_unit(unit)) / 304.8;
  if (!std::isfinite(dz) || std::abs(*mm / millimetres_per_unit(unit) - current) <= 1e-9)
    return std::optional<double>();
  return std::optional(dz);
}

std::expected<std::optional<double>, std::string> commit_rotation_text(std::string_view text,
                                                                       double current_degrees) {
  const auto degrees = parse_angle_degrees(text);
  if (!degrees) return std::unexpected(degrees.error());
  if (std::abs(*degrees - current_degrees) <= 1e-9) return std::optional<double>();
  // Brings the typed angle into 0 to 360 first, so "370" and "10" mean the same and "-90" means
  // 270.
  double a = std::fmod(*degrees, 360.0);
  if (a < 0) a += 360.0;
  // Picks the shorter way round. From 350 to 10 degrees: 10 - 350 + 180 is -160, which wraps to
  // 200, and taking off 180 leaves a turn of +20. An exact half turn comes out as -180. The result
  // is in radians.
  double d = std::fmod(a - current_degrees + 180.0, 360.0);
  if (d < 0) d += 360.0;
  const double delta = (d - 180.0) * 0.017453292519943295;
  // The first test misses angles that differ by whole turns: with 10 current, "370" gets this far
  // and ends as a turn of zero.
  if (std::abs(delta) <= 1e-9) return std::optional<double>();
  return std::optional(delta);
}

void length_param_editor(std::string_view label, std::string_view tip, bool marker,
                         const LengthRowInputs& in, PropertyEditState& state) {
  const bool read_only = in.refusal.has_value();
  property_row(label, read_only, tip, marker, [&] {
    if (read_only) {
      // A wall height that follows from a top level is shown from `current_feet` instead of the
      // row's text.
      std::string shown = in.current_text;
      if (in.key == LengthKey::WallHeight && in.top_level_bound)
        shown = format_length(in.unit, in.current_feet * 304.8);
      value_text(shown, *in.refusal);
      return;
    }
    // The key's numeric value indexes both the typed texts and the pending lengths, so the enum's
    // values must stay in step with those arrays.
    const auto slot = static_cast<std::size_t>(in.key);
    std::string working = state.length_edit_texts[slot].value_or(in.current_text);
    ScopedIds ids(length_key_name(in.key), in.element);
    ImGui::PushStyleColor(ImGuiCol_Text, kSecondaryText);
    value_text(length_unit_mark(in.unit));
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 4);
    const auto commit = committed_field("##length", working, in.current_text, state, true,
                                        {in.element, length_key_param(in.key)});
    if (!commit) return;
    const auto feet = commit_length_text(*commit, in.unit, in.current_feet);
    if (!feet) {
      // Unreadable text only sets the message. An empty inner optional means the length is the
      // same, and then nothing is queued.
      state.message = feet.error();
    } else if (*feet) {
      state.pending_lengths[slot] = PendingLength{in.element, **feet};
    }
  });
}

void wall_length_editor(std::string_view label, std::string_view tip, bool marker,
                        const WallLengthInputs& in, PropertyEditState& state) {
  const bool read_only = in.refusal.has_value();
  property_row(label, read_only, tip, marker, [&] {
    if (read_only) {
      value_text(in.current_text, *in.refusal);
      return;
    }
    // The wall's length has no `LengthKey`, so its text sits in the slot right after those of the
    // real keys.
    std::string working = state.length_edit_texts[kLengthKeyCount].value_or(in.current_text);
    ScopedIds ids("wall_length", in.element);
    const auto commit = committed_field("##wall_length", working, in.current_text, state, true,
                                        {in.element, kWallLengthPseudoParam});
    if (!commit) return;
    const auto change =
        commit_wall_length_text(*commit, in.unit, in.element, in.line, in.top_level_bound);
    if (!change) {
      state.message = change.error();
    } else if (*change) {
      state.pending_wall_length = **change;
    }
  });
}

void param_text_editor(std::string_view label, bool read_only, std::string_view tip, bool marker,
                       ElementId element, const ParamRow& row, std::string_view current_text,
                       PropertyEditState& state) {
  property_row(label, read_only, tip, marker, [&] {
    // Without a store for typed text an edit could not survive to the next frame, so the value is
    // shown as plain text.
    if (read_only || state.edit_texts == nullptr) {
      value_text(current_text, current_text);
      return;
    }
    const bool escape = escape_pressed();
    const std::pair key{element, row.id};
    // Inserts the model's text only when there is no entry yet, so text typed in earlier frames is
    // not overwritten.
    auto [entry, inserted] = state.edit_texts->try_emplace(key, current_text);
    ScopedIds ids("prop_text", element, row.id);
    const TextFieldState field = text_field("##text", entry->second);
    if (escape) entry->second = std::string(current_text);
    // A text lives only while its field is typed in: kept past that, it
    // would go stale when the model changes under it (an undo, another
    // edit) and be written back by the next click into the field.
    if (!field.active && !field.deactivated) {
      state.edit_texts->erase(key);
      return;
    }
    if (entry->second != current_text) state.has_unapplied = true;
    if (!field.deactivated) return;
    // Runs in the one frame in which the field loses focus. The current value and kind guide the
    // parsing. The entry is erased below whether or not that succeeds, so refused text gives way
    // to the model's value on the next draw and only the message remains.
    if (!escape && entry->second != current_text) {
      auto value = parse_param_input(entry->second, row.value, row.kind);
      if (value)
        state.pending_edits.emplace_back(edit::SetParam{element, row.id, std::move(*value)});
      else
        state.message = row.caption + ": " + value.error();
    }
    state.edit_texts->erase(key);
  });
}

void yes_no_editor(std::string_view label, bool read_only, std::string_view tip, ElementId element,
                   std::int64_t param, bool current, PropertyEditState& state) {
  property_row(label, read_only, tip, false, [&] {
    ScopedIds ids("prop_yes_no", element, param);
    // The checkbox flips this copy. The tick follows the model, so it keeps its new state only
    // once the queued edit has been applied.
    bool shown = current;
    if (read_only) ImGui::BeginDisabled();
    const bool toggled = ImGui::Checkbox("##yes_no", &shown);
    if (read_only) ImGui::EndDisabled();
    if (toggled && !read_only)
      state.pending_edits.emplace_back(edit::SetParam{element, param, std::int64_t{shown ? 1 : 0}});
  });
}

void enum_param_editor(std::string_view label, bool read_only, std::string_view tip,
                       ElementId element, std::int64_t param, std::int64_t current,
                       PropertyEditState& state) {
  const auto options = enum_param_options(param);
  // A value that matches no option shows the first option's label; a parameter without options
  // shows an empty face.
  std::string_view shown = options.empty() ? std::string_view() : options.front().label;
  for (const EnumOption& option : options)
    if (option.value == current) shown = option.label;
  property_row(label, read_only, tip, false, [&] {
    if (read_only) {
      value_text(tr(shown));
      return;
    }
    ScopedIds ids("prop_enum", element, param);
    choice_combo(tr(shown), {}, [&] {
      // `selectable` draws the entry as well as reporting the click, so it must stay on the left
      // of `&&`: with the comparison first, the current option would vanish from the list. Picking
      // the current option again queues nothing.
      for (const EnumOption& option : options)
        if (selectable(tr(option.label), option.value == current) && option.value != current)
          state.pending_edits.emplace_back(edit::SetParam{element, param, option.value});
    });
  });
}

void phase_editor(std::string_view label, bool read_only, std::string_view tip, ElementId element,
                  std::int64_t param, std::int64_t current_phase, std::string_view current_name,
                  std::span<const std::pair<ElementId, std::string>> phases,
                  PropertyEditState& state) {
  property_row(label, read_only, tip, false, [&] {
    if (read_only) {
      value_text(current_name);
      return;
    }
    ScopedIds ids("prop_phase", element, param);
    choice_combo(current_name, {}, [&] {
      const auto pick = [&](std::int64_t phase) {
        state.pending_edits.emplace_back(edit::SetParam{element, param, phase});
      };
      // The parameter test comes first on purpose, so that "Нет" is drawn only for the demolition
      // phase. It is stored as -1.
      if (param == kPhaseDemolishedParam && selectable(tr("Нет"), current_phase == -1) &&
          current_phase != -1)
        pick(-1);
      for (const auto& [id, name] : phases) {
        // Phases with equal names remain separate items.
        ImGui::PushID(static_cast<int>(id));
        if (selectable(name, id == current_phase) && id != current_phase) pick(id);
        ImGui::PopID();
      }
    });
  });
}

void wall_top_level_editor(std::string_view label, std::string_view tip, const Element& wall,
                           std::optional<ElementId> current, std::span<const Level> levels,
                           std::string_view shown, std::string_view hover,
                           const std::optional<std::string>& refusal, PropertyEditState& state) {
  property_row(label, refusal.has_value(), tip, false, [&] {
    if (refusal) {
      value_text(shown, *refusal);
      return;
    }
    ScopedIds ids("wall_top_constraint", wall.id);
    choice_combo(shown, hover, [&] {
      // An empty choice means that the top is to be detached, which differs from leaving
      // `pending_top_level` unset, where nothing was picked. Picking this entry on a wall that is
      // already unattached does nothing.
      if (selectable(tr("Неприсоединенная"), !current) && current)
        state.pending_top_level = TopLevelChoice{};
      for (const Level& level : levels) {
        // Levels with a negative id are not offered.
        if (level.id < 0) continue;
        ImGui::PushID(static_cast<int>(level.id));
        // With no current level this comparison is false for each entry, so none is highlighted
        // and every listed level can be picked.
        if (selectable(level.name, current == level.id) && current != level.id)
          state.pending_top_level = TopLevelChoice{level.id};
        ImGui::PopID();
      }
    });
  });
}

void wall_base_level_editor(std::string_view label, std::string_view tip, const Element& wall,
                            std::optional<ElementId> current, std::span<const Level> levels,
                            std::string_view shown, const std::optional<std::string>& refusal,
                            PropertyEditState& state) {
  property_row(label, refusal.has_value(), tip, false, [&] {
    if (refusal) {
      value_text(shown, *refusal);
      return;
    }
    ScopedIds ids("wall_base_constraint", wall.id);
    const std::string hover = tr_format(
        "{0}\nСмена уровня сохраняет отметки стены и пересчитывает смещение снизу.", shown);
    // Unlike the list for the top, this one has no entry for detaching the wall: a base can only
    // go from one level to another.
    choice_combo(shown, hover, [&] {
      for (const Level& level : levels) {
        if (level.id < 0) continue;
        ImGui::PushID(static_cast<int>(level.id));
        // The wall's id travels with the level, so the choice names the wall it was made for.
        if (selectable(level.name, current == level.id) && current != level.id)
          state.base_level_choice = std::pair{wall.id, level.id};
        ImGui::PopID();
      }
    });
  });
}

void instance_elevation_editor(std::string_view label, bool editable, ElementId element,
                               double current, std::string_view current_text, LengthUnit unit,
                               PropertyEditState& state) {
  property_row(label, !editable, label, true, [&] {
    if (!editable || state.edit_texts == nullptr) {
      value_text(current_text);
      return;
    }
    const std::pair key{element, kElevationPseudoParam};
    auto [entry, inserted] = state.edit_texts->try_emplace(key, current_text);
    std::string working = entry->second;
    ScopedIds ids("instance_elevation", element);
    const auto commit = committed_field("##elevation", working, current_text, state, true, key);
    // Both queries refer to the field just drawn, so no other item may come in between. The stored
    // text goes as soon as the field is not active, or it would hide later changes to the
    // elevation; `commit` holds its own copy and is still usable.
    if (ImGui::IsItemDeactivated() || !ImGui::IsItemActive()) state.edit_texts->erase(key);
    if (!commit) return;
    // The outcome is a vertical offset from `current`, so `current` has to match the model at the
    // time the move is applied.
    const auto dz = commit_elevation_text(*commit, unit, current);
    if (!dz)
      state.message = dz.error();
    else if (*dz)
      state.pending_edits.emplace_back(edit::Move{element, 0, 0, **dz});
  });
}

void instance_angle_editor(std::string_view label, std::string_view tip, bool editable,
                           ElementId element, double current_degrees, std::string_view current_text,
                           PropertyEditState& state) {
  property_row(label, !editable, tip, false, [&] {
    if (!editable || state.edit_texts == nullptr) {
      value_text(current_text);
      return;
    }
    const std::pair key{element, kRotationPseudoParam};
    auto [entry, inserted] = state.edit_texts->try_emplace(key, current_text);
    std::string working = entry->second;
    ScopedIds ids("instance_angle", element);
    const auto commit = committed_field("##angle", working, current_text, state, true, key);
    // Same rule as for the elevation: typed text is dropped once the field is inactive, so the
    // next draw starts from the model's angle.
    if (ImGui::IsItemDeactivated() || !ImGui::IsItemActive()) state.edit_texts->erase(key);
    if (!commit) return;
    // `Rotate` receives the turn to make, not the angle to reach: from 350 degrees, the text "10"
    // queues +20 degrees in radians. Queuing it twice would turn the element twice.
    const auto delta = commit_rotation_text(*commit, current_degrees);
    if (!delta)
      state.message = delta.error();
    else if (*delta)
      state.pending_edits.emplace_back(edit::Rotate{element, **delta});
  });
}

}  // namespace dorvek
