/*
 * Draws the properties palette for one frame and carries out what the user did in it.
 * properties_palette_ui first drops state of another document, then narrows the selection by the
 * category filter into the working selection, on which the header, type line and rows are based.
 * The rows report through a context and an edit state built anew each frame, and
 * apply_palette_edits takes these over after the rows are drawn. What must outlive a frame, such
 * as typed texts, filters and caches, is in PaletteState, while requests to the window go into
 * PaletteHost.
 */
#include "src/app/properties/palette.hpp"

#include <algorithm>

#include <imgui.h>

#include "src/app/properties/choice_list.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/multi_rows.hpp"
#include "src/app/properties/palette_edits.hpp"
#include "src/app/properties/palette_header.hpp"
#include "src/app/properties/properties_body.hpp"
#include "src/app/properties/property_rows.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/app/properties/type_properties_dialog.hpp"
#include "src/app/properties/type_selector.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/type_change.hpp"
#include "src/model/shown_element_label.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/widgets.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kIconFill = IM_COL32(248, 250, 252, 255);
constexpr ImU32 kIconOutline = IM_COL32(197, 207, 214, 255);
constexpr ImU32 kIconInk = IM_COL32(52, 74, 104, 255);

void label(std::string_view text) {
  const std::string shown = drawable_text(text);
  ImGui::TextUnformatted(shown.c_str());
}

// Refers to the item drawn just before the call, so it must follow that item directly. The "%s"
// keeps percent signs in the text from being read as a format.
void hover_text(std::string_view text) {
  if (text.empty() || !ImGui::IsItemHovered()) return;
  const std::string shown = drawable_text(text);
  ImGui::SetTooltip("%s", shown.c_str());
}

// The icon, the family line and the type line, which offers the types the
// selection may switch to; the type picked this frame, or none.
std::optional<ElementId> type_header(const PaletteHeader& header, const TypeLineOffer& offer) {
  // Positions are counted from this corner: a 38 point square for the icon, text from x + 44, and
  // the next row at y + 42.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // At least 80 points, so the clip rectangle below keeps 80 - 44 = 36 points for the text in a
  // very narrow palette.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 80.0f);
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const ImVec2 square_max{origin.x + 38, origin.y + 38};
  draw.AddRectFilled(origin, square_max, kIconFill, 1);
  draw.AddRect(origin, square_max, kIconOutline, 1);
  paint_icon(draw, {origin.x + 4, origin.y + 4}, {square_max.x - 4, square_max.y - 4}, header.icon,
             kIconInk);
  ImGui::SetCursorScreenPos({origin.x + 44, origin.y + 2});
  ImGui::BeginGroup();
  // Long family and type names are cut at the header's edge rather than drawn beyond it. The pop
  // below has to follow both ways of drawing the type line.
  ImGui::PushClipRect({origin.x + 44, origin.y}, {origin.x + width, origin.y + 38}, true);
  label(header.family);
  std::optional<ElementId> picked;
  if (offer.drop_down) {
    // The drop-down keeps to the header's 38 points.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ImGui::GetStyle().FramePadding.x, 0});
    picked = type_line_ui(offer, header.type);
    ImGui::PopStyleVar();
  } else {
    picked = type_line_ui(offer, header.type);
  }
  ImGui::PopClipRect();
  ImGui::EndGroup();
  // The cursor is set by hand because the square was painted without advancing the layout; the
  // empty item then claims the full width at the new place.
  ImGui::SetCursorScreenPos({origin.x, origin.y + 42});
  ImGui::Dummy({width, 0});
  return picked;
}

// The button works on the narrowed working selection, while the category list counts the whole
// selection, so that a filter can be changed back.
void scope_row(PaletteState& state, const PaletteHost& host, const PaletteHeader& header,
               const CategoryMap& categories, std::span<const ElementId> working,
               std::size_t selected) {
  const std::optional<ElementId> type = type_to_edit(*host.model, working);
  // Why the button is off, said on hover instead of a silent grey button.
  std::optional<std::string> refusal;
  // The tests run from the general to the specific. type_dialog_refusal comes last because it
  // needs a type, and an empty result from it leaves the button enabled.
  if (!host.has_type_dialog)
    refusal = std::string(tr("В этом окне свойства типа не открываются."));
  else if (!type)
    refusal = std::string(working.empty() ? tr("Выберите элементы одного типа.")
                                          : tr("Выбранные элементы не имеют общего типа."));
  else
    refusal = type_dialog_refusal(*host.model, *type);
  if (refusal) ImGui::BeginDisabled();
  // Only remembers which type to open. The button is disabled whenever there is no type, so a
  // click here stores a real one.
  if (ImGui::Button(drawable_text(tr("Изменить тип")).c_str())) state.type_properties_target = type;
  notify_property_row_observer("change_type", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  describe_item(tr("Изменить тип"), !refusal);
  if (refusal) ImGui::EndDisabled();
  // A disabled item normally does not count as hovered; without the flag the reason for the
  // refusal would never appear.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    std::string tip(tr("Открыть свойства типа, слои конструкции и параметры типоразмера"));
    if (refusal) tip += "\n" + *refusal;
    ImGui::SetTooltip("%s", drawable_text(tip).c_str());
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 40.0f));
  if (ImGui::BeginCombo("##props_cat_filter", drawable_text(header.scope).c_str())) {
    choice_list_ui(category_filter_choices(selected, categories), state.category_filter,
                   RepeatClick::Writes);
    ImGui::EndCombo();
  }
}

// One native floor of a Revit 2023 project selected: the button that opens
// the floor offset window, greyed while the floor is pinned.
void floor_offset_action(PaletteHost& host, const std::set<ElementId>& selection,
                         const CategoryMap& categories) {
  // The button is drawn only when every condition below holds; otherwise the function leaves no
  // trace in the layout.
  const Model& model = *host.model;
  if (model.rvt_version != 2023u || model.document_kind != "rvt" || selection.size() != 1) return;
  const ElementId floor = *selection.begin();
  // The id must be positive and present in the model's base, so a floor with a negative id gets no
  // button. The category key is compared in Russian, without translation.
  if (floor < 1 || !model.base || !model.base->contains(floor) || categories.size() != 1 ||
      categories.begin()->first != "Перекрытия")
    return;
  const bool pinned = model.pinned.contains(floor);
  const std::string caption(tr("Изменить смещение перекрытия…"));
  ImGui::BeginDisabled(pinned);
  // Leaves a request in the host and changes nothing in the model.
  if (ImGui::Button(drawable_text(caption).c_str())) host.floor_offset_request = floor;
  ImGui::EndDisabled();
  notify_property_row_observer("floor_offset_action", ImGui::GetItemRectMin(),
                               ImGui::GetItemRectMax());
  describe_item(caption, !pinned);
  if (pinned && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s",
                      drawable_text(tr("Чтобы изменить смещение, открепите перекрытие.")).c_str());
}

void filter_bar(PaletteState& state) {
  if (!state.param_filter.empty()) {
    // The reset comes before the field is drawn, so the field is already empty in the frame of the
    // click.
    if (ImGui::SmallButton("×")) state.param_filter.clear();
    hover_text(tr("Сбросить фильтр"));
    ImGui::SameLine();
  }
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  text_field("##props_filter", state.param_filter, tr("Фильтр параметров… (ADSK, Марка, Стадия)"));
  ImGui::PopStyleVar();
}

// Length texts survive only while their element stays the one selected
// element: the editors take them back each frame while they keep focus.
void hand_out_length_texts(PaletteState& state, const Element* single,
                           PropertyEditState& edit_state) {
  // Moves the text out of the state and erases its entry, so each text is handed over once.
  // Without a single element nothing is taken and every slot stays empty.
  const auto take = [&](std::int64_t param) -> std::optional<std::string> {
    if (!single) return std::nullopt;
    const auto it = state.edit_texts.find({single->id, param});
    if (it == state.edit_texts.end()) return std::nullopt;
    std::string text = std::move(it->second);
    state.edit_texts.erase(it);
    return text;
  };
  // Each length key fills the slot of its own number; the extra slot at kLengthKeyCount holds the
  // wall length, which has no such key.
  for (std::size_t k = 0; k < kLengthKeyCount; ++k)
    edit_state.length_edit_texts[k] = take(length_key_param(static_cast<LengthKey>(k)));
  edit_state.length_edit_texts[kLengthKeyCount] = take(kWallLengthPseudoParam);
  forget_offset_param_edits(state.edit_texts);
}

}  // namespace

// Types 7 and 7 give 7; types 7 and 9 give none. One unknown id or one element without a type also
// ends the search, and an empty selection gives none.
std::optional<ElementId> type_to_edit(const Model& model, std::span<const ElementId> working) {
  std::optional<ElementId> type;
  for (const ElementId id : working) {
    const Element* e = model.element(id);
    if (!e || !e->type_id) return std::nullopt;
    if (type && *type != *e->type_id) return std::nullopt;
    type = e->type_id;
  }
  return type;
}

// A matching filter returns that category's ids. Otherwise the stale filter is reset in the
// caller's state, so code that reads it later in the frame sees the whole selection as well.
std::vector<ElementId> working_selection(const std::set<ElementId>& selection,
                                         const CategoryMap& categories,
                                         std::optional<std::string>& category_filter) {
  if (category_filter) {
    if (const auto it = categories.find(*category_filter); it != categories.end())
      return it->second;
    category_filter.reset();
  }
  return {selection.begin(), selection.end()};
}

// With a model set, host.selection must be set too, since it is read without a check. Without a
// model only the header and a notice are drawn.
void properties_palette_ui(PaletteState& state, PaletteHost& host) {
  panel_header(tr("Свойства"));
  if (!host.model) {
    label(tr("  Нет открытой модели."));
    return;
  }
  Model& model = *host.model;
  // Typed texts are keyed by element id, and the same id can occur in another document, so they
  // must go before any row looks them up.
  if (state.document != model.document_identity) {
    state.edit_texts.clear();
    state.multi_edit_texts = {};
    state.category_filter.reset();
    // A type of the model before is no type of this one.
    state.type_properties_target.reset();
    state.document = model.document_identity;
  }
  const std::set<ElementId>& selection = *host.selection;
  // Counted over the whole selection and before the filter is applied, because the filter is
  // checked against these categories.
  const CategoryMap categories = category_map(model, selection);
  const std::vector<ElementId> working =
      working_selection(selection, categories, state.category_filter);

  // An element known only from an earlier phase has no current record to edit, so its label and id
  // are shown and the rest of the palette is left out.
  if (working.size() == 1 && !model.element(working.front()) &&
      model.historical_elements.contains(working.front())) {
    label(shown_element_label(model, working.front()));
    label("#" + std::to_string(working.front()));
    label(tr("Элемент предыдущей стадии. Только просмотр."));
    return;
  }

  floor_offset_action(host, selection, categories);
  const PaletteHeader header = palette_header(model, working, categories, state.category_filter,
                                              host.view, host.section_box_on);
  // Created on first use and kept in the state, so the cache survives from one frame to the next.
  if (!state.compatible_types) state.compatible_types = std::make_shared<CompatibleTypesCache>();
  const TypeLineOffer offer =
      working.empty()
          ? TypeLineOffer{}
          : type_line_offer(compatible_types_cached(*state.compatible_types, model, working),
                            same_type_of(model, working), false);
  const std::optional<ElementId> type_pick = type_header(header, offer);
  scope_row(state, host, header, categories, working, selection.size());
  if (!selection.empty()) filter_bar(state);

  // Stays null for none or several working elements, and also when the single id is not in the
  // model.
  const Element* single = working.size() == 1 ? model.element(working.front()) : nullptr;
  if (!state.shared_rows) state.shared_rows = std::make_shared<SharedRowsCache>();
  PropertyEditState edit_state;
  edit_state.edit_texts = &state.edit_texts;
  // Has to come before the next line: texts of a former selection are dropped first and cannot
  // enable "Применить" for the new one.
  key_multi_edit_texts(state.multi_edit_texts, working);
  edit_state.has_unapplied = !state.multi_edit_texts.texts.empty();
  hand_out_length_texts(state, single, edit_state);
  // Trimmed and lowercased once here; a filter of spaces alone becomes empty.
  const std::string filter = to_lower_unicode(trim_unicode_whitespace(state.param_filter));

  // The first fields give the rows their input. The changes, toggles and picks start out empty, so
  // whatever is set in them afterwards was asked for in this frame.
  PropertiesPanelContext context{.element = single,
                                 .model = model,
                                 .filter = filter,
                                 .selection = working,
                                 .category_counts = categories,
                                 .category_filter = state.category_filter,
                                 .sections = state.closed_sections,
                                 .edit_state = edit_state,
                                 .multi_edit_texts = state.multi_edit_texts,
                                 .shared_rows = *state.shared_rows,
                                 .view = host.view,
                                 .visual_style = host.visual_style,
                                 .thin_lines = host.thin_lines,
                                 .section_box_on = host.section_box_on,
                                 .orthographic = host.orthographic,
                                 .visual_style_change = {},
                                 .projection_change = {},
                                 .thin_lines_toggle = false,
                                 .section_box_toggle = false,
                                 .category_pick = {},
                                 .group_pin = {},
                                 .add_params_target = false,
                                 .state_texts_differ = host.state_texts_differ};

  // The negative height below makes the scroll area stop this far above the bottom, which leaves
  // room for the button row.
  const float bottom_row = ImGui::GetFrameHeightWithSpacing() + 4;
  ImGui::BeginChild("props", {0, -bottom_row}, false);
  element_properties_ui(context);
  if (host.below_rows) host.below_rows();
  ImGui::EndChild();

  // Runs once the rows are finished, so a model edit made here cannot change the data halfway
  // through drawing them.
  apply_palette_edits(context, state, host);
  if (type_pick) {
    // While edits are held, the pick is stored together with its working selection, because the
    // user may select something else before it is carried out.
    if (host.held_edits) {
      // Held with the selection it was picked for, while the window saves.
      host.held_edits->type_pick = type_pick;
      host.held_edits->selection.assign(working.begin(), working.end());
    } else {
      apply_type_pick(model, working, *type_pick, *host.status, host.model_changed);
    }
  }

  ImGui::Separator();
  // Copied once so that BeginDisabled and EndDisabled are decided by the same value.
  const bool can_apply = edit_state.has_unapplied;
  if (!can_apply) ImGui::BeginDisabled();
  if (ImGui::Button(drawable_text(tr("Применить")).c_str())) {
    // The click takes the keyboard focus from the field being edited, which
    // commits it as any other loss of focus does.
  }
  if (!can_apply) ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(28, 92, 143, 255));
  if (ImGui::SmallButton(drawable_text(tr("Справка по свойствам")).c_str()))
    state.project_parameters_open = true;
  ImGui::PopStyleColor();
}

}  // namespace dorvek
