// A building element's members as its holders see them: copies own what
// they hold, the boxed members (links, solid, profile override) included,
// and equality sees every member, so that a model read back, joined or
// copied compares as the one it came from.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"

namespace quelmar {
namespace {

BuildingElement plain_element() {
  BuildingElement e;
  e.ifc_type = ifc_class_text("IFCWALL");
  e.name = "Wall-1";
  e.type_guid = "1";
  e.location_feet = Point3{1, 2, 3};
  e.extrusion = Extrusion{1, 2, 3, std::nullopt};
  return e;
}

// Every member set, the rare and boxed ones too.
BuildingElement full_element() {
  BuildingElement e = plain_element();
  e.edit_links().storey_index = 0;
  e.edit_links().material_index = 1;
  e.property_set = PropertySet{"Pset", {Property{"Width", LengthFeetValue{2}}}};
  e.rotation_radians = 0.5;
  e.extrusion->profile_override = ProfileDef{CircleProfile{0.25}};
  e.edit_links().host_element_index = 0;
  e.edit_links().material_layer_set_index = 2;
  e.edit_links().material_profile_set_index = 3;
  e.edit_links().solid_shape =
      SolidShape{FacetedBrep{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}};
  e.edit_links().representation_map_index = 4;
  return e;
}

TEST(BuildingElement, CopiesEqualTheirSourceAndOwnTheirBoxedMembers) {
  for (const BuildingElement& source : {plain_element(), full_element()}) {
    BuildingElement copy = source;
    EXPECT_EQ(copy, source);
    BuildingElement assigned;
    assigned = source;
    EXPECT_EQ(assigned, source);
    if (!source.links().solid_shape) continue;
    // A change to the copy's boxed members leaves the source's as they were.
    std::get<FacetedBrep>(copy.edit_links().solid_shape->shape).vertices_feet[0][0] = 9;
    copy.extrusion->profile_override = ProfileDef{CircleProfile{0.5}};
    EXPECT_NE(copy, source);
    EXPECT_EQ(std::get<FacetedBrep>(source.links().solid_shape->shape).vertices_feet[0][0], 0);
    EXPECT_EQ(std::get<CircleProfile>(*source.extrusion->profile_override).radius_feet, 0.25);
    BuildingElement moved = std::move(assigned);
    EXPECT_EQ(moved, source);
  }
}

// One member changed at a time, from an element with every member set and
// from one with only the common ones: each change must make the two unequal
// (index 0 against none above all, and a class name held apart against the
// shared one must still compare by its text).
TEST(BuildingElement, EqualityComparesEveryMember) {
  struct Case {
    const char* what;
    std::function<void(BuildingElement&)> change;
  };
  // A link set to index 0 where it was none, and to none where it was set.
  const auto toggled = [](OptionalIndex ElementLinks::*link) {
    return [link](BuildingElement& e) {
      e.edit_links().*link = (e.links().*link) ? std::nullopt : OptionalIndex(0);
    };
  };
  const Case cases[] = {
      {"class", [](BuildingElement& e) { e.ifc_type = ifc_class_text("IFCSLAB"); }},
      {"name", [](BuildingElement& e) { e.name += "x"; }},
      {"type guid", [](BuildingElement& e) { e.type_guid.reset(); }},
      {"storey", toggled(&ElementLinks::storey_index)},
      {"material", toggled(&ElementLinks::material_index)},
      {"property set",
       [](BuildingElement& e) {
         e.property_set = PropertySet{"Other", {}};
       }},
      {"location", [](BuildingElement& e) { e.location_feet->at(2) += 1; }},
      {"rotation",
       [](BuildingElement& e) {
         e.rotation_radians = e.rotation_radians ? std::nullopt : std::optional<double>(0);
       }},
      {"extrusion", [](BuildingElement& e) { e.extrusion->height_feet += 1; }},
      {"profile override",
       [](BuildingElement& e) {
         e.extrusion->profile_override = e.extrusion->profile_override
                                             ? BoxedOptional<ProfileDef>()
                                             : ProfileDef{CircleProfile{1}};
       }},
      {"host", toggled(&ElementLinks::host_element_index)},
      {"layer set", toggled(&ElementLinks::material_layer_set_index)},
      {"profile set", toggled(&ElementLinks::material_profile_set_index)},
      {"solid",
       [](BuildingElement& e) {
         e.edit_links().solid_shape =
             e.links().solid_shape ? BoxedOptional<SolidShape>() : SolidShape{FacetedBrep{}};
       }},
      {"representation map", toggled(&ElementLinks::representation_map_index)},
  };
  for (const BuildingElement& source : {plain_element(), full_element()}) {
    for (const Case& c : cases) {
      BuildingElement changed = source;
      c.change(changed);
      EXPECT_NE(changed, source) << c.what
                                 << (source.links().solid_shape ? ", every member set" : "");
      EXPECT_NE(IfcEntity(changed), IfcEntity(source)) << c.what;
    }
    BuildingElement held_apart = source;
    held_apart.ifc_type = SharedText(std::string("IFCWALL"));
    EXPECT_EQ(held_apart, source) << "a class name held apart";
  }
}

// Links set aside with every one none are no links: an element whose links
// were cleared equals one that never had any, and a stored element without
// links reads back without setting any aside (a large model's elements
// each held them again otherwise).
TEST(BuildingElement, LinksAllNoneAreNoLinks) {
  BuildingElement cleared = plain_element();
  cleared.edit_links() = ElementLinks{};
  EXPECT_EQ(cleared, plain_element());
  EXPECT_EQ(plain_element(), cleared);
  cleared.edit_links().storey_index = 0;
  EXPECT_NE(cleared, plain_element());
  EXPECT_NE(plain_element(), cleared);

  for (const BuildingElement& source : {plain_element(), full_element()}) {
    IfcModel model;
    model.entities = {Project{}, source};
    model.building_storeys.resize(1);
    model.materials.resize(2);
    model.material_layer_sets.resize(3);
    model.material_profile_sets.resize(4);
    model.representation_maps.resize(5);
    const auto bytes = encode_ifc_model(model);
    ASSERT_TRUE(bytes.has_value());
    auto read = decode_ifc_model(*bytes);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    auto& element = std::get<BuildingElement>(read->entities[1]);
    EXPECT_EQ(element, source);
    EXPECT_EQ(element.links_if_any() != nullptr, source.links() != ElementLinks{})
        << "links set aside only where some are given";
  }
}

}  // namespace
}  // namespace quelmar
