/*
 * Pins the JSON form of the project parameter store in both directions. One sample store and one
 * golden text must turn into each other exactly. Further inputs show which members may be missing,
 * that records may be given as arrays in member order, and which message and column each malformed
 * text produces. The codecs under test come from project_data_codecs.hpp, including the one for
 * the pair of core layers.
 */
#include "src/model/project_data/project_param_store.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/json/python_reading.hpp"
#include "src/model/project_data/project_data_codecs.hpp"

namespace dorvek {
namespace {

// Each counter lies one below the lowest id in use: parameters reach -50000003, so next_id is
// -50000004, and types reach -60000002, so next_type_id is -60000003. One type has layers and the
// other has none, which covers both a filled and a null compound; the quotes in a description
// exercise escaping.
ProjectParamStore sample_store() {
  ProjectParamStore store;
  store.defs[-50000001] = {"Огнестойкость", -5000000, "spec:text", "p:fire", "", false, true};
  store.defs[-50000003] = {"Класс", 12, "", "", "описание \"x\"", true, false};
  store.bindings = {{-50000001, -2000011, true}, {-50000003, -2000014, false}};
  store.next_id = -50000004;
  quelmar::CompoundTypeInfo compound;
  compound.wall_function = 1;
  compound.end_cap = 2;
  compound.opening_wrapping = 0;
  compound.layers = {{0.5, 1, 301, true}, {1.0, 4, -1, false}};
  compound.core_layer_range = std::pair<std::uint64_t, std::uint64_t>{0, 1};
  compound.simple_layer_stack = true;
  store.duplicated_types[-60000001] = {311, "Стена 300", "Базовая стена", compound};
  store.duplicated_types[-60000002] = {312, "Окно 2", "Окно", std::nullopt};
  store.next_type_id = -60000003;
  return store;
}

// The adjacent literals join into one line without breaks, as the compact layout writes it. An
// absent compound is written as null, and the whole width 1.0 keeps its fraction, so changing
// either form breaks the comparison.
constexpr std::string_view kSampleText =
    R"j({"defs":{"-50000003":{"caption":"Класс","group_id":12,"spec_type_id":"","type_id":"",)j"
    R"j("description":"описание \"x\"","read_only":true,"user_visible":false},)j"
    R"j("-50000001":{"caption":"Огнестойкость","group_id":-5000000,"spec_type_id":"spec:text",)j"
    R"j("type_id":"p:fire","description":"","read_only":false,"user_visible":true}},)j"
    R"j("bindings":[{"param_id":-50000001,"category_id":-2000011,"is_instance":true},)j"
    R"j({"param_id":-50000003,"category_id":-2000014,"is_instance":false}],"next_id":-50000004,)j"
    R"j("duplicated_types":{"-60000002":{"source_id":312,"name":"Окно 2","family_name":"Окно","compound":null},)j"
    R"j("-60000001":{"source_id":311,"name":"Стена 300","family_name":"Базовая стена","compound":)j"
    R"j({"wall_function":1,"end_cap":2,"opening_wrapping":0,"layers":[{"width_ft":0.5,"function":1,)j"
    R"j("material_id":301,"wraps":true},{"width_ft":1.0,"function":4,"material_id":-1,"wraps":false}],)j"
    R"j("core_layer_range":[0,1],"simple_layer_stack":true}}},"next_type_id":-60000003})j";

TEST(ProjectParamStore, GoldenTextBothWays) {
  auto text = json::to_json(sample_store(), json::JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, kSampleText);  // ids ascending: the one farther from zero first
  auto back = json::parse<ProjectParamStore>(kSampleText);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, sample_store());
  // The written text is also passed through python_json_reading, and pieces of the result are
  // searched for: the pair of core layers, the escaped quotes and the negative counter. The whole
  // result is printed if one is missing.
  const std::string python = json::python_json_reading(*text);
  EXPECT_NE(python.find(R"j("core_layer_range":[0,1])j"), std::string::npos) << python;
  EXPECT_NE(python.find(R"j("description":"описание \"x\"")j"), std::string::npos) << python;
  EXPECT_NE(python.find(R"j("next_type_id":-60000003)j"), std::string::npos) << python;
}

TEST(ProjectParamStore, DefaultsOfTheNestedRecords) {
  // The type's key "-1" is a number in quotes, as JSON keys must be, but the source id "7" inside
  // the array is a value and has to be a bare number.
  auto store = json::parse<ProjectParamStore>(
      R"j({"defs":{"5":{"caption":"c","group_id":-5000000,"spec_type_id":"s","type_id":"t"}},)j"
      R"j("bindings":[],"next_id":-50000001,"duplicated_types":{"-1":["7","n","f",)j"
      R"j({"end_cap":0,"opening_wrapping":0,"layers":[]}]}})j");
  ASSERT_FALSE(store.has_value());  // the array form of a duplicated type takes no text id
  // Mixes both record forms: arrays filled by position and objects filled by name, where
  // wall_function may come after layers. The definition's five items end at the description, so
  // its two flags are left to their defaults.
  store = json::parse<ProjectParamStore>(
      R"j({"defs":{"5":["c",1,"s","t","d"]},"bindings":[[1,2,true]],"next_id":-50000001,)j"
      R"j("duplicated_types":{"-1":[7,"n","f",{"end_cap":0,"opening_wrapping":0,"layers":[],)j"
      R"j("wall_function":null}],"-2":{"source_id":8,"name":"m","family_name":"g"}}})j");
  ASSERT_TRUE(store.has_value()) << store.error().display();
  const quelmar::ParamDefMeta& def = store->defs.at(5);
  EXPECT_EQ(def.description, "d");
  EXPECT_FALSE(def.read_only);
  // The two flags default differently: a definition that says nothing is editable but visible.
  EXPECT_TRUE(def.user_visible);
  EXPECT_EQ(store->next_type_id, kFirstDuplicatedTypeId);
  const auto& compound = *store->duplicated_types.at(-1).compound;
  EXPECT_FALSE(compound.wall_function.has_value());
  EXPECT_FALSE(compound.core_layer_range.has_value());
  EXPECT_FALSE(compound.simple_layer_stack);
  EXPECT_FALSE(store->duplicated_types.at(-2).compound.has_value());
  // Without the two members for duplicated types the store still reads, with no types and the
  // counter at its first id. The value -7 shows that next_id is taken as given, not held to the
  // range that starts at -50000001.
  auto old = json::parse<ProjectParamStore>(R"j({"defs":{},"bindings":[],"next_id":-7})j");
  ASSERT_TRUE(old.has_value());
  EXPECT_TRUE(old->duplicated_types.empty());
  EXPECT_EQ(old->next_type_id, -60000001);
}

// Compares complete messages, columns included, so a change in where the reader notices an error
// fails too. A missing member is reported at the closing brace: `{"defs":{},"bindings":[]}` has 25
// characters, hence column 25. A bad number is reported at its last character, so 1.5 in columns
// 19 to 21 gives column 21.
TEST(ProjectParamStore, MalformedInputsFailWithExactTexts) {
  struct Case {
    std::string_view what;
    std::string_view text;
    std::string_view error;
  };
  // In array form a record may stop early only where the remaining members have defaults. A
  // definition needs its first four items, so three fail, and the message names the full count of
  // 7. A null is not taken as a missing member: next_type_id may be absent but not null.
  const Case cases[] = {
      {"no next_id", R"j({"defs":{},"bindings":[]})j",
       "missing field `next_id` at line 1 column 25"},
      {"next_type_id null", R"j({"defs":{},"bindings":[],"next_id":1,"next_type_id":null})j",
       "invalid type: null, expected i64 at line 1 column 56"},
      {"store of two", R"j([{},[]])j",
       "invalid length 2, expected struct ProjectParamStore with 5 elements at line 1 column 7"},
      {"type key with a point",
       R"j({"defs":{},"bindings":[],"next_id":1,"duplicated_types":{"1.5":{}}})j",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 61"},
      {"def of three", R"j({"defs":{"1":["c",1,"s"]},"bindings":[],"next_id":1})j",
       "invalid length 3, expected struct ParamDefMeta with 7 elements at line 1 column 24"},
      {"user_visible null",
       R"j({"defs":{"1":{"caption":"c","group_id":1,"spec_type_id":"s","type_id":"t","user_visible":null}},"bindings":[],"next_id":1})j",
       "invalid type: null, expected a boolean at line 1 column 93"},
      {"fractional group", R"j({"defs":{"1":["c",1.5,"s","t"]},"bindings":[],"next_id":1})j",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 21"},
      {"binding without is_instance",
       R"j({"defs":{},"bindings":[{"param_id":1,"category_id":2}],"next_id":1})j",
       "missing field `is_instance` at line 1 column 53"},
      {"core range of one",
       R"j({"defs":{},"bindings":[],"next_id":1,"duplicated_types":{"1":[1,"n","f",[null,0,0,[],[1]]]}})j",
       "invalid length 1, expected an array of length 2 at line 1 column 88"},
      {"negative core range",
       R"j({"defs":{},"bindings":[],"next_id":1,"duplicated_types":{"1":[1,"n","f",[null,0,0,[],[-1,2]]]}})j",
       "invalid value: integer `-1`, expected usize at line 1 column 88"},
      {"compound of three",
       R"j({"defs":{},"bindings":[],"next_id":1,"duplicated_types":{"1":[1,"n","f",[null,0,0]]}})j",
       "invalid length 3, expected struct CompoundTypeInfo with 6 elements at line 1 column 82"},
      {"layer without wraps",
       R"j({"defs":{},"bindings":[],"next_id":1,"duplicated_types":{"1":[1,"n","f",[null,0,0,[{"width_ft":1,"function":1,"material_id":1}]]]}})j",
       "missing field `wraps` at line 1 column 126"},
  };
  // An input that is wrongly accepted ends the test, since there would be no error to read; a
  // differing message is recorded and the remaining cases still run.
  for (const auto& c : cases) {
    auto store = json::parse<ProjectParamStore>(c.text);
    ASSERT_FALSE(store.has_value()) << c.what;
    EXPECT_EQ(store.error().display(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
