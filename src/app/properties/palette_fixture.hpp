#pragma once

// A small model for the palette's tests: two levels, two plain box walls of
// a named layered type (whose heights the model's wall edit takes), a door
// and a saved 3D view.
// Header-only, for the screen tests and the benchmark alike.

#include <memory>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

inline constexpr ElementId kFixtureWall = 400;
inline constexpr ElementId kFixtureSecondWall = 401;
inline constexpr ElementId kFixtureDoor = 402;
inline constexpr ElementId kFixtureWallType = 500;

inline Element fixture_wall(ElementId id, double x0, double height_ft) {
  Element wall;
  wall.id = id;
  wall.ifc = "IFCWALL";
  wall.name = "Стена";
  wall.level = 311;
  wall.type_id = kFixtureWallType;
  wall.wall_line =
      WallLine{{x0, 0, 0}, {x0 + 9.842519685039370, 0, 0}, height_ft, 0.820209973753281};
  wall.lo = {x0, -0.41, 0};
  wall.hi = {x0 + 9.84, 0.41, height_ft};
  wall.params = {{-1001108, ParamValue{ParamValue::Double{0.0}}},
                 {-1001007, ParamValue{ParamValue::Int{1}}},
                 {-1001006, ParamValue{ParamValue::Int{1}}},
                 {-1010106, ParamValue{ParamValue::Text{"Фасад"}}}};
  return wall;
}

inline Model palette_fixture_model() {
  Model m;
  m.name = "Фрагмент";
  m.original_name = m.name;  // as a loaded model has it: an undo names the model from it
  m.rvt_version = 2023;
  m.document_kind = "rvt";
  m.levels = {{311, "Уровень 1", 0.0}, {9946, "Уровень 2", 9.842519685039370}};
  m.elements[kFixtureWall] = fixture_wall(kFixtureWall, 0, 9.842519685039370);
  m.elements[kFixtureSecondWall] = fixture_wall(kFixtureSecondWall, 12, 9.842519685039370);
  Element door;
  door.id = kFixtureDoor;
  door.ifc = "IFCDOOR";
  door.name = "Дверь";
  door.level = 311;
  door.type_id = 600;
  door.insert = std::array<double, 4>{3, 0, 0, 1.5707963267948966};
  door.lo = {2.5, -0.4, 0};
  door.hi = {5.5, 0.4, 6.9};
  door.params = {{-1001203, ParamValue{ParamValue::Text{"Д-1"}}}};
  m.elements[kFixtureDoor] = door;
  m.names[kFixtureWallType] = "Наружная 250";
  m.names[600] = "ДГ 21-9";
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->classes[kFixtureWall] = "SWall";
  geometry->classes[kFixtureSecondWall] = "SWall";
  geometry->classes[kFixtureDoor] = "FamilyInstance";
  geometry->names[501] = "Базовая стена";
  geometry->type_family[kFixtureWallType] = 501;
  geometry->phases = {{86961, "Существующие"}, {86962, "Новая конструкция"}};
  // The wall type's layers: 12.5 mm board, a 200 mm core, 12.5 mm board.
  quelmar::CompoundTypeInfo layers;
  layers.wall_function = 1;
  for (const double mm : {12.5, 200.0, 12.5})
    layers.layers.push_back({mm / 304.8, mm == 200.0 ? 1 : 4, -1, false});
  layers.core_layer_range = std::pair<std::uint64_t, std::uint64_t>{1, 2};
  geometry->compound_types[kFixtureWallType] = layers;
  // Each wall's solid is the plain box of its line, as a wall without joins
  // or cut-outs reads from a file.
  for (const ElementId id : {kFixtureWall, kFixtureSecondWall}) {
    Element& wall = m.elements.at(id);
    const WallLine& line = *wall.wall_line;
    wall.parts = {MeshPlacement{static_cast<std::uint32_t>(geometry->meshes.size())}};
    geometry->meshes.push_back(
        straight_wall_box_mesh({line.start[0], line.start[1]}, {line.end[0], line.end[1]},
                               line.start[2], line.height, line.thickness, quelmar::kNoMaterial));
  }
  m.catalog.geometry = geometry;
  View3DDef saved;
  saved.id = 700;
  saved.name = "{3D — фасад}";
  m.views_3d.push_back(saved);
  return m;
}

}  // namespace dorvek::test
