/*
 * Tests the extras record through its JSON text: what absent members become, what a full record
 * writes, and which inputs are refused. The round trip checks key order, equality after reading,
 * and a second reading by Python.
 */
#include "src/model/project_data/editor_extras.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/json/python_reading.hpp"

namespace dorvek {
namespace {

TEST(EditorExtras, MissingAndNullMembersTakeTheirDefaults) {
  // "[]" is the array form with no values, and the last text holds unknown keys with nested
  // values, which must be skipped without an error.
  for (std::string_view text : {"{}", "[]", R"j({"wall_grid":null,"face_dims":null})j",
                                R"j({"future":1,"x":{"y":[null]}})j"}) {
    auto extras = parse_extras_trailer(text);
    ASSERT_TRUE(extras.has_value()) << text << ": " << extras.error().display();
    EXPECT_EQ(*extras, ExtrasOwned::defaults()) << text;
    EXPECT_EQ(extras->project_params.next_id, -50000001);
    EXPECT_EQ(extras->project_params.next_type_id, -60000001);
    EXPECT_FALSE(extras->wall_grid.has_value());
    EXPECT_FALSE(extras->face_dims.has_value());
  }
  auto empty_dims = parse_extras_trailer(R"j({"face_dims":[]})j");
  ASSERT_TRUE(empty_dims.has_value());
  ASSERT_TRUE(empty_dims->face_dims.has_value());  // an empty list is not a missing one
  EXPECT_TRUE(empty_dims->face_dims->empty());
}

TEST(EditorExtras, WrittenKeysInOrderReadBackEqualAndPythonReadsThem) {
  ExtrasOwned extras = ExtrasOwned::defaults();
  extras.wall_grid = WallGridState{};
  extras.wall_grid->locks[7] = {311, "A", 1, 150.0};
  extras.face_dims = std::vector<FaceDimension>{};
  extras.source_editor_levels = {{-5001, "Рабочий", 9.5}};
  extras.project_params.defs[-50000001] = {"Огнестойкость", 1, "s", "t", "", false, true};
  auto text = write_extras_trailer(extras);
  ASSERT_TRUE(text.has_value());
  std::size_t at = 0;
  for (std::string_view key :
       {"\"gost\":", "\"project_params\":", "\"pro_data\":", "\"wall_grid\":", "\"face_dims\":",
        "\"face_dims_base\":", "\"source_editor_levels\":"}) {
    const std::size_t found = text->find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    // The next search starts here, so a key that comes earlier than its predecessor is not found.
    // The closing quote and colon in the keys keep "face_dims" from matching "face_dims_base".
    at = found;
  }
  auto back = parse_extras_trailer(*text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, extras);
  EXPECT_EQ(write_extras_trailer(*back).value(), *text);
  const std::string python = json::python_json_reading(*text);
  // The expected Python text has elevation before id and name, so the keys are not in the order of
  // the Level initialiser above.
  EXPECT_NE(
      python.find(R"j("source_editor_levels":[{"elevation":9.5,"id":-5001,"name":"Рабочий"}])j"),
      std::string::npos)
      << python;
  EXPECT_NE(python.find(R"j("face_dims":[])j"), std::string::npos);
}

TEST(EditorExtras, ErrorsFailTheWholeRecord) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Columns count bytes, not characters: "м²" with its quotes takes six bytes, columns 35 to 40,
  // so the brace that reveals the missing volume_unit is at 41. The duplicate is reported at the
  // closing quote of the second key, column 17. `face_dims_base` may be absent but not null,
  // unlike `face_dims`.
  const Case cases[] = {
      {R"j({"gost":{},"gost":{}})j", "duplicate field `gost` at line 1 column 17"},
      {R"j({"project_params":{"defs":{},"bindings":[]}})j",
       "missing field `next_id` at line 1 column 43"},
      {R"j({"pro_data":{"units":{"area_unit":"м²"}}})j",
       "missing field `volume_unit` at line 1 column 41"},
      {R"j({"face_dims_base":null})j",
       "invalid type: null, expected a sequence at line 1 column 22"},
      {"{} []", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto extras = parse_extras_trailer(c.text);
    ASSERT_FALSE(extras.has_value()) << c.text;
    EXPECT_EQ(extras.error().display(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace dorvek
