/*
 * Checks the model codec from four sides: exact bytes for small models, other byte forms a reader
 * must take, byte forms it must refuse with a fixed text, and entity lists of thousands. Small
 * helpers build a model and, separately, the bytes it should have, mostly by hand, so that a
 * change in the codec cannot silently change the expectation too. Three functions return tables of
 * cases, and one test for each table walks it, naming the running case through SCOPED_TRACE.
 * Golden cases go through writing and reading, accepted and refused cases through reading alone.
 * The tests share no mutable state and can run in any order.
 */
#include "quelmar/ifc/ifc_model_codec.hpp"

#include <algorithm>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/ifc/ifc_model_test_support.hpp"

namespace quelmar {
namespace {

using testing::Bytes;
using testing::element_in_model_list;
using testing::element_with_field;
using testing::entity_in_model;
using testing::shape_in_representation_map;

// Encodes for tests that expect success. A model that nests too deep fails the running test here,
// yet an empty buffer is still returned: gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns one.
std::vector<std::uint8_t> encode(const IfcModel& m,
                                 MsgpackFieldNames names = MsgpackFieldNames::Off) {
  auto bytes = encode_ifc_model(m, names);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// Gives a refusal's text, or the mark "<read>" when the bytes were accepted. No expected text
// equals the mark, so input that is wrongly accepted shows up as an ordinary mismatch and the
// remaining cases still run.
std::string decode_error(const Bytes& b) {
  const auto r = decode_ifc_model(b.v);
  if (r) return "<read>";
  return r.error().text();
}

// Takes the entity by value, so a Project, TypeObject or BuildingElement can be passed directly
// and converts to IfcEntity at the call.
IfcModel model_with(IfcEntity e) {
  IfcModel m;
  m.entities.push_back(std::move(e));
  return m;
}

// The smallest element the tests use. The hand-written bytes rely on both texts: "C" is the class,
// which becomes text 0 of the table, and "E" is the name, which is written in place. Changing
// either one breaks most expected byte strings below.
BuildingElement element_named() {
  BuildingElement e;
  e.ifc_type = "C";
  e.name = "E";
  return e;
}

// Puts the solid on an otherwise bare element, which makes it the one optional value that is not
// nil. Its place in the stored array is 13, the number the byte builders pass for solids.
IfcModel model_with_solid(SolidShape s) {
  BuildingElement e = element_named();
  e.edit_links().solid_shape = std::move(s);
  return model_with(e);
}

// The numbers 1, 2, 3 are fixed because the byte side writes the same three floats in front of the
// profile; the two must change together.
IfcModel model_with_profile(ProfileDef p) {
  BuildingElement e = element_named();
  e.extrusion = Extrusion{1, 2, 3, std::move(p)};
  return model_with(e);
}

// ---- Bytes written for small models.

// The positional form as written: the ten lists, then the text table, which
// holds the element classes, property set and property names and text values
// in the order first used; each use is its position there, and the variant
// tags of entities and property values are their index.
Bytes texts(std::initializer_list<std::string_view> table) {
  // The header comes from the writer itself, since a table may need any header size; the temporary
  // writer appends to b.v, and the texts follow in the same buffer. The order of the arguments is
  // the numbering: texts({"C", "P", "x"}) makes "x" text 2.
  Bytes b;
  MsgpackWriter(b.v).array_header(table.size());
  for (const std::string_view t : table) b.s(t);
  return b;
}

// A model without entities writes an empty table after its ten lists.
Bytes with_no_texts(Bytes old) {
  // Raises the record's array header to eleven values, 0x9B, to count the table added on the next
  // line. For a model of ten values the byte was 0x9A. This works because a fixarray header is a
  // single byte, and because 0x90 is an empty array standing last, where the table belongs.
  old.v[0] = 0x9B;
  return old.add({0x90});
}

// Wraps one entity into a whole model: 0x9B announces eleven values, which are two nils for the
// project name and description, 0x91 with the entity, seven empty lists and the table (2 + 1 + 7 +
// 1 = 11).
Bytes written_entity(const Bytes& entity, const Bytes& table) {
  return Bytes{0x9B, 0xC0, 0xC0, 0x91}
      .add(entity)
      .add({0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90})
      .add(table);
}

// element_with_field as written: the tag 2, the class "C" as text 0.
Bytes written_element_with_field(int field, const Bytes& value) {
  // 0x9F is an array of 15: the tag at position 0, the class at 1, the name at 2 and twelve
  // optional values at 3 to 14. The field number is that position, so 4 is the storey index, 6 the
  // property set, 9 the extrusion and 13 the solid. Fifteen is the most a fixarray holds; one more
  // field would need the three-byte header 0xDC 0x00 0x10 and change the bytes of every element.
  Bytes b{0x9F, 0x02, 0x00};
  b.s("E");
  return add_optional_fields(b, field, value);
}

// One row is used in both directions: the model must encode to exactly these bytes, and the bytes
// must decode to an equal model. The model therefore has to pass the index check made on reading,
// so any index it uses needs a list long enough to hold it.
struct GoldenCase {
  const char* name;
  IfcModel model;
  MsgpackFieldNames names;
  Bytes expected;
};

// Three corners and the one triangle 0, 1, 2 that uses them all, so every corner index lies inside
// the vertex list.
FacetedBrep triangle_brep() { return FacetedBrep{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}; }

// Builds each row from a model and bytes assembled apart from it. The size checks in between test
// the hand-built bytes, not the codec: when one fails, the expectation was mistyped.
std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;
  using N = MsgpackFieldNames;
  // Twelve bytes in all: the header 0x9B, nil for the two absent texts, eight empty lists and the
  // empty text table. Nothing is left out for being empty, since a value's position is its only
  // label in this form.
  cases.push_back({"empty model", IfcModel{}, N::Off,
                   Bytes{0x9B, 0xC0, 0xC0, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}});
  // 0x94 counts the tag and three fields, and 0x00 is the tag index of Project. A project adds
  // nothing to the text table, so the table stays empty.
  cases.push_back({"project without fields", model_with(Project{}), N::Off,
                   written_entity(Bytes{0x94, 0x00}.nil(3), texts({}))});
  {
    // With field names on, the tag becomes an ordinary key "kind", which makes four entries, 0x84.
    // The 44 bytes are 1 for the header, 5 + 8 for the kind, and 6, 13 and 11 for the three keys
    // with their nils.
    Bytes project{0x84};
    project.s("kind").s("Project").s("name").nil().s("description").nil().s("long_name").nil();
    EXPECT_EQ(project.v.size(), 44u);
    // 0x8B is a map of eleven keys, the same eleven values as the positional record and in the
    // same order. The variant is spelled "Project" here instead of being written as index 0.
    Bytes model{0x8B};
    model.s("project_name").nil().s("description").nil().s("entities").add({0x91}).add(project);
    for (const char* list : {"classifications", "units", "building_storeys", "materials",
                             "material_layer_sets", "material_profile_sets", "representation_maps"})
      model.s(list).add({0x90});
    model.s("texts").add({0x90});  // the named form keeps its texts in place
    cases.push_back({"project with field names", model_with(Project{}), N::On, model});
  }
  // Absent optional values are still written, as twelve nils after the name, so the array keeps
  // its 15 positions and later fields do not shift.
  cases.push_back({"element with every optional absent", model_with(element_named()), N::Off,
                   written_entity(Bytes{0x9F, 0x02, 0x00}.s("E").nil(12), texts({"C"}))});
  {
    // Both sides of the text header boundary in one element. The 31-byte name fits a one-byte
    // header, 0xA0 + 31 = 0xBF, and stays inside the entity; the 32-byte class needs 0xD9 and a
    // length byte, and it appears in the table because classes are stored there.
    BuildingElement e = element_named();
    e.name = std::string(31, 'n');
    e.ifc_type = std::string(32, 't');
    Bytes b{0x9F, 0x02, 0x00, 0xBF};
    b.v.insert(b.v.end(), 31, 'n');
    b.nil(12);
    Bytes table{0x91, 0xD9, 32};
    table.v.insert(table.v.end(), 32, 't');
    cases.push_back({"31-byte text takes a fixstr, 32 bytes an str8", model_with(e), N::Off,
                     written_entity(b, table)});
  }
  {
    IfcModel m = model_with(Project{});
    // The list must hold 129 storeys for index 128 to be valid; with 128 the bytes would still be
    // written, but reading them back would be refused.
    m.building_storeys.resize(129);
    BuildingElement a = element_named(), b = element_named();
    a.edit_links().storey_index = 127;
    b.edit_links().storey_index = 128;
    m.entities.push_back(a);
    m.entities.push_back(b);
    Bytes entities{0x93};
    entities.add(Bytes{0x94, 0x00}.nil(3));
    // The nil is position 3 and the index position 4, followed by ten nils to reach 15 values. 127
    // is the largest integer that is its own byte, 0x7F; 128 on the next line takes the marker
    // 0xCC and then 0x80.
    entities.add(Bytes{0x9F, 0x02, 0x00}.s("E").nil().add({0x7F}).nil(10));
    entities.add(Bytes{0x9F, 0x02, 0x00}.s("E").nil().add({0xCC, 0x80}).nil(10));
    // 129 storeys are too many for a fixarray, so the count follows 0xDC in two bytes, high byte
    // first. Each storey is an array of two: an empty text, 0xA0, and a float64 zero.
    Bytes storeys{0xDC, 0x00, 129};
    for (int k = 0; k < 129; ++k) storeys.add({0x92, 0xA0}).f(0);
    cases.push_back({"index 127 takes one byte, 128 two", m, N::Off,
                     Bytes{0x9B, 0xC0, 0xC0}
                         .add(entities)
                         .add({0x90, 0x90})
                         .add(storeys)
                         .add({0x90, 0x90, 0x90, 0x90})
                         .add(texts({"C"}))});
  }
  {
    IfcModel m;
    // A source without data of its own is written as its bare name. The 3 passed below is the
    // list's position in the model record: the two texts are 0 and 1, the entities 2, the
    // classifications 3 and the units 4.
    m.classifications.push_back({OmniClass{}, std::nullopt, {}});
    cases.push_back(
        {"OmniClass classification", m, N::Off,
         with_no_texts(element_in_model_list(3, Bytes{0x93}.s("OmniClass").nil().add({0x90})))});
  }
  {
    IfcModel m;
    // This source carries a text, so it becomes a one-entry map, 0x81 with "Other" leading to
    // "Local", while OmniClass above is a plain string. The item is an array of two whose absent
    // second value is still written as nil.
    m.classifications.push_back({OtherClassification{"Local"}, "2", {{"12345678", std::nullopt}}});
    cases.push_back({"Other classification with an item", m, N::Off,
                     with_no_texts(element_in_model_list(3, Bytes{0x93, 0x81}
                                                                .s("Other")
                                                                .s("Local")
                                                                .s("2")
                                                                .add({0x91, 0x92})
                                                                .s("12345678")
                                                                .nil()))});
  }
  {
    IfcModel m;
    m.materials.push_back({"M", std::nullopt, std::nullopt});
    m.material_layer_sets.push_back({"S", {{3, 0.5, std::nullopt}}, std::nullopt});
    // The layer names material 3, so three empty materials are added after "M" to make that index
    // valid. They appear in the bytes below as three records of an empty text and two nils.
    m.materials.resize(4);
    Bytes layer{0x93, 0x03, 0xCB, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0xC0};
    // Written out as a record of ten values: two nils, four empty lists and then 0x94 for the four
    // materials; the layer sets and two more empty lists follow. with_no_texts then changes the
    // first byte and appends the table.
    Bytes b{0x9A, 0xC0, 0xC0, 0x90, 0x90, 0x90, 0x90, 0x94};
    b.add({0x93}).s("M").nil(2);
    for (int k = 0; k < 3; ++k) b.add({0x93, 0xA0}).nil(2);
    b.add({0x91, 0x93}).s("S").add({0x91}).add(layer).nil().add({0x90, 0x90});
    cases.push_back({"material layer", m, N::Off, with_no_texts(b)});
  }
  {
    IfcModel m;
    // The identifier is written in place and the table stays empty: only element classes, property
    // set and property names, and text values are collected there.
    m.units.push_back({"autodesk.unit.unit:feet", std::nullopt});
    cases.push_back(
        {"unit assignment without mapping", m, N::Off,
         with_no_texts(element_in_model_list(4, Bytes{0x92}.s("autodesk.unit.unit:feet").nil()))});
  }
  // Varies the value alone. Set name "P" and property name "x" stay fixed, so the text positions
  // in the expected bytes hold for each value tried.
  auto property = [](PropertyValue v) {
    BuildingElement e = element_named();
    e.property_set = PropertySet{"P", {{"x", std::move(v)}}};
    return model_with(e);
  };
  // Set "P" is text 1 and property "x" text 2, after the class "C"; the
  // properties are a flat list of name, tag and content.
  auto property_bytes = [](const Bytes& value, const Bytes& table = texts({"C", "P", "x"})) {
    // 0x92 is the property set: its name as text 1, then the flat list. 0x93 counts values, not
    // properties, so one property gives three: name position 2, the kind's index, and the content.
    // Two properties would give 0x96.
    return written_entity(written_element_with_field(6, Bytes{0x92, 0x01, 0x93, 0x02}.add(value)),
                          table);
  };
  // The kind's index 1 comes first, then -1 as the single byte 0xFF, a negative fixint. Integers
  // take the shortest form that holds them, which is why 200, being above 127, needs 0xCC in front
  // of 0xC8 in the next case.
  cases.push_back(
      {"Integer -1", property(IntegerValue{-1}), N::Off, property_bytes(Bytes{0x01, 0xFF})});
  cases.push_back({"Integer 200", property(IntegerValue{200}), N::Off,
                   property_bytes(Bytes{0x01, 0xCC, 0xC8})});
  // A count shares the integer form with Integer, so the kind's index, 8 here against 1 there, is
  // what tells the two apart on reading.
  cases.push_back(
      {"CountValue 0", property(CountValue{0}), N::Off, property_bytes(Bytes{0x08, 0x00})});
  // The value 2 would fit in one byte as an integer, but a real takes 0xCB and eight bytes
  // whatever its value; 0x40 followed by zeros is 2.0.
  cases.push_back({"Real 2 stays a float", property(RealValue{2}), N::Off,
                   property_bytes(Bytes{0x02, 0xCB, 0x40, 0, 0, 0, 0, 0, 0, 0})});
  cases.push_back({"LengthFeet 10", property(LengthFeetValue{10}), N::Off,
                   property_bytes(Bytes{0x04, 0xCB, 0x40, 0x24, 0, 0, 0, 0, 0, 0})});
  // The table holds distinct texts whatever their role: the value "P" finds the set name's entry,
  // so its content is position 1 and the table keeps three entries.
  cases.push_back({"a text value equal to a name shares its table entry", property(TextValue{"P"}),
                   N::Off, property_bytes(Bytes{0x00, 0x01})});
  // "v" is new and comes after class, set and property name, so it receives position 3. The number
  // follows from the order of first use, which the writer has to keep for these bytes to stay the
  // same.
  cases.push_back({"a new text value is appended to the table", property(TextValue{"v"}), N::Off,
                   property_bytes(Bytes{0x00, 0x03}, texts({"C", "P", "x", "v"}))});
  {
    // Without properties the list is 0x90, and "x" never enters the table, which ends after the
    // class and the set name.
    BuildingElement e = element_named();
    e.property_set = PropertySet{"P", {}};
    cases.push_back({"empty property list", model_with(e), N::Off,
                     written_entity(written_element_with_field(6, Bytes{0x92, 0x01, 0x90}),
                                    texts({"C", "P"}))});
  }
  // Solids, as a building element's solid_shape (field 13).
  auto solid_bytes = [](const Bytes& solid) {
    // Variant names of solids and profiles are written as text inside the solid even in the
    // positional form, so the table here holds nothing but the class.
    return written_entity(written_element_with_field(13, solid), texts({"C"}));
  };
  {
    Bytes brep{0x81};
    brep.s("FacetedBrep")
        .add({0x92, 0x93})
        .point(0, 0, 0)
        .point(1, 0, 0)
        .point(0, 1, 0)
        .add({0x91, 0x93, 0x00, 0x01, 0x02});
    // 104 bytes: 1 for the outer map, 12 for the name, 2 for the array headers, 3 x 28 for the
    // points and 5 for the triangle. A point is one header byte and three floats of nine bytes
    // each.
    EXPECT_EQ(brep.v.size(), 104u);
    cases.push_back({"faceted solid of one triangle", model_with_solid({triangle_brep()}), N::Off,
                     solid_bytes(brep)});
  }
  // Spelled byte by byte instead of through the text helper, which pins the name independently of
  // it: 0xAB is 0xA0 + 11, the length of "FacetedBrep". The body is an array of two empty lists,
  // not an empty array.
  cases.push_back({"empty faceted solid", model_with_solid({FacetedBrep{}}), N::Off,
                   solid_bytes(Bytes{0x81, 0xAB, 0x46, 0x61, 0x63, 0x65, 0x74, 0x65, 0x64, 0x42,
                                     0x72, 0x65, 0x70, 0x92, 0x90, 0x90})});
  {
    // The four numbers and profile of an extrusion form the body directly, with no further level
    // between: 0x94, three floats and nil for the absent profile, 43 bytes with the name.
    Bytes extruded{0x81};
    extruded.s("ExtrudedArea").add({0x94}).f(1).f(2).f(3).nil();
    EXPECT_EQ(extruded.v.size(), 43u);
    cases.push_back({"extruded box", model_with_solid({ExtrudedArea{{1, 2, 3, std::nullopt}}}),
                     N::Off, solid_bytes(extruded)});
  }
  {
    // A profile nested in a solid brings its own one-entry map, the second 0x81. The angle is
    // given as the raw eight bytes of pi, because reading back is compared for exact equality and
    // a rounded float would fail.
    Bytes revolved{0x81};
    revolved.s("RevolvedArea").add({0x94, 0x81}).s("Circle").add({0x91}).f(0.5);
    revolved.point(0, 0, 0).point(0, 0, 1).add(
        {0xCB, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18});
    EXPECT_EQ(revolved.v.size(), 98u);
    cases.push_back({"revolved circle",
                     model_with_solid({RevolvedArea{
                         CircleProfile{0.5}, {0, 0, 0}, {0, 0, 1}, std::numbers::pi}}),
                     N::Off, solid_bytes(revolved)});
  }
  {
    // The operands are of different kinds on purpose: a difference depends on their order, and two
    // equal solids would hide a swap when writing or reading.
    BooleanResult b;
    b.op = IfcBooleanOp::Difference;
    b.operand_a = SolidOperand(SolidShape{FacetedBrep{}});
    b.operand_b = SolidOperand(SolidShape{ExtrudedArea{{1, 2, 3, std::nullopt}}});
    Bytes bytes{0x81};
    bytes.s("BooleanResult").add({0x93}).s("Difference");
    bytes.add({0x81}).s("FacetedBrep").add({0x92, 0x90, 0x90});
    bytes.add({0x81}).s("ExtrudedArea").add({0x94}).f(1).f(2).f(3).nil();
    cases.push_back({"difference of two solids, operand_a first", model_with_solid({b}), N::Off,
                     solid_bytes(bytes)});
  }
  // Profiles, as the profile override of an element's extrusion (field 9).
  auto profile_bytes = [](const Bytes& profile) {
    // The header 0x94 stands for the three extrusion numbers and the profile, which makes the
    // profile the fourth value. The numbers match those in model_with_profile.
    return written_entity(written_element_with_field(9, Bytes{0x94}.f(1).f(2).f(3).add(profile)),
                          texts({"C"}));
  };
  cases.push_back({"circle profile", model_with_profile(CircleProfile{0.5}), N::Off,
                   profile_bytes(Bytes{0x81, 0xA6, 0x43, 0x69, 0x72, 0x63, 0x6C, 0x65, 0x91, 0xCB,
                                       0x3F, 0xE0, 0, 0, 0, 0, 0, 0})});
  // Width 2 and depth 1 differ, so a swapped pair of fields would show in the bytes: 2.0 begins
  // with 0x40 0x00 and 1.0 with 0x3F 0xF0.
  cases.push_back({"rectangle profile", model_with_profile(RectangleProfile{2, 1}), N::Off,
                   profile_bytes(Bytes{0x81, 0xA9, 0x52, 0x65, 0x63, 0x74, 0x61, 0x6E, 0x67, 0x6C,
                                       0x65, 0x92, 0xCB, 0x40, 0,    0,    0,    0,    0,    0,
                                       0,    0xCB, 0x3F, 0xF0, 0,    0,    0,    0,    0,    0})});
  // 0x91 is the body with its single field and 0x90 the empty list in that field; leaving out the
  // outer array would change the form, not just shorten it.
  cases.push_back({"outline without points", model_with_profile(ArbitraryClosedProfile{}), N::Off,
                   profile_bytes(Bytes{0x81}.s("ArbitraryClosed").add({0x91, 0x90}))});
  {
    Bytes outline{0x81};
    // The headers read from outside in: 0x91 for the one field, 0x92 for two points, 0x92 for the
    // two coordinates of the first point. The second point brings its own 0x92 before 4 and 3.
    outline.s("ArbitraryClosed").add({0x91, 0x92, 0x92}).f(0).f(0).add({0x92}).f(4).f(3);
    EXPECT_EQ(outline.v.size(), 57u);
    cases.push_back({"outline keeps its point order",
                     model_with_profile(ArbitraryClosedProfile{{{0, 0}, {4, 3}}}), N::Off,
                     profile_bytes(outline)});
  }
  return cases;
}

// Reads back what was actually written, not the expected bytes, so a wrong byte and a failing
// round trip are reported separately for the same case. The check on `back` has to come before the
// dereference, and it ends the whole test, leaving later cases unvisited.
TEST(IfcModelCodec, WritesTheStoredBytesAndReadsThemBack) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.name);
    const auto bytes = encode(c.model, c.names);
    EXPECT_EQ(bytes, c.expected.v);
    const auto back = decode_ifc_model(bytes);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, c.model);
  }
}

// ---- Forms a reader accepts.

struct AcceptCase {
  const char* name;
  Bytes bytes;
  IfcModel expected;
};

// Rows here are forms the writer does not choose, so they are only read and never compared as
// bytes. Many are models of ten values without a text table, in which classes and property names
// stand as plain texts where the positional form above has positions.
std::vector<AcceptCase> accept_cases() {
  std::vector<AcceptCase> cases;
  {
    // The kind decides how the other keys are to be understood, yet here it arrives last. That can
    // work because an entity is read from a buffered copy of its value, where the tag can be
    // looked up first.
    Bytes b{0x84};
    b.s("name").nil().s("description").nil().s("long_name").nil().s("kind").s("Project");
    cases.push_back({"map with the kind last", entity_in_model(b), model_with(Project{})});
  }
  {
    // An optional field whose key is missing reads as absent, the same as a key with nil.
    Bytes b{0x83};
    b.s("kind").s("Project").s("name").s("N").s("long_name").nil();
    cases.push_back({"map without description", entity_in_model(b),
                     model_with(Project{"N", std::nullopt, std::nullopt})});
  }
  // Optional values at the end of the array may be missing, but not all of them: after the tag
  // this form has three values, and the refusal table shows that two are too few ("invalid length
  // 2").
  cases.push_back({"tag given as the integer 2 with a short array",
                   entity_in_model(Bytes{0x94, 0x02}.s("C").s("E").nil()),
                   model_with(element_named())});
  {
    Bytes b{0x84};
    b.s("kind").s("TypeObject").s("name").s("T").s("shape_representations").add({0x91}).s("r");
    // The unknown key's value is itself an array, so the reader must skip all of [1, 2, 3];
    // skipping a single item would leave it reading the numbers as keys.
    b.s("colour").add({0x93, 1, 2, 3});
    cases.push_back({"unknown key skipped with its value", entity_in_model(b),
                     model_with(TypeObject{"T", {"r"}})});
  }
  {
    // The map form needs just the class and the name. The same two values as an array are refused,
    // since the array form also requires the position of type_guid.
    Bytes b{0x83};
    b.s("kind").s("BuildingElement").s("ifc_type").s("C").s("name").s("E");
    cases.push_back(
        {"element map without type_guid", entity_in_model(b), model_with(element_named())});
  }
  {
    IfcModel m;
    m.units.push_back({"u", std::nullopt});
    cases.push_back({"unit assignment map without ifc_mapping",
                     element_in_model_list(4, Bytes{0x81}.s("forge_identifier").s("u")), m});
  }
  {
    // An extrusion of three values, whole numbers in integer form.
    cases.push_back({"extrusion of three integers",
                     entity_in_model(element_with_field(9, Bytes{0x93, 0x01, 0x02, 0x02})), [] {
                       // Built in a lambda called on the spot, because the expected model needs
                       // more than one statement. The integers 1, 2, 2 fill float fields, and the
                       // missing fourth value reads as no profile.
                       BuildingElement el = element_named();
                       el.extrusion = Extrusion{1, 2, 2, std::nullopt};
                       return model_with(el);
                     }()});
  }
  {
    // The short form of three values holds for an extruded solid as well as for an element's
    // extrusion.
    Bytes b{0x81};
    b.s("ExtrudedArea").add({0x93}).f(1).f(2).f(3);
    cases.push_back({"extruded solid of three values", entity_in_model(element_with_field(13, b)),
                     model_with_solid({ExtrudedArea{{1, 2, 3, std::nullopt}}})});
  }
  {
    // Field names inside a solid are accepted although the model around it is positional; the form
    // is chosen for each record, not once for the stream.
    Bytes b{0x81};
    b.s("FacetedBrep").add({0x82}).s("vertices_feet").add({0x90}).s("triangles").add({0x90});
    EXPECT_EQ(b.v.size(), 40u);
    cases.push_back({"faceted solid with field names", entity_in_model(element_with_field(13, b)),
                     model_with_solid({FacetedBrep{}})});
    // The same 40 bytes placed under a representation map, which is read straight from the stream,
    // while an element's solid comes from the buffered copy. Both ways must give the same solid.
    cases.push_back(
        {"faceted solid with field names from the stream", shape_in_representation_map(b), [] {
           IfcModel m;
           m.representation_maps.push_back({std::nullopt, {FacetedBrep{}}, {0, 0, 0}});
           return m;
         }()});
  }
  {
    // The outer key 0x04 is the variant's index in the order RevolvedArea, BooleanResult,
    // FacetedBrep, ExtrudedArea, SweptPath, counted from 0. The body has three values: a circle
    // whose radius is the integer 1, an empty list and a point.
    Bytes b{0x81, 0x04, 0x93, 0x81};
    b.s("Circle").add({0x91, 0x01}).add({0x90}).point(0, 0, 1);
    cases.push_back({"variant index 4 selects SweptPath, radius 1 as an integer",
                     entity_in_model(element_with_field(13, b)),
                     model_with_solid({SweptPath{CircleProfile{1}, {}, {0, 0, 1}}})});
  }
  {
    Bytes b{0x81, 0x01, 0x91, 0x01};
    cases.push_back({"profile index 1 selects Circle",
                     entity_in_model(element_with_field(9, Bytes{0x94}.f(1).f(2).f(3).add(b))),
                     model_with_profile(CircleProfile{1})});
  }
  {
    // The four profile numbers are all different, so a value assigned by order of arrival instead
    // of by key would show: the bytes bring 3, 1, 4, 2 and the result must be 1, 2, 3, 4. "note"
    // is the fifth key and belongs to no field.
    Bytes b{0x81};
    b.s("RevolvedArea").add({0x85}).s("angle_radians").f(1).s("note").s("x");
    b.s("axis_direction").point(0, 0, 1).s("axis_origin_feet").point(0, 0, 0);
    b.s("profile").add({0x81}).s("IShape").add({0x84});
    b.s("web_thickness_feet").f(3).s("overall_width_feet").f(1).s("flange_thickness_feet").f(4);
    b.s("overall_depth_feet").f(2);
    cases.push_back(
        {"map bodies in any order, unknown keys skipped",
         entity_in_model(element_with_field(13, b)),
         model_with_solid({RevolvedArea{IShapeProfile{1, 2, 3, 4}, {0, 0, 0}, {0, 0, 1}, 1}})});
  }
  {
    BuildingElement e = element_named();
    e.property_set = PropertySet{"P", {{"b", BooleanValue{true}}}};
    // The content comes before the kind that gives it a type, so it has to be kept until "kind" is
    // read. The property list around it is the nested form, one array of name and value for each
    // property, not the flat triples the writer produces.
    Bytes v{0x82};
    v.s("value").add({0xC3}).s("kind").s("Boolean");
    cases.push_back(
        {"property value map with value first",
         entity_in_model(element_with_field(6, Bytes{0x92}.s("P").add({0x91, 0x92}).s("b").add(v))),
         model_with(e)});
  }
  {
    Bytes b{0x81};
    b.s("BooleanResult").add({0x93, 0x81}).s("Union").nil();
    b.add({0x81}).s("FacetedBrep").add({0x92, 0x90, 0x90});
    b.add({0x81}).s("FacetedBrep").add({0x92, 0x90, 0x90});
    // Left at its defaults, which must equal what the bytes describe: a union of two empty faceted
    // solids.
    BooleanResult r;
    cases.push_back({"operator as a one-entry map to nil",
                     entity_in_model(element_with_field(13, b)), model_with_solid({r})});
  }
  {
    // The table is found wherever a map gives it, also after its uses.
    Bytes b{0x8B};
    // The class is given as position 0 before any table has been seen. It can be resolved only
    // once "texts", the last key of this map, has been found.
    b.s("entities").add({0x91}).add(Bytes{0x9F, 0x02, 0x00}.s("E").nil(12));
    b.s("project_name").nil().s("description").nil();
    for (const char* list : {"classifications", "units", "building_storeys", "materials",
                             "material_layer_sets", "material_profile_sets", "representation_maps"})
      b.s(list).add({0x90});
    b.s("texts").add(texts({"C"}));
    cases.push_back(
        {"map giving the text table after the entities", b, model_with(element_named())});
  }
  return cases;
}

// A refusal stops the test with the reader's own text, and SCOPED_TRACE adds the form that was not
// accepted.
TEST(IfcModelCodec, ReadsEveryAcceptedForm) {
  for (const AcceptCase& c : accept_cases()) {
    SCOPED_TRACE(c.name);
    const auto back = decode_ifc_model(c.bytes.v);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, c.expected);
  }
}

// ---- Refusals and their texts.

struct RefuseCase {
  // The error is a plain pointer, so the text behind it must outlive the table: literals do, and
  // composed texts need static storage. A null pointer marks a row whose text is filled in before
  // the table is returned.
  const char* name;
  Bytes bytes;
  const char* error;
};

std::vector<RefuseCase> refuse_cases() {
  const char* five =
      "one of `RevolvedArea`, `BooleanResult`, `FacetedBrep`, `ExtrudedArea`, `SweptPath`";
  // Places a solid inside an element, which is read from the buffered copy; stream_solid places
  // the same bytes under a representation map. Pairs of rows use both to pin the few texts in
  // which the two ways differ.
  auto solid = [](const Bytes& b) { return entity_in_model(element_with_field(13, b)); };
  auto stream_solid = [](const Bytes& b) { return shape_in_representation_map(b); };
  auto profile = [](const Bytes& p) {
    return entity_in_model(element_with_field(9, Bytes{0x94}.f(1).f(2).f(3).add(p)));
  };
  // A profile reaches the stream reader only inside a solid, so it is wrapped as the fourth value
  // of an extruded area.
  auto stream_profile = [](const Bytes& p) {
    Bytes shape{0x81};
    shape.s("ExtrudedArea").add({0x94}).f(1).f(2).f(3).add(p);
    return shape_in_representation_map(shape);
  };
  // Uses the nested property form with plain texts, so these rows need no text table; the rows on
  // flat lists build their bytes with written_entity instead.
  auto property = [](const Bytes& value) {
    return entity_in_model(
        element_with_field(6, Bytes{0x92}.s("P").add({0x91, 0x92}).s("x").add(value)));
  };
  // Lengths in the messages leave out an entity's tag: a project array of three values with its
  // tag is "invalid length 2". Too few values name the record and its size, too many say "in
  // sequence" within an entity and "array had incorrect length" from the stream. The last rows of
  // several groups decode completely and fail in the index check, whose texts begin with the
  // entity, such as "building element 0". Each text is compared whole, so rewording a message
  // means changing its row.
  std::vector<RefuseCase> cases = {
      {"project array of two values", entity_in_model(Bytes{0x93}.s("Project").nil(2)),
       "invalid length 2, expected struct variant IfcEntity::Project with 3 elements"},
      {"project array of four values", entity_in_model(Bytes{0x95}.s("Project").nil(4)),
       "invalid length 4, expected 3 elements in sequence"},
      {"tag index 4", entity_in_model(Bytes{0x94, 0x04}.nil(3)),
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"unknown tag", entity_in_model(Bytes{0x94}.s("Storey").nil(3)),
       "unknown variant `Storey`, expected one of `Project`, `BuildingElementType`, "
       "`BuildingElement`, `TypeObject`"},
      {"empty entity array", entity_in_model(Bytes{0x90}), "missing field `kind`"},
      {"entity map with two kinds",
       entity_in_model(Bytes{0x82}.s("kind").s("Project").s("kind").s("Project")),
       "duplicate field `kind`"},
      {"entity map without kind", entity_in_model(Bytes{0x81}.s("name").nil()),
       "missing field `kind`"},
      {"entity of another kind", entity_in_model(Bytes{0x07}),
       "invalid type: integer `7`, expected internally tagged enum IfcEntity"},
      {"element array of three values",
       entity_in_model(Bytes{0x93}.s("BuildingElement").s("C").s("E")),
       "invalid length 2, expected struct variant IfcEntity::BuildingElement with 14 elements"},
      {"element array of sixteen values",
       entity_in_model(Bytes{0xDC, 0x00, 0x10}.s("BuildingElement").s("C").s("E").nil(13)),
       "invalid length 15, expected 14 elements in sequence"},
      {"element map without name",
       entity_in_model(Bytes{0x82}.s("kind").s("BuildingElement").s("ifc_type").s("C")),
       "missing field `name`"},
      {"element field given twice",
       entity_in_model(Bytes{0x84}
                           .s("kind")
                           .s("BuildingElement")
                           .s("ifc_type")
                           .s("C")
                           .s("name")
                           .s("E")
                           .s("name")
                           .s("F")),
       "duplicate field `name`"},
      {"location of two numbers", entity_in_model(element_with_field(7, Bytes{0x92}.f(0).f(0))),
       "invalid length 2, expected an array of length 3"},
      {"location of four numbers",
       entity_in_model(element_with_field(7, Bytes{0x94}.f(0).f(0).f(0).f(0))),
       "invalid length 4, expected 3 elements in sequence"},
      {"negative storey index", entity_in_model(element_with_field(4, Bytes{0xFF})),
       "invalid value: integer `-1`, expected usize"},
      {"name of another kind",
       entity_in_model(Bytes{0x94}.s("BuildingElement").s("C").add({0xC3}).nil()),
       "invalid type: boolean `true`, expected a string"},
      {"text of bytes that are not UTF-8",
       entity_in_model(Bytes{0x94}.s("BuildingElement").s("C").add({0xC4, 0x01, 0xFF}).nil()),
       "invalid value: byte array, expected a string"},
      {"rotation as text", entity_in_model(element_with_field(8, Bytes{}.s("x"))),
       "invalid type: string \"x\", expected f64"},
      {"entity map key of another kind",
       entity_in_model(Bytes{0x82}.s("kind").s("Project").add({0xC2}).nil()),
       "invalid type: boolean `false`, expected field identifier"},
      // Classifications, straight from the stream.
      {"classification source in lower case",
       element_in_model_list(3, Bytes{0x93}.s("omniclass").nil().add({0x90})),
       "unknown variant `omniclass`, expected one of `OmniClass`, `Uniformat`, `Other`"},
      {"classification array of two values",
       element_in_model_list(3, Bytes{0x92}.s("OmniClass").nil()),
       "invalid length 2, expected struct Classification with 3 elements"},
      {"classification array of four values",
       element_in_model_list(3, Bytes{0x94}.s("OmniClass").nil().add({0x90}).nil()),
       "array had incorrect length, expected 3"},
      {"bare Other", element_in_model_list(3, Bytes{0x93}.s("Other").nil().add({0x90})),
       "invalid type: unit variant, expected newtype variant"},
      {"classification map without items",
       element_in_model_list(3, Bytes{0x81}.s("source").s("Uniformat")), "missing field `items`"},
      {"classification item of one value",
       element_in_model_list(3, Bytes{0x93}.s("OmniClass").nil().add({0x91, 0x91}).s("c")),
       "invalid length 1, expected struct ClassificationItem with 2 elements"},
      {"unit assignment map without forge_identifier",
       element_in_model_list(4, Bytes{0x81}.s("ifc_mapping").nil()),
       "missing field `forge_identifier`"},
      // Extrusions and triangles.
      {"extrusion of two values", entity_in_model(element_with_field(9, Bytes{0x92}.f(1).f(2))),
       "invalid length 2, expected struct Extrusion with 4 elements"},
      {"extrusion of another kind", entity_in_model(element_with_field(9, Bytes{0xC3})),
       "invalid type: boolean `true`, expected struct Extrusion"},
      {"triangle corner past 32 bits",
       solid(Bytes{0x81}
                 .s("FacetedBrep")
                 .add({0x92, 0x90, 0x91, 0x93, 0x00, 0x01})
                 .add({0xCF, 0, 0, 0, 1, 0, 0, 0, 0})),
       "invalid value: integer `4294967296`, expected u32"},
      {"triangle of two corners",
       solid(Bytes{0x81}.s("FacetedBrep").add({0x92, 0x90, 0x91, 0x92, 0x00, 0x01})),
       "invalid length 2, expected tuple struct BrepTriangle with 3 elements"},
      {"triangle of another kind",
       solid(Bytes{0x81}.s("FacetedBrep").add({0x92, 0x90, 0x91, 0x05})),
       "invalid type: integer `5`, expected tuple struct BrepTriangle"},
      {"vertices of another kind", solid(Bytes{0x81}.s("FacetedBrep").add({0x92, 0x05, 0x90})),
       "invalid type: integer `5`, expected a sequence"},
      // Solids.
      {"bare FacetedBrep", solid(Bytes{}.s("FacetedBrep")),
       "invalid type: unit variant, expected struct variant"},
      {"bare ExtrudedArea", solid(Bytes{}.s("ExtrudedArea")),
       "invalid type: unit variant, expected newtype variant"},
      {"bare FacetedBrep from the stream", stream_solid(Bytes{}.s("FacetedBrep")),
       "invalid type: unit variant, expected struct variant"},
      {"solid variant in lower case", solid(Bytes{0x81}.s("sweptpath").add({0x90})), nullptr},
      {"solid variant index 5", solid(Bytes{0x81, 0x05, 0x90}),
       "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {"solid index as uint16 inside an entity",
       solid(Bytes{0x81, 0xCD, 0x00, 0x02, 0x92, 0x90, 0x90}),
       "invalid type: integer `2`, expected variant identifier"},
      {"solid key of another kind", solid(Bytes{0x81, 0xC0, 0x90}),
       "invalid type: unit value, expected variant identifier"},
      {"swept path with a nil body", solid(Bytes{0x81}.s("SweptPath").nil()),
       "invalid type: unit value, expected struct variant"},
      {"swept path with a nil body from the stream", stream_solid(Bytes{0x81}.s("SweptPath").nil()),
       "invalid type: unit value, expected struct variant SolidShape::SweptPath"},
      {"boolean body of two values",
       solid(Bytes{0x81}
                 .s("BooleanResult")
                 .add({0x92})
                 .s("Union")
                 .add({0x81})
                 .s("FacetedBrep")
                 .add({0x92, 0x90, 0x90})),
       "invalid length 2, expected struct variant SolidShape::BooleanResult with 3 elements"},
      {"revolved map without angle",
       solid(Bytes{0x81}
                 .s("RevolvedArea")
                 .add({0x83})
                 .s("profile")
                 .add({0x81})
                 .s("Circle")
                 .add({0x91})
                 .f(1)
                 .s("axis_origin_feet")
                 .point(0, 0, 0)
                 .s("axis_direction")
                 .point(0, 0, 1)),
       "missing field `angle_radians`"},
      {"outer map of two entries",
       solid(Bytes{0x82}.s("FacetedBrep").add({0x92, 0x90, 0x90}).s("x").nil()),
       "invalid value: map, expected map with a single key"},
      {"outer map of two entries from the stream",
       stream_solid(Bytes{0x82}.s("FacetedBrep").add({0x92, 0x90, 0x90}).s("x").nil()),
       "array had incorrect length, expected 2"},
      {"outer value of another kind", solid(Bytes{0x90}),
       "invalid type: sequence, expected string or map"},
      {"operator index 3", solid(Bytes{0x81}.s("BooleanResult").add({0x93, 0x03}).nil(2)),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"operator map with a value",
       solid(Bytes{0x81}.s("BooleanResult").add({0x93, 0x81}).s("Union").add({0x01}).nil(2)),
       "invalid type: integer `1`, expected unit"},
      {"unknown operator", solid(Bytes{0x81}.s("BooleanResult").add({0x93}).s("Xor").nil(2)),
       "unknown variant `Xor`, expected one of `Union`, `Difference`, `Intersection`"},
      {"triangle corner past the vertices",
       solid(Bytes{0x81}
                 .s("FacetedBrep")
                 .add({0x92, 0x93})
                 .point(0, 0, 0)
                 .point(1, 0, 0)
                 .point(0, 1, 0)
                 .add({0x91, 0x93, 0x00, 0x01, 0x07})),
       "building element 0: triangle corner 7 is past the 3 vertices of its solid"},
      {"storey index past the storeys", entity_in_model(element_with_field(4, Bytes{0x00})),
       "building element 0: storey_index 0 is past the list of 0"},
      // The largest integer is the mark an element's optional index keeps
      // for none: taken, the index would read back as none without a word.
      {"storey index at the mark of none",
       entity_in_model(element_with_field(4, Bytes{}.u(OptionalIndex::kNoIndex))),
       "invalid value: integer `18446744073709551615`, expected an index, below the mark of none"},
      // One below is an index, refused only as past its list.
      {"storey index just below the mark of none",
       entity_in_model(element_with_field(4, Bytes{}.u(OptionalIndex::kMaxIndex))),
       "building element 0: storey_index 18446744073709551614 is past the list of 0"},
      {"representation map index at the mark of none",
       entity_in_model(element_with_field(14, Bytes{}.u(OptionalIndex::kNoIndex))),
       "invalid value: integer `18446744073709551615`, expected an index, below the mark of none"},
      // Profiles.
      {"IShape array of five values",
       profile(Bytes{0x81}.s("IShape").add({0x95}).f(1).f(2).f(3).f(4).f(5)),
       "invalid length 5, expected 4 elements in sequence"},
      {"IShape array of five values from the stream",
       stream_profile(Bytes{0x81}.s("IShape").add({0x95}).f(1).f(2).f(3).f(4).f(5)),
       "array had incorrect length, expected 4"},
      {"rectangle of one value", profile(Bytes{0x81}.s("Rectangle").add({0x91}).f(1)),
       "invalid length 1, expected struct variant ProfileDef::Rectangle with 2 elements"},
      {"rectangle map without depth",
       profile(Bytes{0x81}.s("Rectangle").add({0x81}).s("width_feet").f(1)),
       "missing field `depth_feet`"},
      {"rectangle width twice",
       profile(Bytes{0x81}.s("Rectangle").add({0x82}).s("width_feet").f(1).s("width_feet").f(1)),
       "duplicate field `width_feet`"},
      {"profile variant in lower case", profile(Bytes{0x81}.s("rectangle").add({0x90})),
       "unknown variant `rectangle`, expected one of `Rectangle`, `Circle`, `IShape`, `TShape`, "
       "`LShape`, `UShape`, `RectangleHollow`, `CircleHollow`, `ArbitraryClosed`"},
      {"profile variant index 9", profile(Bytes{0x81, 0x09, 0x90}),
       "invalid value: integer `9`, expected variant index 0 <= i < 9"},
      {"bare Circle", profile(Bytes{}.s("Circle")),
       "invalid type: unit variant, expected struct variant"},
      {"bare Circle from the stream", stream_profile(Bytes{}.s("Circle")),
       "invalid type: unit variant, expected struct variant"},
      {"profile map of two entries", profile(Bytes{0x82}.s("Circle").add({0x91}).f(1).s("x").nil()),
       "invalid value: map, expected map with a single key"},
      {"profile map of two entries from the stream",
       stream_profile(Bytes{0x82}.s("Circle").add({0x91}).f(1).s("x").nil()),
       "array had incorrect length, expected 2"},
      {"outline point of three numbers",
       profile(Bytes{0x81}.s("ArbitraryClosed").add({0x91, 0x91, 0x93}).f(0).f(0).f(0)),
       "invalid length 3, expected 2 elements in sequence"},
      {"outline point of three numbers from the stream",
       stream_profile(Bytes{0x81}.s("ArbitraryClosed").add({0x91, 0x91, 0x93}).f(0).f(0).f(0)),
       "array had incorrect length, expected 2"},
      {"profile body of another kind from the stream",
       stream_profile(Bytes{0x81}.s("Circle").add({0x01})),
       "invalid type: integer `1`, expected struct variant ProfileDef::Circle"},
      {"dimension as a flag", profile(Bytes{0x81}.s("Circle").add({0x91, 0xC2})),
       "invalid type: boolean `false`, expected f64"},
      // Property values.
      {"unknown property variant", property(Bytes{0x92}.s("Volume").f(1)), nullptr},
      {"property variant index 12", property(Bytes{0x92, 0x0C}.f(1)),
       "invalid value: integer `12`, expected variant index 0 <= i < 11"},
      {"property value map without value", property(Bytes{0x81}.s("kind").s("Real")),
       "missing field `value`"},
      {"property value map without kind", property(Bytes{0x81}.s("value").f(1)),
       "missing field `kind`"},
      {"property value of another kind", property(Bytes{0xC0}),
       "invalid type: unit value, expected adjacently tagged enum PropertyValue"},
      {"integer property past the signed range",
       property(
           Bytes{0x92}.s("Integer").add({0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
       "invalid value: integer `18446744073709551615`, expected i64"},
      {"integer property as a float", property(Bytes{0x92}.s("Integer").f(1.5)),
       "invalid type: floating point `1.5`, expected i64"},
      {"whole float shown with a decimal point", property(Bytes{0x92}.s("Text").f(2)),
       "invalid type: floating point `2.0`, expected a string"},
      {"flat property list cut inside a property",
       written_entity(written_element_with_field(6, Bytes{0x92, 0x01, 0x92, 0x02, 0x04}),
                      texts({"C", "P", "x"})),
       "a flat property list of 2 values, not name, kind and value triples"},
      {"flat property list with a property value of an unknown kind",
       written_entity(written_element_with_field(6, Bytes{0x92, 0x01, 0x93, 0x02, 0x0B, 0x00}),
                      texts({"C", "P", "x"})),
       "invalid value: integer `11`, expected variant index 0 <= i < 11"},
      {"property list of another kind",
       entity_in_model(element_with_field(6, Bytes{0x92}.s("P").add({0x80}))),
       "invalid type: map, expected a sequence"},
      // The model record.
      {"model of nine values", Bytes{0x99, 0xC0, 0xC0, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90},
       "invalid length 9, expected struct IfcModel with 11 elements"},
      {"text position past the table",
       written_entity(Bytes{0x9F, 0x02, 0x01}.s("E").nil(12), texts({"C"})),
       "text position 1 is past the model's 1 texts"},
      {"text table holding a number",
       written_entity(Bytes{0x9F, 0x02}.s("C").s("E").nil(12), Bytes{0x91, 0x05}),
       "invalid type: integer `5`, expected a string"},
      {"a text position in a model without a table",
       entity_in_model(Bytes{0x9F, 0x02, 0x00}.s("E").nil(12)),
       "invalid type: integer `0`, expected a string"},
      {"model map without entities", Bytes{0x80}, "missing field `entities`"},
      {"model of another kind", Bytes{0xC0}, "invalid type: unit value, expected struct IfcModel"},
      {"reserved marker", Bytes{0xC1}, "wrong msgpack marker Reserved"},
      {"bytes after the model",
       Bytes{0x9A, 0xC0, 0xC0, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC0},
       "trailing bytes after the building model"},
  };
  // Static because the table keeps only a pointer into the text; a local string would be gone when
  // the function returns.
  static const std::string lower_solid =
      std::string("unknown variant `sweptpath`, expected ") + five;
  static const std::string eleven =
      "unknown variant `Volume`, expected one of `Text`, `Integer`, `Real`, `Boolean`, "
      "`LengthFeet`, `AngleRadians`, `AreaSquareFeet`, `VolumeCubicFeet`, `CountValue`, "
      "`TimeSeconds`, `MassPounds`";
  // Fills the two null texts by looking for the row's name. Renaming such a row without its
  // comparison here leaves the pointer null, which the test reports before using it.
  for (RefuseCase& c : cases) {
    if (std::string_view(c.name) == "solid variant in lower case") c.error = lower_solid.c_str();
    if (std::string_view(c.name) == "unknown property variant") c.error = eleven.c_str();
  }
  return cases;
}

// Long entity lists are read in runs on the pool: every entity lands in its
// place, and of several bad ones the first in the list is the one reported.
TEST(IfcModelCodec, LongEntityListsReadInOrderAndReportTheFirstBadEntity) {
  // Well above kIfcEntitiesPerRun, 2'048, and still small enough for the two-byte count used in
  // the bytes below.
  constexpr int kEntities = 9'000;
  IfcModel model;
  for (int k = 0; k < kEntities; ++k) {
    BuildingElement e = element_named();
    e.name = "E" + std::to_string(k);
    // Every third element refers to storey 0 and the others to none, so present and absent indexes
    // are mixed throughout the list. One branch spells out the optional type because nullopt alone
    // gives the expression no common type.
    e.edit_links().storey_index = k % 3 == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
    // Seven set names repeat across the whole list while the element name and the integer are
    // different for each k. Text positions are therefore shared between distant entities, and an
    // entity put in the wrong place makes the comparison fail.
    e.property_set = PropertySet{"P" + std::to_string(k % 7), {{"x", IntegerValue{k}}}};
    model.entities.push_back(std::move(e));
  }
  // Makes index 0 valid. It can be added after the elements because the indexes are checked on
  // reading, not while the model is built.
  model.building_storeys.push_back({"L", 0});
  const auto back = decode_ifc_model(encode(model));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, model);

  // Builds the list by hand, giving the elements at the listed positions a class position outside
  // the one-entry table. The order of the arguments does not matter, since they are merely
  // searched.
  auto with_bad_entities = [](std::initializer_list<int> bad) {
    // 0xDC takes the count in two bytes: 9'000 >> 8 is 35 and 9'000 & 0xFF is 40, and 35 x 256 +
    // 40 = 9'000.
    Bytes b{0x9B, 0xC0, 0xC0, 0xDC, kEntities >> 8, kEntities & 0xFF};
    for (int k = 0; k < kEntities; ++k) {
      const bool wrong = std::find(bad.begin(), bad.end(), k) != bad.end();
      // The bad position shows which entity was reported: even places get 16 and odd places 17.
      // Both are below 128 and stay a single byte, so a bad element is as long as a good one.
      b.add({0x9F, 0x02, wrong ? 0x10 + (k % 2) : 0x00}).s("E").nil(12);
    }
    return b.add({0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}).add(texts({"C"}));
  };
  // 3'001 is the first bad place and the only odd one, so the text must name 17; had 6'000 or
  // 8'500 been reported, it would name 16.
  EXPECT_EQ(decode_error(with_bad_entities({8'500, 3'001, 6'000})),
            "text position 17 is past the model's 1 texts");
  // The other way round: 2'048 is even and gives 16, while the very last entity, 8'999, would give
  // 17.
  EXPECT_EQ(decode_error(with_bad_entities({2'048, 8'999})),
            "text position 16 is past the model's 1 texts");
}

// The null check comes first because comparing a string with a null pointer is undefined.
// Comparisons use EXPECT, so one run lists each wrong text.
TEST(IfcModelCodec, RefusesWithTheStoredFormTexts) {
  for (const RefuseCase& c : refuse_cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.error, nullptr);
    EXPECT_EQ(decode_error(c.bytes), c.error);
  }
}

}  // namespace
}  // namespace quelmar
