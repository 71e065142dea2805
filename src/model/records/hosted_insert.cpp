#include "src/model/records/hosted_insert.hpp"

#include <array>

namespace dorvek {

bool is_hosted_insert(const InsertFacts& element, std::int64_t wall_id) {
  constexpr std::array<std::string_view, 4> kInsertClasses = {
      "IFCDOOR", "IFCWINDOW", "IFCDOORSTANDARDCASE", "IFCWINDOWSTANDARDCASE"};
  bool insert_class = false;
  for (std::string_view c : kInsertClasses) insert_class = insert_class || element.ifc_class == c;
  // A nested insert (in a curtain panel or another family) belongs to its
  // super instance, not to the wall.
  return insert_class && !element.super_instance && element.host == wall_id;
}

}  // namespace dorvek
