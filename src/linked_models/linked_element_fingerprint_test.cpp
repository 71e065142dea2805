#include "src/linked_models/linked_element_fingerprint.hpp"

#include <functional>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using Bytes = std::vector<std::uint8_t>;

Element small_wall() {
  Element e;
  e.id = 77;
  e.name = "W";
  e.ifc = "IFCWALL";
  e.level = 5;
  e.params = {{3, ParamValue{ParamValue::Int{1}}}, {1, ParamValue{ParamValue::Text{"a"}}}};
  return e;
}

// The same bytes python3-msgpack packs for
// ['W', 'IFCWALL', 5, None, None, None, -2000011, True,
//  [[1, {'Text': 'a'}], [3, {'Int': 1}]]].
TEST(LinkedElementRecord, NineValuesWithParametersSortedById) {
  const Bytes expected{
      0x99,                                         // nine values
      0xA1, 'W',                                    // name
      0xA7, 'I',  'F',  'C',  'W',  'A', 'L', 'L',  // ifc
      0x05,                                         // level
      0xC0,                                         // no type
      0xC0,                                         // no insertion point
      0xC0,                                         // no wall line
      0xD2, 0xFF, 0xE1, 0x7B, 0x75,                 // category -2000011 (int 32)
      0xC3,                                         // pinned
      0x92,                                         // two parameters, by id
      0x92, 0x01, 0x81, 0xA4, 'T',  'e', 'x', 't', 0xA1,
      'a',  0x92, 0x03, 0x81, 0xA3, 'I', 'n', 't', 0x01,
  };
  EXPECT_EQ(encode_link_content_record(small_wall(), -2000011, true), expected);
}

TEST(LinkedElementRecord, InsertAndWallLineAsFixedArrays) {
  Element e;
  e.insert = std::array<double, 4>{1, 2, 3, 0};
  e.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 3, 0.5};
  const Bytes record = encode_link_content_record(e, std::nullopt, false);
  // name "", ifc "", level nil, type nil, then the insert.
  ASSERT_GE(record.size(), 6u);
  EXPECT_EQ((Bytes(record.begin(), record.begin() + 6)),
            (Bytes{0x99, 0xA0, 0xA0, 0xC0, 0xC0, 0x94}));
  // Four float64 of the insert, then 0x94 0x93 for the wall line's start.
  const std::size_t wall_line = 6 + 4 * 9;
  EXPECT_EQ(record[wall_line], 0x94);
  EXPECT_EQ(record[wall_line + 1], 0x93);
  // After the wall line: nil category, false pinned, no parameters.
  EXPECT_EQ((Bytes(record.end() - 3, record.end())), (Bytes{0xC0, 0xC2, 0x90}));
}

TEST(LinkedElementFingerprint, OrderOfParametersDoesNotCountPinnedDoes) {
  Element a = small_wall();
  Element b = small_wall();
  std::swap(b.params.edit()[0], b.params.edit()[1]);  // b holds its own: one list
  EXPECT_EQ(linked_element_fingerprint(a, 1, false), linked_element_fingerprint(b, 1, false));
  EXPECT_NE(linked_element_fingerprint(a, 1, false), linked_element_fingerprint(a, 1, true));
  // Equal ids keep their order: swapping them is a change.
  Element c = small_wall();
  c.params = {{1, ParamValue{ParamValue::Int{1}}}, {1, ParamValue{ParamValue::Int{2}}}};
  Element d = c;
  std::swap(d.params.edit()[0], d.params.edit()[1]);  // the first detaches d from c
  EXPECT_NE(linked_element_fingerprint(c, 1, false), linked_element_fingerprint(d, 1, false));
}

// A linked model whose wall the catalog files under walls, unpinned; a
// second element sits beside it so that a look-up by the wrong id shows.
struct LinkedModel {
  Model model;
  std::shared_ptr<quelmar::ModelGeometry> catalog = std::make_shared<quelmar::ModelGeometry>();
  LinkedModel() {
    model.catalog.geometry = catalog;
    model.elements[77] = small_wall();
    model.elements[78] = small_wall();
    model.elements[78].id = 78;
    catalog->element_categories = {{77, -2000011}, {78, -2000080}};
    model.pinned = {78};
  }
  ElementFingerprint wall() const {
    return linked_element_fingerprint(model, model.elements.at(77), linked_model_digests(model))
        .value();
  }
};

// Without parts and types the content digest is the digest of the record.
ElementFingerprint record_digest(std::optional<std::int64_t> category, bool pinned) {
  return sha256_of(encode_link_content_record(small_wall(), category, pinned));
}

TEST(LinkedElementFingerprint, TakesTheCatalogCategoryAndThePinOfTheLinkedModel) {
  const LinkedModel before;
  EXPECT_EQ(before.wall(), record_digest(-2000011, false));
  struct Case {
    std::string_view what;
    std::function<void(LinkedModel&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](LinkedModel&) {}, false},
      {"another element pinned", [](LinkedModel& m) { m.model.pinned.insert(79); }, false},
      {"category only", [](LinkedModel& m) { m.catalog->element_categories[77] = -2000080; }, true},
      {"category entry gone", [](LinkedModel& m) { m.catalog->element_categories.erase(77); },
       true},
      {"pinned only", [](LinkedModel& m) { m.model.pinned.insert(77); }, true},
  };
  for (const Case& c : cases) {
    LinkedModel after;
    c.change(after);
    EXPECT_EQ(after.wall() != before.wall(), c.changed) << c.what;
  }
  // Without a catalog the category is nil, as for an element it does not list.
  LinkedModel bare;
  bare.model.catalog.geometry.reset();
  EXPECT_EQ(bare.wall(), record_digest(std::nullopt, false));
}

// A triangle with one material run, as python3's struct and hashlib digest
// it: counts as u64, positions as f32, indices as u32, the run as u32, i64.
quelmar::GeometryMesh triangle() {
  quelmar::GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh.indices = {0, 1, 2};
  mesh.material_runs = {{0, 7}};
  return mesh;
}

TEST(LinkedPartDigests, MeshAndPlacementAsPythonDigestsThem) {
  const ElementFingerprint mesh{0xdc, 0x35, 0x01, 0x9e, 0x62, 0x74, 0x64, 0x16, 0x43, 0x93, 0x79,
                                0xab, 0x35, 0x92, 0xbd, 0xf0, 0x52, 0x3e, 0xf0, 0xb0, 0xcf, 0x93,
                                0x94, 0x40, 0x9a, 0xa0, 0x38, 0x38, 0xb5, 0xd0, 0x18, 0x88};
  EXPECT_EQ(mesh_content_digest(triangle()), mesh);
  quelmar::GeometryMesh other_normals = triangle();
  other_normals.normals = {1, 0, 0, 1, 0, 0, 1, 0, 0};
  EXPECT_EQ(mesh_content_digest(other_normals), mesh) << "normals do not count";
  quelmar::Transform moved;
  moved.origin = {1, 2, 3};
  const ElementFingerprint part{0xce, 0x55, 0xc3, 0x8b, 0x76, 0xf1, 0xa8, 0xf0, 0xd9, 0xa4, 0x3d,
                                0xd7, 0xdb, 0x47, 0x09, 0x1f, 0xc3, 0x8b, 0x44, 0xc6, 0xfc, 0x43,
                                0x22, 0xd0, 0xfd, 0xd8, 0x04, 0x85, 0x5a, 0x8e, 0x21, 0xd5};
  EXPECT_EQ(mesh_part_digest(mesh, moved), part);
}

// python3-msgpack's packing of
// ['T1', [[5, [False, 'x', None, 2.5, 0]], [9, [True, None, 42, 0.0, 3]]]],
// digested by hashlib; the parameters are given out of order.
TEST(LinkedTypeDigest, NameAndSortedRawParameters) {
  quelmar::TypeParamRaw five;
  five.text = "x";
  five.real = 2.5;
  quelmar::TypeParamRaw nine;
  nine.formula = true;
  nine.elem = 42;
  nine.int_value = 3;
  const ElementFingerprint expected{0x4c, 0xa1, 0x2e, 0xfa, 0xe2, 0x78, 0x1b, 0xec,
                                    0xf6, 0xab, 0xd1, 0x16, 0x0b, 0x0c, 0x90, 0xb7,
                                    0x32, 0xc8, 0x02, 0xfb, 0xf6, 0x49, 0xf8, 0xa8,
                                    0xd6, 0xb9, 0x8e, 0x30, 0xbd, 0x3a, 0x75, 0x44};
  EXPECT_EQ(type_params_digest("T1", {{9, nine}, {5, five}}), expected);
}

// A linked model whose two walls place the triangle, each of type 300.
struct LinkedGeometryModel {
  Model model;
  std::shared_ptr<quelmar::ModelGeometry> catalog = std::make_shared<quelmar::ModelGeometry>();
  LinkedGeometryModel() {
    model.catalog.geometry = catalog;
    catalog->meshes = {triangle(), triangle()};
    catalog->meshes[1].positions[0] = 0.5f;
    catalog->type_params[300] = {{5, quelmar::TypeParamRaw{}}};
    catalog->type_params[301] = {{5, quelmar::TypeParamRaw{}}};
    catalog->names[300] = "Wall 200";
    for (std::int64_t id : {77, 78}) {
      Element e = small_wall();
      e.id = id;
      e.type_id = 300;
      MeshPlacement at_origin;
      MeshPlacement along_x;
      along_x.mesh_index = 1;
      along_x.transform[9] = 10;
      e.parts = {at_origin, along_x};
      model.elements[id] = e;
    }
  }
  ElementFingerprint wall() const {
    return linked_element_fingerprint(model, model.elements.at(77), linked_model_digests(model))
        .value();
  }
};

// The change that a BIM coordinator sees in the linked file must change the
// element's digest, and nothing else may.
TEST(LinkedElementFingerprint, GeometryPartsAndTypeCount) {
  const LinkedGeometryModel before;
  struct Case {
    std::string_view what;
    std::function<void(LinkedGeometryModel&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](LinkedGeometryModel&) {}, false},
      {"its mesh moved a vertex",
       [](LinkedGeometryModel& m) { m.catalog->meshes[0].positions[4] = 2; }, true},
      {"its mesh's normals only",
       [](LinkedGeometryModel& m) { m.catalog->meshes[1].normals.assign(9, 0.0f); }, false},
      {"its mesh's material",
       [](LinkedGeometryModel& m) { m.catalog->meshes[0].material_runs[0].material_id = 8; }, true},
      {"one part placed elsewhere",
       [](LinkedGeometryModel& m) { m.model.elements[77].parts.edit()[1].transform[10] = 1; },
       true},
      {"one part rotated",
       [](LinkedGeometryModel& m) {
         auto& t = m.model.elements[77].parts.edit()[0].transform;
         t = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};
       },
       true},
      {"the parts in another order",
       [](LinkedGeometryModel& m) {
         auto& parts = m.model.elements[77].parts.edit();
         std::swap(parts[0], parts[1]);
       },
       false},
      {"a part gone", [](LinkedGeometryModel& m) { m.model.elements[77].parts.pop_back(); }, true},
      {"a type parameter",
       [](LinkedGeometryModel& m) { m.catalog->type_params[300][0].second.real = 1; }, true},
      {"the type's name", [](LinkedGeometryModel& m) { m.catalog->names[300] = "Wall 250"; }, true},
      {"another type's parameter",
       [](LinkedGeometryModel& m) { m.catalog->type_params[301][0].second.real = 1; }, false},
      {"another element's part", [](LinkedGeometryModel& m) { m.model.elements[78].parts.clear(); },
       false},
      {"another type", [](LinkedGeometryModel& m) { m.model.elements[77].type_id = 301; }, true},
  };
  for (const Case& c : cases) {
    LinkedGeometryModel after;
    c.change(after);
    EXPECT_EQ(after.wall() != before.wall(), c.changed) << c.what;
  }
  // A part naming a mesh the model lacks ends the reading.
  LinkedGeometryModel broken;
  broken.model.elements[77].parts.edit()[0].mesh_index = 2;
  EXPECT_EQ(linked_element_fingerprint(broken.model, broken.model.elements.at(77),
                                       linked_model_digests(broken.model))
                .error(),
            "Invalid linked mesh index");
}

TEST(Sha256Of, KnownDigest) {
  const std::string_view abc = "abc";
  const auto digest = sha256_of({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
  const ElementFingerprint expected{0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea,
                                    0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                                    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c,
                                    0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(digest, expected);
}

}  // namespace
}  // namespace dorvek
