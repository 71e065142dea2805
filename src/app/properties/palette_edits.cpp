#include "src/app/properties/palette_edits.hpp"

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/model/ifc_category_label.hpp"

namespace dorvek {
namespace {

void set_status(PaletteHost& host, std::string text) { *host.status = std::move(text); }

}  // namespace

void apply_palette_edits(PropertiesPanelContext& c, PaletteState& state, PaletteHost& host) {
  PropertyEditState& edits = c.edit_state;
  // 2. Keep only the picked category in the selection.
  if (c.category_pick) {
    std::erase_if(*host.selection, [&](ElementId id) {
      const Element* e = host.model->element(id);
      return !e || category_label_for_ifc_class(e->ifc) != *c.category_pick;
    });
    ++*host.selection_revision;
    state.category_filter.reset();
    set_status(host, tr_format("В выделении оставлена категория «{0}» ({1} шт.).", *c.category_pick,
                               host.selection->size()));
  }
  // 3. An input error of a typed field.
  if (edits.message) set_status(host, *edits.message);
  // 11 to 14. The view settings belong to the window.
  host.visual_style_change = c.visual_style_change;
  host.projection_change = c.projection_change;
  host.thin_lines_toggle = c.thin_lines_toggle;
  host.section_box_toggle = c.section_box_toggle;
  // 17.
  if (c.add_params_target) state.project_parameters_open = true;
}

}  // namespace dorvek
