// Rebuilding the current state from the document as read and the journal.

#include <cmath>
#include <span>
#include <unordered_set>
#include <utility>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/drafted_walls.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/element_build.hpp"
#include "src/model/element_id_sets.hpp"
#include "src/model/temp_element_ids.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kFloorHeightAboveLevelParam = -1001951;  // FLOOR_HEIGHTABOVELEVEL_PARAM

void add_custom_elements(Model& model, std::map<ElementId, Element>& next, SpareMeshes& spares) {
  for (const CustomElementEntry& entry : model.custom_elements) {
    const Element& element = entry.element;
    if (model.suppressed.contains(element.id)) continue;
    const std::uint32_t index =
        append_authored_mesh(model, element.id, entry.mesh, entry.colour, &spares);
    Element copy = element;
    MeshPlacement part{index};
    if (!element.parts.empty()) part.transform = element.parts.front().transform;
    copy.parts = {part};
    std::tie(copy.lo, copy.hi) = element_bounds_from_parts(copy.parts, *model.mesh_boxes);
    next.insert_or_assign(copy.id, std::move(copy));
  }
}

void apply_floor_offsets(const Model& model, std::map<ElementId, Element>& next) {
  if (!model.base) return;
  for (const auto& [floor_id, offset] : model.floor_offsets) {
    const auto current = next.find(floor_id);
    const auto original = model.base->find(floor_id);
    if (current == next.end() || original == model.base->end()) continue;
    const ParamValue* stored = find_param(original->second, kFloorHeightAboveLevelParam);
    const auto* value = stored ? std::get_if<ParamValue::Double>(&stored->value) : nullptr;
    if (value == nullptr || !std::isfinite(value->value)) continue;
    apply_floor_offset(current->second, original->second, offset - value->value, offset);
  }
}

// Walls whose drafted openings were changed in the editor get their
// geometry from their layouts; the others keep the document's. A wall of
// the document is rebuilt before the journal replays (`document_walls`), so
// that whatever the journal does to it afterwards (a move, a copy) acts on
// the rebuilt wall, as it did when the command was first applied; a wall
// the session made is rebuilt once it exists.
void rebuild_drafted_walls(Model& model, std::map<ElementId, Element>& next, bool document_walls,
                           SpareMeshes& spares, std::span<const DraftedMeshNote> notes) {
  std::vector<DraftedWallRebuild> walls;
  for (const auto& [id, record] : model.wall_bases) {
    if (!record.changed()) continue;
    if ((model.base && model.base->contains(id)) != document_walls) continue;
    if (const auto wall = next.find(id); wall != next.end())
      walls.push_back({&record.layout, &wall->second});
  }
  rebuild_drafted_wall_meshes(model, walls, &spares, notes);
}

}  // namespace

void apply_floor_offset(Element& floor, const Element& original, double shift, double offset) {
  floor.parts = original.parts;
  for (MeshPlacement& part : floor.parts.edit()) part.transform[11] += shift;
  floor.lo = original.lo;
  floor.hi = original.hi;
  floor.lo[2] += shift;
  floor.hi[2] += shift;
  for (auto& [id, value] : floor.params.edit())
    if (id == kFloorHeightAboveLevelParam) value = ParamValue{ParamValue::Double{offset}};
}

void Model::regenerate_wall_geometry(std::optional<std::map<ElementId, Element>> start) {
  std::map<ElementId, Element> next =
      start ? std::move(*start) : (base ? *base : std::map<ElementId, Element>{});
  std::unordered_set<ElementId> pins;
  if (catalog.geometry) collect_pinned_ids_of_catalogue(next, *catalog.geometry, pins);
  // The meshes of the last regeneration lend their room to this one's, or
  // stand again as they are where their wall has not changed.
  SpareMeshes spares;
  truncate_catalog_meshes(*this, base_meshes, spares);
  const std::vector<DraftedMeshNote> notes = std::exchange(drafted_mesh_notes, {});
  param_overrides.clear();
  if (catalog.geometry)
    for (Level& level : levels)
      if (const std::string* name = quelmar::find_name(*catalog.geometry, level.id))
        level.name = *name;
  renamed.clear();
  for (const EditCommand& command : journal)
    if (const auto* rename = std::get_if<edit::Rename>(&command))
      set_element_name(*this, rename->element, rename->name);

  rebuild_drafted_walls(*this, next, true, spares, notes);

  // Copies get the ids they had when first applied to the document as read,
  // where `next_temp` starts at -1 too. A command that no longer applies is
  // inert: it keeps its place (one undo step per command) and its copy id,
  // so later copies keep theirs, and a save leaves it out.
  ElementId counter = kFirstTempElementId;
  inert_journal.clear();
  for (std::size_t i = 0; i < journal.size(); ++i) {
    const EditCommand& command = journal[i];
    if (const auto* pin = std::get_if<edit::SetPinned>(&command)) {
      if (pin->pinned)
        pins.insert(pin->element);
      else
        pins.erase(pin->element);
    }
    if (!rebuild_straight_wall(*this, next, command, counter)) {
      inert_journal.insert(i);
      if (std::holds_alternative<edit::Copy>(command) ||
          std::holds_alternative<edit::CopyWall>(command))
        take_temp_id(*this, counter);
    }
  }

  add_custom_elements(*this, next, spares);
  for (ElementId id : suppressed) next.erase(id);
  apply_floor_offsets(*this, next);
  rebuild_drafted_walls(*this, next, false, spares, notes);
  std::erase_if(pins, [&](ElementId id) { return !next.contains(id); });
  elements = std::move(next);
  pinned = std::move(pins);
  next_temp = counter;
  refresh_display_name(*this);
  ++revision;
}

}  // namespace dorvek
