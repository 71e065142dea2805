// Material display colours: what an appearance asset gives (water, named
// properties with their skips, tint, words), what a material element gives
// by its own colour and name, the id 27 rule only where the material is
// transparent, and which of the two the finished model keeps.

#include "quelmar/grep_mesh/material_colours.hpp"

#include <gtest/gtest.h>

#include "quelmar/base/text_case.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using testing::boolean;
using testing::integer;
using testing::list;
using testing::named;
using testing::num;
using testing::obj;
using testing::RecordBuilder;
using testing::text;

// One entry of an asset under test. The value can be a number, a text, a flag or a list, because
// asset() puts it into m_value as it stands.
struct Property {
  std::string name;
  ArchiveValue value;
};

// Channels are fractions from 0 to 1, as the expected colours show: rgb(1, 0, 0) is to come out as
// 255, 0, 0.
ArchiveValue rgb(double r, double g, double b) { return list({num(r), num(g), num(b)}); }

// An asset record: a root and one object per property.
DecodedRecord asset(const std::vector<Property>& properties,
                    std::optional<double> transparency = {}) {
  // The root goes in first and the properties after it. No field of the root points at them, so
  // appearance_colour has to find them by going through the record's objects.
  RecordBuilder b;
  FieldList root;
  // Without a transparency the field is left out altogether, so those rows test a missing field
  // and not a zero.
  if (transparency) root.push_back(named("m_transparency", num(*transparency)));
  b.add(12, std::move(root));
  for (const Property& p : properties)
    b.add(13, {named("m_sName", text(p.name)), named("m_value", p.value)});
  return b.finish();
}

// Each row builds a small asset and compares the whole colour, alpha included. The expected alphas
// differ by rule: 122 for water, tinted or not, 40 when fully transparent, and 255 otherwise.
TEST(AppearanceColour, RulesInOrder) {
  struct Case {
    const char* what;
    std::vector<Property> properties;
    std::optional<double> transparency;
    // An empty optional means that the asset gives no colour at all, which is a different result
    // from any default colour.
    std::optional<Colour> colour;
  };
  // Rows next to each other differ in one thing, to show what decides. White alone is kept as 255,
  // 255, 255, but with a bitmap beside it white is passed over: "Oak_Floor.png" then gives 176,
  // 132, 82 by its words, while "x.png" holds no known word and the tint gives 0, 0, 255. No row
  // has both a tint and a known word, so the order of those two is not tested here.
  const std::vector<Case> cases = {
      {"water without properties",
       {{"BaseSchema", text("WaterSchema")}},
       {},
       Colour{95, 212, 216, 122}},
      {"water with an enabled tint",
       {{"BaseSchema", text("WaterSchema")},
        {"water_tint_color", rgb(1, 0, 0)},
        {"water_tint_enable", integer(1)}},
       {},
       Colour{255, 0, 0, 122}},
      {"black diffuse passed over for red paint",
       {{"generic_diffuse", rgb(0, 0, 0)}, {"wallpaint_color", rgb(1, 0, 0)}},
       {},
       Colour{255, 0, 0, 255}},
      {"white without a bitmap",
       {{"generic_diffuse", rgb(1, 1, 1)}},
       {},
       Colour{255, 255, 255, 255}},
      {"white under a bitmap falls to the words",
       {{"generic_diffuse", rgb(1, 1, 1)}, {"unifiedbitmap_Bitmap", text("Oak_Floor.png")}},
       {},
       Colour{176, 132, 82, 255}},
      {"white under a bitmap falls to the tint",
       {{"generic_diffuse", rgb(1, 1, 1)},
        {"unifiedbitmap_Bitmap", text("x.png")},
        {"common_Tint_toggle", boolean(true)},
        {"common_Tint_color", rgb(0, 0, 1)}},
       {},
       Colour{0, 0, 255, 255}},
      {"fully transparent", {{"generic_diffuse", rgb(1, 0, 0)}}, 1.0, Colour{255, 0, 0, 40}},
      {"1 % transparent is opaque",
       {{"generic_diffuse", rgb(1, 0, 0)}},
       0.01,
       Colour{255, 0, 0, 255}},
      {"Russian words", {{"UIName", text("Газон")}}, {}, Colour{102, 138, 72, 255}},
      {"nothing to go by", {{"UIName", text("Plain")}}, {}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appearance_colour(asset(c.properties, c.transparency)), c.colour) << c.what;
}

// The root has to be the first object, yet its m_pMaterial needs the index of the material, which
// is known once that is added. So the root's place is reserved first and filled last.
DecodedRecord material(FieldList fields) {
  RecordBuilder b;
  const auto root = b.reserve();
  const auto m = b.add(13, std::move(fields));
  b.set(root, 12, {named("m_pMaterial", RecordBuilder::ptr(m))});
  return b.finish();
}

// Red sits in the lowest byte: packed(10, 20, 30) is 10 + 20 * 256 + 30 * 65536 = 1971210. Each
// part must lie in 0 to 255, or its bits run into the next one's.
std::int64_t packed(int r, int g, int b) { return r | g << 8 | b << 16; }

// A known word in the name beats the element's own colour, and that colour counts when the name
// says nothing.
TEST(MaterialFacts, NameColourAndAlpha) {
  struct Case {
    const char* what;
    std::int64_t id;
    FieldList fields;
    Colour colour;
  };
  // A stored 0 and a missing colour field are told apart: with no helpful name the first gives 210
  // grey, the second 192 grey. Half transparency takes alpha 255 to 147, which fits a straight
  // line down to 40: 255 - 215 * 0.5 = 147.5, cut to 147. The glass rows have alpha 90 whatever
  // the transparency: id 27 without a name has 0.3, where the line would give 190.
  const std::vector<Case> cases = {
      {"brick by its Russian name, black",
       5,
       {named("m_name", text("Кирпич")), named("m_color", integer(0))},
       Colour{201, 157, 128, 255}},
      {"brick by its Russian name, coloured",
       5,
       {named("m_name", text("КИРПИЧ")), named("m_color", integer(packed(10, 20, 30)))},
       Colour{201, 157, 128, 255}},
      {"unknown name keeps its colour",
       5,
       {named("m_name", text("Thing")), named("m_color", integer(packed(10, 20, 30)))},
       Colour{10, 20, 30, 255}},
      {"black and unknown",
       5,
       {named("m_name", text("Thing")), named("m_color", integer(0))},
       Colour{210, 210, 210, 255}},
      {"glass by name",
       5,
       {named("m_name", text("Window Glass")), named("m_color", integer(packed(1, 2, 3)))},
       Colour{170, 192, 204, 90}},
      {"no colour field is light grey", 5, {}, Colour{192, 192, 192, 255}},
      {"half transparent",
       5,
       {named("m_color", integer(packed(10, 20, 30))), named("m_transparency", num(0.5))},
       Colour{10, 20, 30, 147}},
      // Material 27 is "Phase - Demo" in many projects: its id alone is no glass.
      {"27 opaque and named otherwise",
       27,
       {named("m_name", text("Phase - Demo")), named("m_color", integer(packed(10, 20, 30)))},
       Colour{10, 20, 30, 255}},
      {"27 transparent and named otherwise",
       27,
       {named("m_name", text("Phase - Demo")), named("m_color", integer(packed(10, 20, 30))),
        named("m_transparency", num(0.5))},
       Colour{10, 20, 30, 147}},
      {"27 transparent without a name",
       27,
       {named("m_color", integer(packed(10, 20, 30))), named("m_transparency", num(0.3))},
       Colour{170, 192, 204, 90}},
      {"27 named glass",
       27,
       {named("m_name", text("Glass")), named("m_color", integer(packed(10, 20, 30)))},
       Colour{170, 192, 204, 90}},
  };
  for (const Case& c : cases) {
    const auto facts = material_facts(material(c.fields), c.id);
    // ASSERT rather than EXPECT, since the next lines dereference the facts.
    ASSERT_TRUE(facts) << c.what;
    EXPECT_EQ(facts->name_colour, c.colour) << c.what;
    EXPECT_FALSE(facts->material) << c.what;  // no appearance asset linked
  }
  // A root without m_pMaterial leads to no material, and the result is empty rather than a set of
  // defaults.
  RecordBuilder b;
  b.add(12, {});
  EXPECT_FALSE(material_facts(b.finish(), 5));
}

// The three colours in play are kept distinct: 9, 9, 9 by name, the record's own, and 1, 2, 3 from
// the asset. A result equal to the last can therefore have come from the asset alone.
TEST(MaterialColours, WhenTheAssetColourWins) {
  const Colour asset_colour{1, 2, 3, 255};
  struct Case {
    const char* what;
    std::int64_t id;
    Colour own;
    std::string name;
    bool render;
    bool glass_by_id;
    bool takes_asset;
  };
  // A dark own colour gives way to the asset unless the name itself says black, as "black steel"
  // does; in "black walnut" the word belongs to the wood, so the asset wins again. Glass keeps its
  // colour even with render set, and water takes the asset's even when brightly coloured.
  const Case cases[] = {
      {"dark own colour, plain name", 5, {20, 20, 20, 255}, "steel", false, false, true},
      {"dark own colour, black name", 5, {20, 20, 20, 255}, "black steel", false, false, false},
      {"black walnut", 5, {20, 20, 20, 255}, "black walnut", false, false, true},
      {"glass never", 5, {20, 20, 20, 255}, "glass", true, false, false},
      {"water always", 5, {200, 10, 10, 255}, "black water", false, false, true},
      {"coloured keeps its own", 5, {200, 10, 10, 255}, "paint", false, false, false},
      {"coloured asking for its render look", 5, {200, 10, 10, 255}, "paint", true, false, true},
      {"transparent 27 keeps its glass", 27, {20, 20, 20, 90}, "", false, true, false},
      {"opaque 27 is an ordinary material",
       27,
       {20, 20, 20, 255},
       "phase - demo",
       false,
       false,
       true},
  };
  for (const Case& c : cases) {
    const std::map<std::int64_t, Colour> by_name{{c.id, Colour{9, 9, 9, 255}}};
    // MaterialRecord takes render before the name, the other way round from Case. The 77 is the
    // asset id that the colour map is keyed by.
    const std::vector<MaterialRecord> records{{c.id, 77, c.own, c.render, c.name, c.glass_by_id}};
    const auto chosen = choose_material_colours(by_name, records, {{77, asset_colour}});
    EXPECT_EQ(chosen.at(c.id) == asset_colour, c.takes_asset) << c.what;
  }
  // An asset without a colour changes nothing.
  const std::vector<MaterialRecord> records{{5, 78, {20, 20, 20, 255}, false, "x", false}};
  // The record is dark and plainly named, so it would take an asset colour if there were one. Its
  // asset 78 has no entry in the map, and the colour by name stays.
  EXPECT_EQ(
      choose_material_colours({{5, Colour{9, 9, 9, 255}}}, records, {{77, asset_colour}}).at(5),
      (Colour{9, 9, 9, 255}));
}

TEST(TextCase, LowerCasesLatinAndCyrillicAndKeepsBrokenBytes) {
  EXPECT_EQ(lower_case_utf8("Glass ÄÖ"), "glass äö");
  // Ё is encoded outside the run from А to Я, so it needs a mapping of its own and is tested
  // beside the others.
  EXPECT_EQ(lower_case_utf8("СТЕКЛО Ёж"), "стекло ёж");
  // The byte 0xff never occurs in valid UTF-8; it must pass through while the letters around it
  // are still lowered. The literal is split because B is a hex digit and would otherwise be read
  // as part of the escape.
  EXPECT_EQ(lower_case_utf8(std::string("A\xff"
                                        "B")),
            std::string("a\xff"
                        "b"));
}

}  // namespace
}  // namespace quelmar
