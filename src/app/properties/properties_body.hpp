#pragma once

// The body of the "Свойства" palette: the rows of the one selected element,
// the shared parameters of several, or, with nothing selected, the active
// view's settings and the model's identification. The body only draws and
// records; the palette applies what it recorded after it returns.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "src/app/properties/palette_view.hpp"
#include "src/app/properties/property_edit_state.hpp"

namespace dorvek {

struct PropertiesPanelContext {
  const Element* element = nullptr;  // the single selected element, or none
  const Model& model;
  std::string_view filter;  // trimmed, lower-cased
  std::span<const ElementId> selection;
  const CategoryMap& category_counts;
  const std::optional<std::string>& category_filter;
  std::set<std::string>& sections;
  PropertyEditState& edit_state;
  MultiEditTexts& multi_edit_texts;
  SharedRowsCache& shared_rows;
  const PaletteView& view;
  // The 3D view's settings and what the rows asked to change.
  std::uint8_t visual_style = 3;
  bool thin_lines = false;
  bool section_box_on = false;
  bool orthographic = false;
  std::optional<std::uint8_t> visual_style_change{};
  std::optional<std::uint8_t> projection_change{};
  bool thin_lines_toggle = false;
  bool section_box_toggle = false;
  // Requests of the rows.
  std::optional<std::string> category_pick{};
  std::optional<bool> group_pin{};  // pin (true) or unpin the whole selection
  bool add_params_target = false;
  // The palette's "unsaved changes" comparison besides the revision.
  bool state_texts_differ = false;
};

void element_properties_ui(PropertiesPanelContext& context);

}  // namespace dorvek
