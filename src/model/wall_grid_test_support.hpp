#pragma once

// Hand-made models for the wall-to-grid lock tests: the walls given become
// what a saved Revit 2023 project holds for a wall a lock may take, a
// straight "SWall" box standing free of joins and dependents, each with a
// mesh of its own built from its line.

#include <initializer_list>
#include <memory>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

inline void make_walls_lockable(Model& m, std::initializer_list<ElementId> walls) {
  auto geometry = m.catalog.geometry ? std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry)
                                     : std::make_shared<quelmar::ModelGeometry>();
  for (ElementId id : walls) {
    Element& wall = m.elements.at(id);
    const WallLine& line = *wall.wall_line;
    wall.parts = {MeshPlacement{static_cast<std::uint32_t>(geometry->meshes.size())}};
    geometry->meshes.push_back(straight_wall_box_mesh({line.start[0], line.start[1]},
                                                      {line.end[0], line.end[1]}, line.start[2],
                                                      line.height, line.thickness, 8));
    geometry->classes[id] = "SWall";
    geometry->infos[id].pinned = false;
    geometry->infos[id].wall_axis = std::array<std::array<double, 3>, 2>{
        {{line.start[0], line.start[1], line.start[2]}, {line.end[0], line.end[1], line.end[2]}}};
    geometry->infos[id].native_wall_isolated = true;
  }
  m.mesh_boxes = std::make_shared<std::vector<MeshBox>>(compute_mesh_boxes(geometry->meshes));
  m.base_meshes = geometry->meshes.size();
  m.catalog.geometry = geometry;
  for (ElementId id : walls) {
    Element& wall = m.elements.at(id);
    std::tie(wall.lo, wall.hi) = element_bounds_from_parts(wall.parts, *m.mesh_boxes);
  }
  m.base = std::make_shared<const std::map<ElementId, Element>>(m.elements);
  m.document_kind = "rvt";
  if (!m.rvt_version) m.rvt_version = 2023;
}

// The file's record of the wall now holds joins (or another dependent).
inline void mark_wall_joined(Model& m, ElementId wall) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->infos[wall].native_wall_isolated = false;
  m.catalog.geometry = geometry;
}

}  // namespace dorvek::test
