/*
 * Turns a category name into an IFC class name by a binary search over a table built at compile
 * time. The rows are written grouped by class, a constant expression sorts them by name, and a
 * static assertion then rejects a repeated name before the lookup can use the table. At run time
 * the lookup only reads constant data, so it allocates nothing and can be called from several
 * threads at once. The views it returns point at string literals and stay valid for the whole
 * program.
 */
#include "quelmar/ifc/category_ifc_class.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quelmar {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Classes that several rows share are named here; the four that a single row uses (door, window,
// footing, covering) are spelled out in that row. With these fourteen that makes 18 classes, a
// number the test checks.
constexpr std::string_view wall = "IFCWALL";
constexpr std::string_view slab = "IFCSLAB";
constexpr std::string_view roof = "IFCROOF";
constexpr std::string_view column = "IFCCOLUMN";
constexpr std::string_view beam = "IFCBEAM";
constexpr std::string_view stair = "IFCSTAIR";
constexpr std::string_view railing = "IFCRAILING";
constexpr std::string_view curtain_wall = "IFCCURTAINWALL";
constexpr std::string_view furnishing = "IFCFURNISHINGELEMENT";
constexpr std::string_view light = "IFCLIGHTFIXTURE";
constexpr std::string_view terminal = "IFCFLOWTERMINAL";
constexpr std::string_view segment = "IFCFLOWSEGMENT";
constexpr std::string_view appliance = "IFCELECTRICAPPLIANCE";
constexpr std::string_view proxy = "IFCBUILDINGELEMENTPROXY";

// Sorted by name for a binary search. Ramps, topography, reinforcement and the
// other categories without an IFC class of their own become proxies; the
// table never yields a grid, member, opening, space or ramp class.
constexpr auto rows = [] {
  // The size must follow the number of rows. One row too many does not compile, while one too few
  // leaves an empty pair at the end, which sorts first and would make the empty name a match.
  std::array<Row, 86> r{{
      {"OST_Walls", wall},
      {"OST_StackedWalls", wall},
      {"OST_Reveals", wall},
      {"OST_Cornices", wall},
      {"OST_Floors", slab},
      {"OST_EdgeSlab", slab},
      {"OST_Toposolid", slab},
      {"OST_Roofs", roof},
      {"OST_RoofSoffit", roof},
      {"OST_Fascia", roof},
      {"OST_Gutter", roof},
      {"OST_Doors", "IFCDOOR"},
      {"OST_Windows", "IFCWINDOW"},
      {"OST_Columns", column},
      {"OST_StructuralColumns", column},
      {"OST_StructuralFraming", beam},
      {"OST_StructuralTruss", beam},
      {"OST_StructuralStiffener", beam},
      {"OST_StructuralFoundation", "IFCFOOTING"},
      {"OST_Stairs", stair},
      {"OST_StairsRuns", stair},
      {"OST_StairsLandings", stair},
      {"OST_StairsSupports", stair},
      {"OST_StairsRailing", railing},
      {"OST_StairsRailingBaluster", railing},
      {"OST_RailingHandRail", railing},
      {"OST_RailingTopRail", railing},
      {"OST_RailingSupport", railing},
      {"OST_RailingTermination", railing},
      {"OST_Ceilings", "IFCCOVERING"},
      {"OST_CurtaSystem", curtain_wall},
      {"OST_CurtainWallPanels", curtain_wall},
      {"OST_CurtainWallMullions", curtain_wall},
      {"OST_Furniture", furnishing},
      {"OST_FurnitureSystems", furnishing},
      {"OST_Casework", furnishing},
      {"OST_LightingFixtures", light},
      {"OST_LightingDevices", light},
      {"OST_PlumbingFixtures", terminal},
      {"OST_MechanicalEquipment", terminal},
      {"OST_DuctTerminal", terminal},
      {"OST_Sprinklers", terminal},
      {"OST_DuctCurves", segment},
      {"OST_FlexDuctCurves", segment},
      {"OST_DuctFitting", segment},
      {"OST_DuctAccessory", segment},
      {"OST_DuctInsulations", segment},
      {"OST_PipeCurves", segment},
      {"OST_FlexPipeCurves", segment},
      {"OST_PipeFitting", segment},
      {"OST_PipeAccessory", segment},
      {"OST_PipeInsulations", segment},
      {"OST_Conduit", segment},
      {"OST_ConduitFitting", segment},
      {"OST_CableTray", segment},
      {"OST_CableTrayFitting", segment},
      {"OST_ElectricalEquipment", appliance},
      {"OST_ElectricalFixtures", appliance},
      {"OST_CommunicationDevices", appliance},
      {"OST_DataDevices", appliance},
      {"OST_FireAlarmDevices", appliance},
      {"OST_NurseCallDevices", appliance},
      {"OST_SecurityDevices", appliance},
      {"OST_TelephoneDevices", appliance},
      {"OST_GenericModel", proxy},
      {"OST_Mass", proxy},
      {"OST_Site", proxy},
      {"OST_Parking", proxy},
      {"OST_Entourage", proxy},
      {"OST_Planting", proxy},
      {"OST_Roads", proxy},
      {"OST_Hardscape", proxy},
      {"OST_Topography", proxy},
      {"OST_Signage", proxy},
      {"OST_SpecialityEquipment", proxy},
      {"OST_FoodServiceEquipment", proxy},
      {"OST_MedicalEquipment", proxy},
      {"OST_VerticalCirculation", proxy},
      {"OST_TemporaryStructure", proxy},
      {"OST_StructConnections", proxy},
      {"OST_Rebar", proxy},
      {"OST_AreaRein", proxy},
      {"OST_PathRein", proxy},
      {"OST_FabricReinforcement", proxy},
      {"OST_Parts", proxy},
      {"OST_Ramps", proxy},
  }};
  // Pairs compare by name first, so this gives the order the lookup's search relies on, and a new
  // row may be added anywhere in the list.
  std::sort(r.begin(), r.end());
  return r;
}();

// Comparing neighbours is enough because the rows are sorted: equal names lie side by side even
// when their classes differ.
static_assert(std::adjacent_find(rows.begin(), rows.end(),
                                 [](const Row& a, const Row& b) { return a.first == b.first; }) ==
                  rows.end(),
              "every category name is listed once");

}  // namespace

std::optional<std::string_view> ifc_class_for_category(std::string_view category_name) {
  const auto it =
      std::lower_bound(rows.begin(), rows.end(), category_name,
                       [](const Row& row, std::string_view name) { return row.first < name; });
  // The search stops at the first name not less than the one asked for, which need not be equal.
  // "OST_Wall" stops at "OST_Walls" and is refused here, while "ost_walls" sorts after every row
  // and gives the end, which must be tested before it is read.
  if (it == rows.end() || it->first != category_name) return std::nullopt;
  return it->second;
}

}  // namespace quelmar
