/*
 * Gathers the present axis of each wall that the file should hold differently from model.base. The
 * journal is checked first, so a session with no copy or wall edit costs no comparison.
 */
#include "src/model/saved_wall_axes.hpp"

#include <algorithm>
#include <variant>

namespace dorvek {

std::map<ElementId, std::array<Point3d, 2>> wall_axes_to_save(const Model& model) {
  std::map<ElementId, std::array<Point3d, 2>> out;
  const bool walls_placed =
      std::any_of(model.journal.begin(), model.journal.end(), [](const EditCommand& c) {
        return std::holds_alternative<edit::Copy>(c) ||
               std::holds_alternative<edit::ModifyWall>(c) ||
               std::holds_alternative<edit::CopyWall>(c);
      });
  if (!walls_placed) return out;
  for (const auto& [id, element] : model.elements) {
    if (!element.wall_line) continue;
    const WallLine& line = *element.wall_line;
    // Stays null when there is no base or the base lacks this id, so a wall created in the session
    // is always listed.
    const Element* read = nullptr;
    if (model.base)
      if (const auto found = model.base->find(id); found != model.base->end())
        read = &found->second;
    // Only where the file holds another axis than it was read with.
    if (read != nullptr && read->wall_line && read->wall_line->start == line.start &&
        read->wall_line->end == line.end)
      continue;
    out.emplace(id, std::array<Point3d, 2>{line.start, line.end});
  }
  return out;
}

}  // namespace dorvek
