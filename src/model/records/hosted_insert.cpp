#include "src/model/records/hosted_insert.hpp"

#include <array>

namespace dorvek {

bool is_door_or_window_class(std::string_view ifc_class) {
  constexpr std::array<std::string_view, 4> kInsertClasses = {
      "IFCDOOR", "IFCWINDOW", "IFCDOORSTANDARDCASE", "IFCWINDOWSTANDARDCASE"};
  for (std::string_view c : kInsertClasses)
    if (ifc_class == c) return true;
  return false;
}

bool is_hosted_insert(const InsertFacts& element, std::int64_t wall_id) {
  // A nested insert (in a curtain panel or another family) belongs to its
  // super instance, not to the wall.
  return is_door_or_window_class(element.ifc_class) && !element.super_instance &&
         element.host == wall_id;
}

}  // namespace dorvek
