#pragma once

// A small hand-made model for the edit tests: two levels, a movable
// instance (10, pinnable), a plain box wall (20) standing on level 1, and a
// model digest that also covers the state edits derive from the journal.

#include <map>
#include <memory>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"
#include "src/model/model_test_support.hpp"

namespace dorvek::test {

inline Model small_model() {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  // Mesh 0: a 1 ft cube for the instance; mesh 1: the wall's box, 10 ft
  // along x, 0.5 ft thick, 9 ft high, centred on y = 0.
  geometry->meshes.push_back(straight_wall_box_mesh({0, 0.5}, {1, 0.5}, 0, 1, 1, 7));
  geometry->meshes.push_back(straight_wall_box_mesh({0, 0}, {10, 0}, 0, 9, 0.5, 8));
  geometry->classes[10] = "FamilyInstance";
  geometry->classes[20] = "SWall";
  geometry->infos[10].pinned = false;
  geometry->infos[20].pinned = false;
  geometry->infos[20].wall_axis = std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {10, 0, 0}}};
  geometry->infos[20].native_wall_isolated = true;
  geometry->names[1] = "Level 1";
  geometry->names[2] = "Level 2";
  geometry->types = {100, 101};

  Model m;
  m.mesh_boxes = std::make_shared<std::vector<MeshBox>>(compute_mesh_boxes(geometry->meshes));
  m.base_meshes = geometry->meshes.size();
  m.catalog.geometry = geometry;
  m.levels = {{1, "Level 1", 0.0}, {2, "Level 2", 10.0}};

  std::map<ElementId, Element> base;
  Element instance(10, {MeshPlacement{0, {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 0}}});
  instance.ifc = "IFCFURNISHINGELEMENT";
  instance.insert = std::array<double, 4>{5, 5, 0, 0};
  instance.type_id = 100;
  instance.level = 1;
  Element wall(20, {MeshPlacement{1}});
  wall.ifc = "IFCWALLSTANDARDCASE";
  wall.level = 1;
  wall.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 9, 0.5};
  wall.params = {{kWallBaseOffsetParam, ParamValue{ParamValue::Double{0}}}};
  for (Element* e : {&instance, &wall}) {
    std::tie(e->lo, e->hi) = element_bounds_from_parts(e->parts, *m.mesh_boxes);
    base.emplace(e->id, *e);
  }
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  m.elements = base;
  m.name = m.original_name = "small";
  m.rvt_version = 2023;
  m.document_kind = "rvt";
  return m;
}

// The meshes edits appended (rebuilt walls, authored elements) stand for
// their content: edits made one by one and the regeneration lay them out in
// other orders (authored meshes come after the journal's there).
inline std::uint64_t appended_mesh_key(const Model& m, std::uint32_t index) {
  const quelmar::GeometryMesh* mesh = index < m.base_meshes ? nullptr : m.mesh(index);
  if (mesh == nullptr) return index;
  std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
  auto mix = [&](const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      h ^= static_cast<const std::uint8_t*>(data)[i];
      h *= 0x100000001b3u;
    }
  };
  mix(mesh->positions.data(), mesh->positions.size() * sizeof(float));
  mix(mesh->indices.data(), mesh->indices.size() * sizeof(std::uint32_t));
  return h | (std::uint64_t{1} << 63);
}

// The document digest plus what edits change beside the elements.
inline std::string edit_digest(const Model& m) {
  DigestWriter w;
  w.set_mesh_key([&m](std::uint32_t index) { return appended_mesh_key(m, index); });
  add_model(w, m);
  std::vector<ElementId> pins(m.pinned.begin(), m.pinned.end());
  std::sort(pins.begin(), pins.end());
  w.add(pins);
  // Authored elements stay in `suppressed` once undone or removed (their ids
  // are never handed out again): the document's hidden elements count.
  std::vector<ElementId> hidden;
  for (ElementId id : m.suppressed)
    if (!is_authored_element_id(id)) hidden.push_back(id);
  w.add(hidden);
  w.add(m.next_temp);
  w.add(std::vector<ElementId>(m.ungrouped_ids.begin(), m.ungrouped_ids.end()));
  std::vector<ElementId> placed_groups;
  for (const auto& [id, entry] : m.group_index) placed_groups.push_back(id);
  w.add(placed_groups);
  w.add(m.renamed.size());
  w.add(m.param_overrides.size());
  for (const auto& [key, value] : m.param_overrides) {
    w.add(key.first);
    w.add(key.second);
    w.add(value);
  }
  w.add(m.floor_offsets.size());
  for (const auto& [id, offset] : m.floor_offsets) {
    w.add(id);
    w.add(offset);
  }
  return w.finish();
}

// Wall 20 of the small model as a wall an earlier save wrote with a door,
// opened again: its layout record (the wall's axis, 0.5 ft thick and 9 ft
// high, a door from 2 to 5 ft along it) names document element 10, made a
// door, as the door that fills it. Without `with_line` the wall has no
// line of its own, as the reader gives a wall saved with openings.
inline void make_saved_wall_with_door(Model& m, bool with_line = true) {
  auto base = *m.base;
  base.at(10).ifc = "IFCDOOR";
  if (!with_line) base.at(20).wall_line.reset();
  m.base = std::make_shared<const std::map<ElementId, Element>>(std::move(base));
  WallLayoutRecord record;
  record.layout.axis = {{{0, 0, 0}, {10, 0, 0}}};
  record.layout.thickness = 0.5;
  record.layout.height = 9;
  record.layout.openings = {WallOpening{2, 5, 0, 7, true, false, false, 10}};
  record.opening_count = 1;
  record.from_record = true;
  m.wall_bases[20] = record;
  // As an opened file is: built from its document and its layouts.
  m.regenerate_wall_geometry();
}

}  // namespace dorvek::test
