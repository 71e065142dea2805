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
  EXPECT_EQ(linked_element_record(small_wall(), -2000011, true), expected);
}

TEST(LinkedElementRecord, InsertAndWallLineAsFixedArrays) {
  Element e;
  e.insert = std::array<double, 4>{1, 2, 3, 0};
  e.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 3, 0.5};
  const Bytes record = linked_element_record(e, std::nullopt, false);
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
  std::swap(b.params[0], b.params[1]);
  EXPECT_EQ(linked_element_fingerprint(a, 1, false), linked_element_fingerprint(b, 1, false));
  EXPECT_NE(linked_element_fingerprint(a, 1, false), linked_element_fingerprint(a, 1, true));
  // Equal ids keep their order: swapping them is a change.
  Element c = small_wall();
  c.params = {{1, ParamValue{ParamValue::Int{1}}}, {1, ParamValue{ParamValue::Int{2}}}};
  Element d = c;
  std::swap(d.params[0], d.params[1]);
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
    return linked_element_fingerprint(model, model.elements.at(77));
  }
};

TEST(LinkedElementFingerprint, TakesTheCatalogCategoryAndThePinOfTheLinkedModel) {
  const LinkedModel before;
  EXPECT_EQ(before.wall(), linked_element_fingerprint(small_wall(), -2000011, false));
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
  EXPECT_EQ(bare.wall(), linked_element_fingerprint(small_wall(), std::nullopt, false));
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
