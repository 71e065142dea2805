// The geometry check of a carried instance on a small hand-made model: each
// reading that can differ is named, and ids the caller mapped are read
// through the map.

#include "quelmar/journal/carried_instance_geometry.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Element 500 of type 70 on level 9, at (3, 4, 0) turned 0.5, one placed
// triangle.
ModelGeometry one_instance(std::int64_t id) {
  // Only the keys depend on the id, so models built under two ids read alike until a case changes
  // one of them.
  ModelGeometry g;
  g.types = {70};
  g.names[70] = "Колонна 300";
  g.infos[id].refs = {{"m_symbolId", 70}};
  g.infos[id].level = 9;
  g.movable[id] = {3, 4, 0, 0.5};
  GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.indices = {0, 1, 2};
  g.meshes.push_back(mesh);
  MeshInstance placed;
  placed.transform.origin = {3, 4, 0};
  g.instances[id] = {placed};
  return g;
}

TEST(CarriedInstanceGeometry, NamesWhatReadsOtherwise) {
  const ModelGeometry source = one_instance(500);
  struct Case {
    const char* what;
    std::function<void(ModelGeometry&)> change;
    std::map<std::int64_t, std::int64_t> id_map;
    std::string expected;
  };
  // With the level mapped, the source's 9 becomes 11 and equals the target's 11; under the same
  // map a target left at 9 differs. The move of 1e-6 is a thousand times the tolerance. Clearing
  // the meshes leaves the instance in place, so the counts still agree at one and the failed index
  // lookup gives "mesh 0", whereas erasing the instance leaves counts of one and zero, hence
  // "meshes".
  const Case cases[] = {
      {"the same", [](ModelGeometry&) {}, {}, ""},
      {"another type", [](ModelGeometry& g) { g.infos[600].refs = {}; }, {}, "type"},
      {"another level", [](ModelGeometry& g) { g.infos[600].level = 11; }, {}, "level"},
      {"the level mapped", [](ModelGeometry& g) { g.infos[600].level = 11; }, {{9, 11}}, ""},
      {"mapped, but not there", [](ModelGeometry&) {}, {{9, 11}}, "level"},
      {"moved", [](ModelGeometry& g) { g.movable[600][1] += 1e-6; }, {}, "placement"},
      {"not movable", [](ModelGeometry& g) { g.movable.erase(600); }, {}, "placement"},
      {"no meshes", [](ModelGeometry& g) { g.instances.erase(600); }, {}, "meshes"},
      {"another shape", [](ModelGeometry& g) { g.meshes[0].positions[3] = 2; }, {}, "mesh 0"},
      {"elsewhere",
       [](ModelGeometry& g) { g.instances[600][0].transform.origin[0] = 5; },
       {},
       "mesh 0"},
      {"a mesh it lacks", [](ModelGeometry& g) { g.meshes.clear(); }, {}, "mesh 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh target for each case keeps one case's change from reaching the next.
    ModelGeometry target = one_instance(600);
    c.change(target);
    EXPECT_EQ(carried_instance_difference(source, 500, target, 600, c.id_map), c.expected);
  }
}

}  // namespace
}  // namespace quelmar
