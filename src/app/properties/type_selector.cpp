/*
 * Works out whether the selection can switch to another type and draws the result as a combo box
 * or a plain label. The cached list of compatible types and the selection's common type go into an
 * offer, which the drawing function only displays. The model is not changed here: the picked type
 * is returned to the caller.
 */
#include "src/app/properties/type_selector.hpp"

#include <algorithm>

#include <imgui.h>

#include "src/app/properties/property_rows.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/type_change.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {

// An error is cached like a list. Ids are compared in order, so the same selection in another
// order is asked again. The geometry pointer tells apart two documents whose revisions happen to
// be equal. The returned reference points into the cache, and the next stale call replaces what it
// refers to.
const CompatibleTypes& compatible_types_cached(CompatibleTypesCache& cache, const Model& model,
                                               std::span<const ElementId> ids) {
  const Language language = current_language();
  const void* geometry = model.catalog.geometry.get();
  const bool fresh = cache.answer && cache.revision == model.revision &&
                     cache.language == language && cache.geometry == geometry &&
                     std::ranges::equal(cache.ids, ids);
  if (!fresh) {
    cache.answer = compatible_types(model, ids);
    cache.ids.assign(ids.begin(), ids.end());
    cache.revision = model.revision;
    cache.language = language;
    cache.geometry = geometry;
  }
  return *cache.answer;
}

// Types 7 and 7 give 7; 7 and 9 give none, as do an element without a type and an empty list.
std::optional<ElementId> same_type_of(const Model& model, std::span<const ElementId> working) {
  std::optional<ElementId> type;
  for (const ElementId id : working) {
    const Element* e = model.element(id);
    if (!e || !e->type_id || (type && *type != *e->type_id)) return std::nullopt;
    type = e->type_id;
  }
  return type;
}

TypeLineOffer type_line_offer(const CompatibleTypes& answer, std::optional<ElementId> current,
                              bool selection_empty) {
  TypeLineOffer offer;
  offer.current = current;
  if (answer) {
    // With current type 7, the list {7} gives a label and {7, 9} a combo box showing both. Without
    // a common type even {7} is worth a combo box, since picking it would unify the selection.
    const bool other = std::any_of(answer->begin(), answer->end(),
                                   [&](const auto& entry) { return entry.first != current; });
    offer.drop_down = current ? other : !answer->empty();
    if (offer.drop_down) {
      offer.entries = *answer;
      return offer;
    }
  }
  if (!selection_empty)
    offer.hover =
        answer ? std::string(tr("Других совместимых типов в проекте нет.")) : answer.error();
  return offer;
}

std::optional<ElementId> type_line_ui(const TypeLineOffer& offer, std::string_view shown) {
  const std::string face = drawable_text(shown);
  if (!offer.drop_down) {
    ImGui::TextUnformatted(face.c_str());
    if (!offer.hover.empty() && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", drawable_text(offer.hover).c_str());
    return std::nullopt;
  }
  std::optional<ElementId> picked;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 20.0f));
  const bool open = ImGui::BeginCombo("##type_selector", face.c_str());
  // Tests and screen readers hear where the type line is, as they do rows.
  notify_property_row_observer("type_selector", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (open) {
    for (const auto& [type, name] : offer.entries) {
      // The id keeps apart entries whose names are equal, which ImGui would otherwise treat as one
      // item.
      ImGui::PushID(static_cast<int>(type & 0x7fffffff));
      const bool current = offer.current == type;
      if (ImGui::Selectable(drawable_text(name).c_str(), current) && !current) picked = type;
      notify_property_row_observer(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

}  // namespace dorvek
