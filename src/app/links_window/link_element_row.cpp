/*
 * Draws a range of element rows and turns clicks on them into the caller's `selected` and `focus`,
 * which stay untouched when no row is clicked.
 */
#include "src/app/links_window/link_element_row.hpp"

#include <algorithm>

#include <imgui.h>

#include "src/i18n/tr.hpp"

namespace dorvek {

void link_element_row(std::size_t first, std::size_t end, std::span<const std::int64_t> ids,
                      const std::map<std::int64_t, LinkChangeKind>& changes,
                      const links::LinkedElementList& shapes, const std::string& link_id,
                      std::optional<LinkedElementKey>& selected,
                      std::optional<LinkedElementKey>& focus) {
  // With three ids, a range of 2 to 7 draws row 2 alone; a `first` at or past the end draws
  // nothing.
  end = std::min(end, ids.size());
  for (std::size_t row = first; row < end; ++row) {
    const std::int64_t id = ids[row];
    const auto change = changes.find(id);
    const std::string_view label =
        change == changes.end() ? std::string_view() : tr(links::link_change_label(change->second));
    const auto shape = shapes.find(id);
    const links::LinkedElementEntry* entry = shape == shapes.end() ? nullptr : &shape->second;
    const std::string text = links::link_element_row_text(label, id, entry);
    const bool chosen = selected && selected->first == link_id && selected->second == id;
    // The position in the whole list, not in the range, keeps the ids of rows distinct across
    // several calls in one frame.
    ImGui::PushID(static_cast<int>(row));
    // The flag makes the second press of a double click report too, which the check below relies
    // on.
    if (ImGui::Selectable(text.c_str(), chosen, ImGuiSelectableFlags_AllowDoubleClick)) {
      selected = LinkedElementKey{link_id, id};
      // A removed element has nothing to show.
      if (entry && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        focus = LinkedElementKey{link_id, id};
    }
    ImGui::PopID();
  }
}

}  // namespace dorvek
