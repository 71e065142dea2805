/*
 * Drives export_model_ifc with recording steps in place of the real writers, then checks which
 * writer ran and what it was handed. An editor model and a building model with the same three
 * element ids feed the tests. All three elements point at one mesh, and cleaned layers are
 * supplied for the third. Two tests take the unchanged road, each with the meshes stored in a
 * different place; the last one alters the state to force the other road.
 */
#include "src/export/ifc/export_model_ifc.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

// The ElementId value is the only thing in the entity that ties it to one element of the editor
// model.
quelmar::BuildingElement element_with_id(std::int64_t id) {
  quelmar::BuildingElement e;
  e.ifc_type = "IFCWALL";
  e.name = "W";
  e.property_set = quelmar::PropertySet{"Pset", {{"ElementId", quelmar::IntegerValue{id}}}};
  return e;
}

// The steps capture this, so the recorder must outlive them. The options are copied because they
// are a local of export_model_ifc, while written is a bare pointer, good only as long as the state
// holds the model.
struct Recorder {
  std::string writer;
  IfcExportOptions options;
  const quelmar::IfcModel* written = nullptr;

  IfcExportSteps steps() {
    IfcExportSteps s;
    s.export_context = [](const Model&) { return IfcExportContext{42, std::nullopt}; };
    s.write_ifc4 = [this](const Model&, const IfcExportContext& c) {
      writer = "ifc4";
      EXPECT_EQ(c.identity_hash, 42u);
      return std::string("ISO-10303-21;\nEND-ISO-10303-21;\n");
    };
    s.wall_layer_solids = [](const Model&) {
      std::unordered_map<std::int64_t, WallLayerMesh> walls;
      walls[30] = {Mesh{{0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2}, {}}, {}};
      return walls;
    };
    s.write_ifc_step = [this](const quelmar::IfcModel& m, const IfcExportOptions& o) {
      writer = "step";
      options = o;
      written = &m;
      return std::string("ISO-10303-21;\nEND-ISO-10303-21;\n");
    };
    return s;
  }
};

// catalog.geometry stays unset, so mesh index 0 resolves through the catalogue list.
Model model_with_meshes() {
  Model m;
  m.catalog.meshes.push_back(Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}});
  // Two elements on one mesh; the wall also has model meshes but cleaned
  // layers win.
  m.elements[10] = Element{10, {MeshPlacement{0, {}}}};
  m.elements[20] = Element{20, {MeshPlacement{0, {}}}};
  m.elements[30] = Element{30, {MeshPlacement{0, {}}}};
  return m;
}

IfcExportState unchanged_state() {
  auto ifc = std::make_shared<quelmar::IfcModel>();
  // The project takes position 0, so elements 10, 20 and 30 sit at positions 1, 2 and 3, the keys
  // the tests look up in the overrides.
  ifc->entities = {quelmar::Project{}, element_with_id(10), element_with_id(20),
                   element_with_id(30)};
  IfcExportState state;
  state.ifc = ifc;
  return state;
}

TEST(ExportModelIfc, AnUnchangedModelGoesThroughTheStepWriterWithTheEditorsGeometry) {
  Recorder r;
  const IfcExportState state = unchanged_state();
  const std::string text = export_model_ifc(model_with_meshes(), state, r.steps());
  EXPECT_TRUE(text.ends_with("END-ISO-10303-21;\n"));
  ASSERT_EQ(r.writer, "step");
  EXPECT_EQ(r.written, state.ifc.get());  // the stored model itself, not a copy
  EXPECT_EQ(r.options.identity_hash, 42u);
  ASSERT_EQ(r.options.geometry.meshes.size(), 2u);  // the shared mesh once, the wall layers
  const auto& o = r.options.geometry.overrides;
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o.at(1).at(0).mesh, 0u);
  EXPECT_EQ(o.at(2).at(0).mesh, 0u);
  // Element 30's own part points at mesh 0, so mesh 1 here shows that the layers from
  // wall_layer_solids took its place.
  ASSERT_EQ(o.at(3).size(), 1u);
  EXPECT_EQ(o.at(3).at(0).mesh, 1u);
}

// A model opened from a file holds its meshes in the document's geometry,
// which its elements' parts index; the older catalogue list is empty there.
TEST(ExportModelIfc, AnOpenedModelsElementsTakeTheirMeshesFromTheDocumentsGeometry) {
  Model m = model_with_meshes();
  // With this list empty, index 0 is out of its range, so the meshes of elements 10 and 20 can
  // come only from the geometry set below.
  m.catalog.meshes.clear();
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.indices = {0, 1, 2};
  geometry->meshes.push_back(mesh);
  m.catalog.geometry = geometry;
  Recorder r;
  export_model_ifc(m, unchanged_state(), r.steps());
  ASSERT_EQ(r.options.geometry.meshes.size(), 2u);  // the document's mesh once, the wall layers
  const auto& o = r.options.geometry.overrides;
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o.at(1).at(0).mesh, 0u);
  EXPECT_EQ(o.at(2).at(0).mesh, 0u);
}

// Each case starts from a fresh unchanged state and makes a single change, so that change alone
// must be enough to pick the writer.
TEST(ExportModelIfc, AnyChangeOrNoBuildingModelGoesThroughTheEditorsWriter) {
  struct Case {
    const char* name;
    void (*change)(IfcExportState&);
  };
  const Case cases[] = {
      {"an element added", [](IfcExportState& s) { s.has_added_elements = true; }},
      {"one journal entry", [](IfcExportState& s) { s.has_journal = true; }},
      {"an element deleted", [](IfcExportState& s) { s.has_suppressed = true; }},
      {"a wall locked to a grid", [](IfcExportState& s) { s.has_wall_grid_locks = true; }},
      {"a building model without entities",
       [](IfcExportState& s) { s.ifc = std::make_shared<quelmar::IfcModel>(); }},
      {"no building model", [](IfcExportState& s) { s.ifc.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    IfcExportState state = unchanged_state();
    c.change(state);
    export_model_ifc(model_with_meshes(), state, r.steps());
    EXPECT_EQ(r.writer, "ifc4");
  }
}

}  // namespace
}  // namespace dorvek
