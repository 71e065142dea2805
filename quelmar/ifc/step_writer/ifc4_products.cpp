/*
 * Looks up by linear search which class names can be written as products, and by plain comparison
 * which belong to the spatial structure. Both matches are exact and case-sensitive, so a caller
 * has to upper-case the name first. The two sets share no name.
 */
#include "quelmar/ifc/step_writer/ifc4_products.hpp"

#include <array>

namespace quelmar {

std::optional<ProductClass> ifc4_product_class(std::string_view upper_name) {
  using R = ProductRole;
  // The array size has to match the number of rows: with fewer rows the spare entries would have
  // empty names and match an empty query. The IFCBUILDINGELEMENTPROXY row must stay, because the
  // element writer dereferences its lookup without a check.
  static constexpr std::array<ProductClass, 34> kClasses{{
      {"IFCBEAM", 9, R::Element},
      {"IFCBUILDINGELEMENTPROXY", 9, R::Element},
      {"IFCCHIMNEY", 9, R::Element},
      {"IFCCOLUMN", 9, R::Element},
      {"IFCCOVERING", 9, R::Element},
      {"IFCCURTAINWALL", 9, R::Element},
      {"IFCDOOR", 13, R::Element},
      {"IFCELECTRICAPPLIANCE", 9, R::Element},
      {"IFCFLOWCONTROLLER", 8, R::Element},
      {"IFCFLOWFITTING", 8, R::Element},
      {"IFCFLOWSEGMENT", 8, R::Element},
      {"IFCFLOWTERMINAL", 8, R::Element},
      {"IFCFOOTING", 9, R::Element},
      {"IFCFURNISHINGELEMENT", 8, R::Element},
      {"IFCFURNITURE", 9, R::Element},
      {"IFCLIGHTFIXTURE", 9, R::Element},
      {"IFCMEMBER", 9, R::Element},
      {"IFCPILE", 10, R::Element},
      {"IFCPLATE", 9, R::Element},
      {"IFCRAILING", 9, R::Element},
      {"IFCRAMP", 9, R::Element},
      {"IFCRAMPFLIGHT", 9, R::Element},
      {"IFCREINFORCINGBAR", 14, R::Element},
      {"IFCROOF", 9, R::Element},
      {"IFCSANITARYTERMINAL", 9, R::Element},
      {"IFCSHADINGDEVICE", 9, R::Element},
      {"IFCSLAB", 9, R::Element},
      {"IFCSPACE", 11, R::Space},
      {"IFCSTAIR", 9, R::Element},
      {"IFCSTAIRFLIGHT", 13, R::Element},
      {"IFCWALL", 9, R::Element},
      {"IFCWALLSTANDARDCASE", 9, R::Element},
      {"IFCWINDOW", 13, R::Element},
      {"IFCDISTRIBUTIONELEMENT", 8, R::Element},
  }};
  for (const ProductClass& c : kClasses)
    if (c.name == upper_name) return c;
  return std::nullopt;
}

bool ifc_spatial_class(std::string_view upper_name) {
  return upper_name == "IFCPROJECT" || upper_name == "IFCSITE" || upper_name == "IFCBUILDING" ||
         upper_name == "IFCBUILDINGSTOREY" || upper_name == "IFCGRID";
}

}  // namespace quelmar
