/*
 * Turns scored global records into building elements that carry a class, a name and, where the
 * record has an id, that id as text. Records that pass the score test get their IFC class from a
 * fixed table, and no state is kept between calls.
 */
#include "quelmar/ifc/global_objects.hpp"

#include <fmt/format.h>

#include "quelmar/ifc/ifc_class_text.hpp"

namespace quelmar {

std::string_view ifc_class_for_global_class(std::string_view class_name) {
  struct Row {
    std::string_view class_name, ifc_class;
  };
  // The rows hold string literals, so a returned view stays valid after the call. Class names must
  // stay unique, since the scan below stops at the first match.
  static constexpr Row kRows[] = {
      {"Level", "IFCBUILDINGSTOREY"},
      {"Grid", "IFCGRID"},
      {"Wall", "IFCWALL"},
      {"CurtainWall", "IFCCURTAINWALL"},
      {"Door", "IFCDOOR"},
      {"Window", "IFCWINDOW"},
      {"Floor", "IFCSLAB"},
      {"Roof", "IFCROOF"},
      {"Ceiling", "IFCCOVERING"},
      {"Stair", "IFCSTAIR"},
      {"Railing", "IFCRAILING"},
      {"Ramp", "IFCRAMP"},
      {"Column", "IFCCOLUMN"},
      {"StructuralColumn", "IFCCOLUMN"},
      {"StructuralFraming", "IFCBEAM"},
      {"StructuralFoundation", "IFCFOOTING"},
      {"Rebar", "IFCREINFORCINGBAR"},
      {"Brace", "IFCMEMBER"},
      {"StructuralTruss", "IFCMEMBER"},
      {"Purlin", "IFCMEMBER"},
      {"Post", "IFCMEMBER"},
      {"Stud", "IFCMEMBER"},
      {"Strut", "IFCMEMBER"},
      {"Girt", "IFCMEMBER"},
      {"Rafter", "IFCMEMBER"},
      {"Room", "IFCSPACE"},
      {"Area", "IFCSPACE"},
      {"Space", "IFCSPACE"},
      {"Furniture", "IFCFURNITURE"},
      {"FurnitureSystem", "IFCFURNITURE"},
      {"Casework", "IFCFURNITURE"},
      {"LightingFixture", "IFCLIGHTFIXTURE"},
      {"ElectricalEquipment", "IFCELECTRICAPPLIANCE"},
      {"ElectricalFixture", "IFCLIGHTFIXTURE"},
      {"MechanicalEquipment", "IFCFLOWCONTROLLER"},
      {"PlumbingFixture", "IFCSANITARYTERMINAL"},
      {"SpecialtyEquipment", "IFCBUILDINGELEMENTPROXY"},
      {"Mass", "IFCBUILDINGELEMENTPROXY"},
      {"GenericModel", "IFCBUILDINGELEMENTPROXY"},
  };
  // The comparison is case-sensitive: "Wall" gives IFCWALL, while "wall" falls through to the
  // proxy class.
  for (const Row& row : kRows)
    if (row.class_name == class_name) return row.ifc_class;
  return "IFCBUILDINGELEMENTPROXY";
}

std::vector<BuildingElement> global_object_elements(const std::vector<GlobalRecord>& records) {
  std::vector<BuildingElement> out;
  for (const GlobalRecord& record : records) {
    // A score of exactly 80 is kept and 79 is dropped, so positions in the result need not match
    // those in `records`.
    if (record.score < kMinGlobalObjectScore) continue;
    BuildingElement e;
    e.ifc_type = ifc_class_text(ifc_class_for_global_class(record.class_name));
    // This tests presence, not value: an id of 0 still gives "Door-0" and "0".
    if (record.element_id) {
      e.name = fmt::format("{}-{}", record.class_name, *record.element_id);
      e.type_guid = std::to_string(*record.element_id);
    } else {
      // `type_guid` stays unset here, and two such records of one class get the same name.
      e.name = fmt::format("{}-unnamed", record.class_name);
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace quelmar
