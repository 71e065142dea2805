#include "src/model/template_walls.hpp"

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {
namespace {

constexpr int kTopRank = 2;

// 2: a plain box wall without joins; 1: a box wall joined only at its ends,
// not pinned nor tied to a family, group or design option (its copy drops
// the joins); 0: no template.
int template_rank(ElementId id, const Element& wall, const quelmar::ModelGeometry& catalog) {
  const quelmar::ElementInfo* found = quelmar::find_info(catalog, id);
  if (found == nullptr) return 0;
  const quelmar::ElementInfo& info = *found;
  // A curtain wall may stand alone and even be one box-shaped panel, yet a
  // copy of its record is no basic wall.
  if (info.native_wall_has_cutout || info.native_wall_tied || !info.native_wall_isolated) return 0;
  if (*info.native_wall_isolated) return is_plain_box_wall(wall, catalog) ? kTopRank : 0;
  if (info.native_wall_tied || info.pinned.value_or(false) || !info.wall_axis) return 0;
  return is_box_wall(wall, catalog, WallSolidEnds::Anywhere) ? 1 : 0;
}

}  // namespace

bool TemplateWallChoice::better(const Ranked& candidate, const Ranked& held) {
  return candidate.rank > held.rank || (candidate.rank == held.rank && candidate.id < held.id);
}

void TemplateWallChoice::offer(ElementId id, const Element& wall,
                               const quelmar::ModelGeometry& catalog) {
  if (!wall.wall_line) return;
  // Only a higher rank changes a choice: once the template and the wall's
  // type hold the top one, the wall's shape (a walk over all its vertices)
  // cannot matter. A large model is mostly copies of a few types.
  if (best_.rank == kTopRank) {
    if (!wall.type_id) return;
    if (const auto ranked = by_type_.find(*wall.type_id);
        ranked != by_type_.end() && ranked->second.rank == kTopRank)
      return;
  }
  const Ranked offered{template_rank(id, wall, catalog), id, wall.type_id};
  if (offered.rank == 0) return;
  if (offered.rank > best_.rank) best_ = offered;
  if (!wall.type_id) return;
  if (auto [held, added] = by_type_.try_emplace(*wall.type_id, offered);
      !added && offered.rank > held->second.rank)
    held->second = offered;
}

void TemplateWallChoice::merge(const TemplateWallChoice& other) {
  if (other.best_.rank > 0 && better(other.best_, best_)) best_ = other.best_;
  for (const auto& [type, ranked] : other.by_type_)
    if (auto [held, added] = by_type_.try_emplace(type, ranked);
        !added && better(ranked, held->second))
      held->second = ranked;
}

TemplateWalls TemplateWallChoice::result() const {
  TemplateWalls out;
  for (const auto& [type, ranked] : by_type_)
    out.by_type.emplace_hint(out.by_type.end(), type, ranked.id);
  if (best_.rank > 0) out.template_wall = best_.type ? out.by_type.at(*best_.type) : best_.id;
  return out;
}

TemplateWalls choose_template_walls(const std::map<ElementId, Element>& elements,
                                    const quelmar::ModelGeometry& catalog) {
  TemplateWallChoice choice;
  for (const auto& [id, element] : elements) choice.offer(id, element, catalog);
  return choice.result();
}

}  // namespace dorvek
