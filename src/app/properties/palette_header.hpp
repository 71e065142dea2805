#pragma once

// The texts above the palette's body: the family and type lines with the
// category icon, and the scope label of the category filter. They say what
// is selected, or with nothing selected which view is active.

#include <span>
#include <string>

#include "src/app/properties/palette_view.hpp"
#include "src/ui/icon.hpp"

namespace dorvek {

struct PaletteHeader {
  std::string family;
  std::string type;
  Icon icon = Icon::Info;
  std::string scope;
  friend bool operator==(const PaletteHeader&, const PaletteHeader&) = default;
};

// `working` is the selection narrowed by `category_filter`, ascending.
PaletteHeader palette_header(const Model& model, std::span<const ElementId> working,
                             const CategoryMap& categories,
                             const std::optional<std::string>& category_filter,
                             const PaletteView& view, bool section_box_on);

}  // namespace dorvek
