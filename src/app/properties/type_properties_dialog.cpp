/*
 * Draws the type window and turns what the user does in it into model edits or into requests for
 * the host to act on. The dialog function sets up the window and calls the body, which reads the
 * type's rows from the model and lets the grid queue edits in a state that lives for one frame.
 * That queue then goes either to the host's held edits or straight to the model. Once the window
 * is ended, its triangles are handed to a texture held in a function-local static.
 */
#include "src/app/properties/type_properties_dialog.hpp"

#include <imgui.h>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/app/properties/property_rows.hpp"
#include "src/app/properties/type_param_grid.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model_params.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/region_texture.hpp"

namespace dorvek {
namespace {

RegionTexture& type_window_texture() {
  // Drawn where the frame draws it, so that its pixels are the frame's own.
  static RegionTexture texture(TextureFit::Frame);
  return texture;
}

std::string type_name(const Model& model, ElementId type) {
  // A type the model has no name for still gets a readable label: id 42 gives "Тип #42".
  return model.name_of(type).value_or(tr_format("Тип #{0}", type));
}

}  // namespace

int type_properties_window_redraws() { return type_window_texture().redraws(); }

bool apply_type_grid_edits(Model& model, PropertyEditState& edits, std::string& status) {
  // Written first, so that the outcome of an edit below replaces it; with an empty queue the
  // message stays.
  if (edits.message) status = *edits.message;
  if (edits.pending_edits.empty()) return false;
  // The undo depth marks where this batch begins. If it goes from 5 to 8, the steps since 5 are
  // grouped; if every edit is refused it stays 5 and no grouping is asked for.
  const std::uint64_t height = model.history->undo.size();
  std::size_t applied = 0;
  for (EditCommand& command : edits.pending_edits) {
    // A refused edit does not stop the ones after it, so the result can be true while the status
    // ends on an error.
    if (auto done = model.apply_edit(std::move(command)); !done) {
      status = done.error();
    } else {
      ++applied;
      status = tr("Параметр типа изменён: запишется в .rvt при сохранении.");
    }
  }
  // The commands have been moved from, so they must not stay queued for another call.
  edits.pending_edits.clear();
  if (height < model.history->undo.size()) model.group_steps_since(height);
  return applied > 0;
}

std::string proposed_duplicate_name(std::string_view name) { return std::string(name) + " 2"; }

std::optional<std::string> type_dialog_refusal(const Model& model, ElementId type) {
  if (!type_parameters_of_type(model, type).empty() || type_compound(model, type))
    return std::nullopt;
  return std::string(tr("У этого типа нет параметров, которые можно показать."));
}

void type_properties_body(ElementId type, TypeDialogHost& host) {
  Model& model = *host.model;
  // Set on every draw, pressed or not. The flags below are only raised here; lowering them is left
  // to the host.
  host.requests.type = type;
  text_value_row(tr("Семейство"),
                 model.type_name_of(type).value_or(std::string(tr("Системное семейство"))));
  if (ImGui::SmallButton(drawable_text(tr("Переименовать…")).c_str())) host.requests.rename = true;
  describe_item(tr("Переименовать…"));
  notify_property_row_observer("rename_type", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SameLine();
  if (ImGui::SmallButton(drawable_text(tr("Копировать…")).c_str())) host.requests.duplicate = true;
  describe_item(tr("Копировать…"));
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", drawable_text(tr("Создать дубликат типоразмера (Duplicate)")).c_str());
  notify_property_row_observer("duplicate_type", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  text_value_row(tr("Тип"), type_name(model, type));
  ImGui::Separator();
  const TypeParamRows rows = type_param_rows(model, type);
  // The grid gets a pointer into this optional, null for a type without layers, so it has to
  // outlive the grid call.
  const std::optional<quelmar::CompoundTypeInfo> compound = type_compound(model, type);
  PropertyEditState edits;
  edits.edit_texts = host.edit_texts;
  TypeGridContext grid{.model = model,
                       .type_id = type,
                       .rows = rows,
                       .compound = compound ? &*compound : nullptr,
                       .sections = *host.sections,
                       .edit_state = edits};
  type_param_grid(grid);
  if (grid.structure_requested) host.requests.assembly = true;
  // Held edits leave `model_changed` alone, since the model has not been touched. A frame with
  // only a message falls through to the call below, which copies it and returns false.
  if (host.held_edits && !edits.pending_edits.empty()) {
    if (edits.message) *host.status = *edits.message;
    for (EditCommand& command : edits.pending_edits)
      host.held_edits->pending_edits.push_back(std::move(command));
    return;
  }
  if (apply_type_grid_edits(model, edits, *host.status)) host.model_changed = true;
}

void type_properties_dialog_ui(std::optional<ElementId>& type, TypeDialogHost& host) {
  if (!type) return;
  if (!host.model) {
    type.reset();
    return;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({520, 500}, ImGuiCond_Appearing);
  // ImGui takes the window's identity from "###" onwards, so a renamed type or another language
  // changes the title but not the window's place or size.
  const std::string title =
      drawable_text(tr_format("Свойства типа — {0}", type_name(*host.model, *type))) +
      "###type_properties";
  bool open = true;
  const bool shown = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings);
  // These calls answer for the current window, so they are made before `End`.
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 max{min.x + ImGui::GetWindowWidth(), min.y + ImGui::GetWindowHeight()};
  if (shown) {
    type_properties_body(*type, host);
    ImGui::Dummy({0, 6});
    // Both buttons merely close: the body has already applied or held this frame's edits, so there
    // is nothing left to confirm or cancel.
    if (ImGui::Button(drawable_text(tr("ОК")).c_str())) open = false;
    describe_item(tr("ОК"));
    ImGui::SameLine();
    if (ImGui::Button(drawable_text(tr("Закрыть")).c_str())) open = false;
    describe_item(tr("Закрыть"));
    notify_property_row_observer("close_type_properties", ImGui::GetItemRectMin(),
                                 ImGui::GetItemRectMax());
  }
  ImGui::End();
  // Its rows' texts and fills cost the software rasteriser more than the
  // rest of the frame: shown from a texture drawn again only when the window's
  // triangles change (a typed value, a hover, a scroll, a move). A collapsed
  // window's translucent title bar is left as it is.
  if (shown)
    type_window_texture().replace(list, list, min, max, ImGui::GetColorU32(ImGuiCol_WindowBg));
  // Reset last, because the body still reads `*type` in the frame in which the title bar's close
  // button is pressed.
  if (!open) type.reset();
}

}  // namespace dorvek
