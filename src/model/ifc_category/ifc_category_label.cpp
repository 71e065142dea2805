/*
 * Maps an IFC class name to a Russian group label and, separately, to a Revit category number. The
 * two look-ups share no data and match differently: labels are chosen by a chain of prefix and
 * whole-name tests after the leading "IFC" is stripped, while numbers come from a table of full
 * names. A class added to one is therefore not known to the other. Both fall back to a
 * generic-model answer for names they do not list.
 */
#include "src/model/ifc_category/ifc_category_label.hpp"

#include <initializer_list>

namespace dorvek {
namespace {

bool is_one_of(std::string_view c, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (c == n) return true;
  return false;
}

bool starts_with_one_of(std::string_view c, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (c.starts_with(p)) return true;
  return false;
}

}  // namespace

std::string_view category_label_for_ifc_class(std::string_view ifc_class) {
  // Only the view is shortened, the caller's text stays as it is. "IFCWALL", "WALL" and
  // "IFCIFCWALL" all end up as "WALL", whereas "IfcWall" is not stripped and falls through to the
  // last return.
  std::string_view c = ifc_class;
  while (c.starts_with("IFC")) c.remove_prefix(3);
  // The prefix test also takes in "WALLSTANDARDCASE". "CURTAINWALL" does not begin with "WALL", so
  // it still reaches its own test below.
  if (c.starts_with("WALL")) return "Стены";
  if (c.starts_with("CURTAINWALL")) return "Витражи";
  if (is_one_of(c, {"DOOR", "DOORSTANDARDCASE"})) return "Двери";
  if (is_one_of(c, {"WINDOW", "WINDOWSTANDARDCASE"})) return "Окна";
  if (c.starts_with("SLAB")) return "Перекрытия";
  if (c == "COVERING") return "Потолки";
  if (c.starts_with("COLUMN")) return "Колонны";
  if (c == "ROOF") return "Крыши";
  if (c.starts_with("BEAM")) return "Балки";
  if (is_one_of(c, {"RAMP", "RAMPFLIGHT"})) return "Пандусы";
  if (is_one_of(c, {"PILE", "FOOTING"})) return "Фундаменты";
  // Matched whole, so each variant has to be listed: without its own entry "STAIRFLIGHT" would be
  // labelled a generic model.
  if (is_one_of(c, {"STAIR", "STAIRFLIGHT"})) return "Лестницы";
  if (is_one_of(c, {"PLATE", "MEMBER"})) return "Панели и импосты";
  if (c == "SPACE") return "Помещения";
  if (c == "RAILING") return "Ограждения";
  if (is_one_of(c, {"FASTENER", "MECHANICALFASTENER", "ELEMENTASSEMBLY"}))
    return "Соединения конструкций";
  if (c == "PLANTING") return "Озеленение";
  if (is_one_of(c, {"FURNITURE", "FURNISHINGELEMENT"})) return "Мебель";
  if (c == "LIGHTFIXTURE") return "Осветительные приборы";
  if (is_one_of(c, {"REINFORCINGBAR", "REINFORCINGMESH"})) return "Арматура";
  if (c == "BUILDINGELEMENTPART") return "Сборные элементы";
  // Prefixes cover whole families here, for example "DUCTSEGMENT" and "DUCTFITTING" through
  // "DUCT".
  if (starts_with_one_of(c, {"FLOW", "DISTRIBUTION", "DUCT", "PIPE", "CABLECARRIER", "CONDUIT"}))
    return "Инженерные системы";
  // Reached by an empty name and by a bare "IFC", which stripping leaves empty.
  if (c.empty()) return "Прочее";
  if (is_one_of(c, {"GEOGRAPHICELEMENT", "SITE"})) return "Топография";
  return "Обобщённые модели";
}

}  // namespace dorvek

namespace dorvek {

// Scans the table for the full name, "IFC" included. So "IFCWALLSTANDARDCASE" gets the wall label
// above but the generic category here.
std::int64_t ifc_class_to_category(std::string_view ifc_class) {
  struct Row {
    std::string_view ifc_class;
    std::int64_t category;
  };
  // Several classes may share one number, as "IFCPILE" and "IFCFOOTING" do, so a category cannot
  // be turned back into a class. Names are unique, so the order of rows does not affect the
  // result.
  static constexpr Row kRows[] = {
      {"IFCBEAM", -2001320},
      {"IFCWALL", -2000011},
      {"IFCCURTAINWALL", -2000011},
      {"IFCSLAB", -2000032},
      {"IFCROOF", -2000035},
      {"IFCDOOR", -2000023},
      {"IFCWINDOW", -2000014},
      {"IFCPILE", -2001300},
      {"IFCFOOTING", -2001300},
      {"IFCRAMP", -2000180},
      {"IFCSITE", -2001340},
      {"IFCSTAIR", -2000120},
      {"IFCSTAIRFLIGHT", -2000120},
      {"IFCRAILING", -2000126},
      {"IFCCOLUMN", -2001330},
      {"IFCMEMBER", -2000171},
      {"IFCCOVERING", -2000038},
      {"IFCPLANTING", -2001360},
      {"IFCFURNITURE", -2000080},
      {"IFCFURNISHINGELEMENT", -2000080},
      {"IFCPLATE", -2009030},
      {"IFCFASTENER", -2009030},
      {"IFCMECHANICALFASTENER", -2009030},
      {"IFCELEMENTASSEMBLY", -2009030},
      {"IFCDUCTSEGMENT", -2008000},
      {"IFCDUCTFITTING", -2008010},
      {"IFCAIRTERMINAL", -2008013},
      {"IFCPIPESEGMENT", -2008044},
      {"IFCPIPEFITTING", -2008049},
      {"IFCCABLECARRIERSEGMENT", -2008130},
      {"IFCFLOWSEGMENT", -2001140},
      {"IFCDISTRIBUTIONELEMENT", -2001140},
      {"IFCLIGHTFIXTURE", -2001120},
      {"IFCSANITARYTERMINAL", -2001160},
      {"IFCREINFORCINGBAR", -2009000},
      {"IFCREINFORCINGMESH", -2009016},
      {"IFCBUILDINGELEMENTPART", -2000269},
  };
  for (const Row& row : kRows)
    if (row.ifc_class == ifc_class) return row.category;
  return -2000151;  // OST_GenericModel
}

}  // namespace dorvek
