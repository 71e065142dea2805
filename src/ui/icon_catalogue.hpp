#pragma once

// The catalogue of the 99 pictograms: each tag's name and the drawing family
// that paints it, and the icon the properties panel shows for a category.

#include <span>
#include <string_view>

#include "src/ui/icon.hpp"

namespace dorvek {

enum class IconFamily { Shell, Element, Annotation, Tool, Site, Document };

struct IconEntry {
  Icon icon;
  std::string_view name;  // the variant's name, "Select" ... "Materials"
  IconFamily family;
};

// All 99 entries in tag order.
std::span<const IconEntry> icon_catalogue();

// The properties panel's icon for a category label (Russian, as the category
// vocabulary spells it): walls, doors, windows, columns, roofs, ceilings,
// floors, rooms and beams have their own; everything else is a component.
Icon category_icon(std::string_view category_label);

}  // namespace dorvek
