#pragma once

// The "Свойства" palette beside the views: what is selected (or, with
// nothing selected, which view is active), its type, a category and a
// parameter filter, the body of rows, and "Применить". Drawn once per frame
// on the interface thread into the current window area; every change it
// makes goes through the editor model's edit operations and is reported in
// the window's status line.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "src/app/properties/palette_view.hpp"
#include "src/app/properties/property_edit_state.hpp"

namespace dorvek {

// What the palette reads and writes of the window around it this frame.
struct PaletteHost {
  Model* model = nullptr;  // none without an open model
  std::set<ElementId>* selection = nullptr;
  std::uint64_t* selection_revision = nullptr;
  std::string* status = nullptr;
  PaletteView view;
  // The 3D view's settings as the palette shows them.
  std::uint8_t visual_style = 3;
  bool thin_lines = false;
  bool section_box_on = false;
  bool orthographic = false;
  bool state_texts_differ = false;
  // Whether the window offers the type properties dialog ("Изменить тип").
  bool has_type_dialog = false;
  // What the window draws below the rows, in their scroll area (a sheet's
  // plan preview); none draws nothing.
  std::function<void()> below_rows;

  // What the palette asks of the window; the window carries it out after
  // the palette returns.
  std::optional<std::uint8_t> visual_style_change;
  std::optional<std::uint8_t> projection_change;
  bool thin_lines_toggle = false;
  bool section_box_toggle = false;
  bool model_changed = false;  // an edit was applied: views redraw from the model
  // Where the rows' edits of the model go instead of the model while the
  // window's save runs (none: made at once).
  PaletteModelEdits* held_edits = nullptr;
  std::optional<std::pair<std::string, std::string>> error_notice;  // title, text
  // "Изменить смещение перекрытия…" was clicked for this floor.
  std::optional<ElementId> floor_offset_request;
};

void properties_palette_ui(PaletteState& state, PaletteHost& host);

// The one type every element of the working selection has, which
// "Изменить тип" opens; none when one has no type or two differ.
std::optional<ElementId> type_to_edit(const Model& model, std::span<const ElementId> working);

// The selection narrowed by the category filter, ascending. A filter whose
// category left the selection is cleared.
std::vector<ElementId> working_selection(const std::set<ElementId>& selection,
                                         const CategoryMap& categories,
                                         std::optional<std::string>& category_filter);

}  // namespace dorvek
