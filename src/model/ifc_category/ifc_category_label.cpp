#include "src/model/ifc_category_label.hpp"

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
  std::string_view c = ifc_class;
  while (c.starts_with("IFC")) c.remove_prefix(3);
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
  if (starts_with_one_of(c, {"FLOW", "DISTRIBUTION", "DUCT", "PIPE", "CABLECARRIER", "CONDUIT"}))
    return "Инженерные системы";
  if (c.empty()) return "Прочее";
  if (is_one_of(c, {"GEOGRAPHICELEMENT", "SITE"})) return "Топография";
  return "Обобщённые модели";
}

}  // namespace dorvek
