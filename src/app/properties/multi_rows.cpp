/*
 * Draws the rows for a selection of several elements and turns changes in them into queued edits.
 * multi_param_row picks the editor for a shared parameter and leaves whatever is not yes/no,
 * enumeration or phase to multi_value_row. Writes go through set_for_all into the pending edits,
 * so the model stays unchanged while rows are drawn. Typed text is kept in MultiEditTexts between
 * frames, and key_multi_edit_texts has to see the current selection before the rows do. The count
 * and pin rows only report a click to their caller.
 */
#include "src/app/properties/multi_rows.hpp"

#include <algorithm>

#include <imgui.h>

#include "src/app/properties/property_rows.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model_quantities.hpp"
#include "src/model/param_text/param_input.hpp"
#include "src/model/param_text/param_value_text.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

// Queues one edit per element in selection order: three selected walls give three SetParam entries
// with the same value. An empty selection queues nothing.
void set_for_all(std::span<const ElementId> selection, std::int64_t param,
                 const ParamEditValue& value, PropertyEditState& state) {
  for (const ElementId id : selection)
    state.pending_edits.emplace_back(edit::SetParam{id, param, value});
}

// Mixes the ids one after another, so their order counts as well as their values. The upper half
// is folded into the lower before the cut to 32 bits, so that it still affects the result.
std::uint32_t selection_hash(std::span<const ElementId> selection) {
  std::uint64_t h = 1469598103934665603ull;
  for (const ElementId id : selection) {
    h ^= static_cast<std::uint64_t>(id);
    h *= 1099511628211ull;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool selectable(std::string_view label) {
  const std::string shown = drawable_text(label);
  return ImGui::Selectable(shown.c_str(), false);
}

// Runs entries only while the list is open. The two pushed ids keep the identical "##multi" labels
// of different parameters apart, and both must be popped whether or not the list opened.
template <class Entries>
void multi_combo(const char* id, std::int64_t param, std::string_view shown, Entries&& entries) {
  ImGui::PushID(id);
  ImGui::PushID(static_cast<int>(param));
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  const std::string face = drawable_text(shown);
  if (ImGui::BeginCombo("##multi", face.c_str())) {
    entries();
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
}

void multi_value_row(const CommonParamRow& row, std::span<const ElementId> selection,
                     const Model& model, MultiEditTexts& texts, PropertyEditState& state) {
  // Element references, areas and volumes are shown as text even when the row itself is not marked
  // read-only.
  const bool read_only = row.read_only ||
                         std::holds_alternative<ParamValue::Id>(row.first_value.value) ||
                         row.kind == ParamValueKind::Area || row.kind == ParamValueKind::Volume;
  // Stays empty when the elements differ; the field then shows the "differs" hint instead of a
  // value.
  const std::string display =
      row.value ? format_param_value(row.id, *row.value, row.kind, model) : std::string();
  property_row(row.caption, read_only, row.tooltip, !read_only, [&] {
    if (read_only) {
      value_text(row.value ? display : std::string(tr("<различные>")));
      return;
    }
    // try_emplace puts in the model's text only on the first frame; later frames find the text
    // typed so far and keep it.
    auto [entry, inserted] = texts.texts.try_emplace(row.id, display);
    // The field's identity names the selection too: while it has focus the
    // toolkit keeps the typed text under that identity, and a field of
    // another selection must not take it over.
    ImGui::PushID(static_cast<int>(selection_hash(selection)));
    ImGui::PushID("multi_value");
    ImGui::PushID(static_cast<int>(row.id));
    const TextFieldState field =
        text_field("##value", entry->second, row.value ? std::string_view() : tr("<различные>"));
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    // Nothing is written while typing goes on; the text is judged once, when the field loses
    // focus.
    if (!field.deactivated) return;
    // Unchanged text writes nothing. An empty field over differing values also means no edit,
    // while clearing a value the elements share does go to the parser.
    if (entry->second != display && (row.value || !entry->second.empty())) {
      // The first element's value and the row's kind tell the parser what to read the text as. On
      // failure no edit is queued and the message names the parameter.
      auto value = parse_param_input(entry->second, row.first_value, row.kind);
      if (value)
        set_for_all(selection, row.id, *value, state);
      else
        state.message = row.caption + ": " + value.error();
    }
    // Dropped whether the text was accepted, refused or unchanged, so the next frame starts again
    // from the model's value.
    texts.texts.erase(row.id);
  });
}

}  // namespace

bool category_count_row(std::string_view category, std::string_view tip, std::size_t count) {
  bool clicked = false;
  property_row(category, false, tip, false, [&] {
    value_text(tr_format("{0} шт.", count));
    ImGui::SameLine();
    // The range form takes both ends because a string_view need not end in a zero. The id
    // separates the equally named buttons of different categories.
    ImGui::PushID(category.data(), category.data() + category.size());
    clicked = ImGui::SmallButton(drawable_text(tr("Только")).c_str());
    ImGui::PopID();
  });
  return clicked;
}

// The order of the tests decides the editor: yes/no first, then ids with enumeration options, then
// the two phase parameters, and text for the rest.
void multi_param_row(const CommonParamRow& row, std::span<const ElementId> selection,
                     std::span<const std::pair<ElementId, std::string>> phases, const Model& model,
                     MultiEditTexts& texts, PropertyEditState& state) {
  const std::string differs(tr("<различные>"));
  if (row.kind == ParamValueKind::YesNo) {
    property_row(row.caption, row.read_only, row.tooltip, false, [&] {
      const auto* i = row.value ? std::get_if<ParamValue::Int>(&row.value->value) : nullptr;
      // Differing values start unticked, so the first click writes 1 to every selected element,
      // including those that already had it.
      bool ticked = i != nullptr && i->value != 0;
      ImGui::PushID("multi_yes_no");
      ImGui::PushID(static_cast<int>(row.id));
      if (row.read_only) ImGui::BeginDisabled();
      const bool toggled = ImGui::Checkbox(row.value ? "##box" : differs.c_str(), &ticked);
      if (row.read_only) ImGui::EndDisabled();
      ImGui::PopID();
      ImGui::PopID();
      if (toggled && !row.read_only)
        set_for_all(selection, row.id, std::int64_t{ticked ? 1 : 0}, state);
    });
    return;
  }
  if (const auto options = enum_param_options(row.id); !options.empty()) {
    std::string shown = differs;
    if (const auto* i = row.value ? std::get_if<ParamValue::Int>(&row.value->value) : nullptr)
      for (const EnumOption& option : options)
        if (option.value == i->value) shown = tr(option.label);
    property_row(row.caption, row.read_only, row.tooltip, false, [&] {
      if (row.read_only) {
        value_text(shown);
        return;
      }
      multi_combo("multi_enum", row.id, shown, [&] {
        for (const EnumOption& option : options)
          if (selectable(tr(option.label))) set_for_all(selection, row.id, option.value, state);
      });
    });
    return;
  }
  if (row.id == kPhaseCreatedParam || row.id == kPhaseDemolishedParam) {
    std::string shown = differs;
    if (row.value) {
      // A phase may be stored as a plain integer or as an element id; both lead to the same name
      // lookup.
      if (const auto* i = std::get_if<ParamValue::Int>(&row.value->value))
        shown = phase_name(model, i->value);
      else if (const auto* id = std::get_if<ParamValue::Id>(&row.value->value))
        shown = phase_name(model, id->value);
    }
    property_row(row.caption, row.read_only, row.tooltip, false, [&] {
      if (row.read_only) {
        value_text(shown);
        return;
      }
      multi_combo("multi_phase", row.id, shown, [&] {
        // Only the demolished phase can be "none", written as -1; the created phase offers no such
        // entry.
        if (row.id == kPhaseDemolishedParam && selectable(tr("Нет")))
          set_for_all(selection, row.id, std::int64_t{-1}, state);
        for (const auto& [id, name] : phases) {
          // Two phases with the same name would otherwise share one widget identity.
          ImGui::PushID(static_cast<int>(id));
          if (selectable(name)) set_for_all(selection, row.id, id, state);
          ImGui::PopID();
        }
      });
    });
    return;
  }
  multi_value_row(row, selection, model, texts, state);
}

// The result lasts for the frame of the click. Unpinning is offered from one pinned element on, so
// a partly pinned selection shows both buttons.
std::optional<bool> pin_group_row(std::string_view label, std::string_view tip,
                                  std::size_t selected, std::size_t pinned) {
  std::optional<bool> action;
  property_row(label, false, tip, false, [&] {
    if (ImGui::SmallButton(drawable_text(tr_format("Закрепить ({0})", selected)).c_str()))
      action = true;
    if (pinned >= 1) {
      ImGui::SameLine();
      if (ImGui::SmallButton(drawable_text(tr("Открепить")).c_str())) action = false;
    }
  });
  return action;
}

// Compares ids in order and returns early on a match, which keeps the text being typed alive from
// frame to frame.
void key_multi_edit_texts(MultiEditTexts& texts, std::span<const ElementId> selection) {
  if (std::equal(texts.selection.begin(), texts.selection.end(), selection.begin(),
                 selection.end()))
    return;
  texts.texts.clear();
  texts.selection.assign(selection.begin(), selection.end());
}

}  // namespace dorvek
